#pragma once

#include "core/clock.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavro {

// One stage of start-up or of the server connection, as the diagnostics keep it. The detail
// is already masked.
class DiagnosticEvent {
public:
    DiagnosticEvent(QString name, qint64 elapsedMs, QString detail, bool isError);

    const QString &name() const { return _name; }
    qint64 elapsedMs() const { return _elapsedMs; }
    const QString &detail() const { return _detail; }
    bool isError() const { return _isError; }

    // The event's line in the summary: "+<ms>ms [ERR] <name> (<detail>)".
    QString format() const;

private:
    QString _name;
    qint64 _elapsedMs;
    QString _detail;
    bool _isError;
};

// The in-memory record of how start-up and the server connection went: the last 40 events,
// the boot status and the failure category. There are no log files; the failure screens and
// the settings page show summary() in a copyable dialog, so every detail is masked before it
// is stored. Many layers record into the same log from before the first controller exists,
// which is why the application uses the one instance(); tests build their own. UI thread only.
class StartupDiagnostics {
public:
    static constexpr int kMaxEvents = 40;
    static constexpr int kMaxDetailLength = 120;

    explicit StartupDiagnostics(Clock *clock = nullptr);

    // The process-wide record.
    static StartupDiagnostics &instance();

    // The clock of the stopwatch; nullptr means the system clock. The stopwatch starts again
    // at the next record.
    void setClock(Clock *clock);

    // Appends one event. The first call starts the stopwatch. An error event, or a name
    // starting with "8_boot_failed", marks the boot failed and takes `failureCategory` when
    // one is given; a name starting with "8_boot_success" marks it successful.
    void record(const QString &name, const QString &detail = {}, bool isError = false,
                const std::optional<QString> &failureCategory = std::nullopt);

    // The whole record as one copyable text, without a trailing line break.
    QString summary() const;

    // Masks bearer tokens, secret parameters and long token-like runs, then cuts the text to
    // 120 characters followed by "…".
    static QString sanitize(const QString &text);

    const QList<DiagnosticEvent> &events() const { return _events; }
    // "starting" until a failure ("failed") or a success ("success") is recorded.
    const QString &bootStatus() const { return _bootStatus; }
    const std::optional<QString> &failureCategory() const { return _failureCategory; }

private:
    qint64 elapsedMs();

    SystemClock _systemClock;
    Clock *_clock;
    std::optional<qint64> _startMicros;
    QList<DiagnosticEvent> _events;
    QString _bootStatus = QStringLiteral("starting");
    std::optional<QString> _failureCategory;
};

} // namespace tavro
