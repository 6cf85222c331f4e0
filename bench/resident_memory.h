#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// Resident memory of this process as the kernel counts it, for the benchmarks' memory figures.
namespace tavro::bench {

// "VmHWM" (peak) or "VmRSS" (now) of this process, in MiB; -1 when unknown.
inline double residentMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak: the kernel sets VmHWM back to the current resident size.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace tavro::bench
