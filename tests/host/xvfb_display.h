#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

namespace tavro::test {

// The environment for the real program started by a test. Under the sanitizers its memory
// errors fail the test, but not what it leaves allocated at exit: a quit does not wait for
// the session's requests still on the way.
inline QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    return env;
}

// A virtual X server of a test's own, on the first free display number of [first, last), and
// the window probe that reads and drives a program's windows on it.
class XvfbDisplay {
public:
    ~XvfbDisplay()
    {
        _xvfb.terminate();
        _xvfb.waitForFinished();
    }

    // Starts the server; false when Xvfb is missing or no display number is free. The server
    // is ready once its socket exists.
    bool start(int first, int last)
    {
        for (int n = first; n < last && _display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            _xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-screen", "0", "1920x1080x24",
                                                 "-nolisten", "tcp"});
            if (!_xvfb.waitForStarted())
                return false;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QTest::qWaitFor([&socket] { return QFile::exists(socket); }, 5000)) {
                _display = QStringLiteral(":%1").arg(n);
            } else {
                _xvfb.kill();
                _xvfb.waitForFinished();
            }
        }
        return !_display.isEmpty();
    }

    const QString &display() const { return _display; }

    // Runs the window probe (bench/startup/x11_probe) on this display; its exit code, or -1
    // when it crashed. The event loop turns meanwhile, so servers of the test keep answering.
    int probe(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const
    {
        QProcess process;
        QProcessEnvironment env = programEnvironment();
        env.insert("DISPLAY", _display);
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30'000))
            process.kill();
        process.waitForFinished();
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    QProcess _xvfb;
    QString _display;
};

} // namespace tavro::test
