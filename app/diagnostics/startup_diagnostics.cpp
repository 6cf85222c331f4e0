/*
 * Keeps a short in-memory log of start-up stages and renders it as text. Each record call reads
 * the stopwatch, masks and shortens the detail, appends the event and then updates the boot
 * status, so stored events hold only sanitized details. summary combines that status with build
 * information and the events, oldest first. Names are stored as given and do not pass through
 * sanitize.
 */
#include "startup_diagnostics.h"

#include "config.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavro {

DiagnosticEvent::DiagnosticEvent(QString name, qint64 elapsedMs, QString detail, bool isError)
    : _name(std::move(name)), _elapsedMs(elapsedMs), _detail(std::move(detail)), _isError(isError)
{
}

// An error named "dns" at 1250 ms with detail "timeout" gives "+1250ms [ERR] dns (timeout)"; an
// empty detail drops the parentheses.
QString DiagnosticEvent::format() const
{
    QString line = QLatin1Char('+') + QString::number(_elapsedMs) + QStringLiteral("ms ");
    if (_isError)
        line += QStringLiteral("[ERR] ");
    line += _name;
    if (!_detail.isEmpty())
        line += QStringLiteral(" (") + _detail + QLatin1Char(')');
    return line;
}

StartupDiagnostics::StartupDiagnostics(Clock *clock)
    : _clock(clock ? clock : &_systemClock)
{
}

StartupDiagnostics &StartupDiagnostics::instance()
{
    static StartupDiagnostics diagnostics;
    return diagnostics;
}

void StartupDiagnostics::setClock(Clock *clock)
{
    _clock = clock ? clock : &_systemClock;
    // Readings of two clocks need not share an origin, so the old start is worthless with the new
    // clock.
    _startMicros.reset();
}

qint64 StartupDiagnostics::elapsedMs()
{
    const qint64 now = _clock->monotonicMicros();
    if (!_startMicros)
        _startMicros = now;
    // Whole milliseconds, rounded down: a start of 5000000 and a reading of 5012900 give 12. The
    // first call returns 0.
    return (now - *_startMicros) / 1000;
}

void StartupDiagnostics::record(const QString &name, const QString &detail, bool isError,
                                const std::optional<QString> &failureCategory)
{
    const qint64 elapsed = elapsedMs();
    _events.append(DiagnosticEvent(name, elapsed, sanitize(detail), isError));
    if (_events.size() > kMaxEvents)
        _events.removeFirst();

    // Success is tested first, so such a name counts as success even with isError set. It also
    // clears the category of an earlier failure, while a failure without a category keeps the
    // previous one.
    if (name.startsWith(QLatin1String("8_boot_success"))) {
        _bootStatus = QStringLiteral("success");
        _failureCategory.reset();
    } else if (isError || name.startsWith(QLatin1String("8_boot_failed"))) {
        _bootStatus = QStringLiteral("failed");
        if (failureCategory)
            _failureCategory = failureCategory;
    }
}

QString StartupDiagnostics::sanitize(const QString &text)
{
    if (text.isEmpty())
        return {};

    // \s and \S follow Unicode, so an ideographic space also ends a token.
    static const QRegularExpression bearer(
        QStringLiteral("Bearer\\s+\\S+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression secretParameter(
        QStringLiteral("(token|ticket|secret|password|authorization)=[^&\\s,;]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression longRun(QStringLiteral("[A-Za-z0-9_-]{28,}"));

    // Masking has to precede the cut: a 40-character run starting at offset 100 would be cut to 20
    // characters and no longer match the 28-character pattern.
    QString masked = text;
    masked.replace(bearer, QStringLiteral("Bearer ***"));
    // The name stays as typed, so "Token=abc&x=1" becomes "Token=***&x=1".
    masked.replace(secretParameter, QStringLiteral("\\1=***"));
    masked.replace(longRun, QStringLiteral("***"));

    if (masked.size() > kMaxDetailLength) {
        qsizetype cut = kMaxDetailLength;
        // Never leave half of a surrogate pair at the end.
        if (masked.at(cut - 1).isHighSurrogate())
            --cut;
        masked = masked.left(cut) + QStringLiteral("…");
    }
    return masked;
}

QString StartupDiagnostics::summary() const
{
    QStringList lines;
    lines << QStringLiteral("Tavro 启动诊断")
          << QStringLiteral("版本: %1 · 构建 %2").arg(AppConfig::appVersion(), AppConfig::buildStamp())
          << QStringLiteral("平台: %1  状态: %2").arg(AppConfig::appPlatform(), _bootStatus);
    if (_failureCategory)
        lines << QStringLiteral("失败分类: ") + *_failureCategory;
    lines << QStringLiteral("--- 应用阶段记录 ---");
    for (const DiagnosticEvent &event : _events)
        lines << event.format();
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace tavro
