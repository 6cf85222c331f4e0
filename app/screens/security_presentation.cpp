/*
 * Turns the fields of a login notice into display text: a device title and a local time. Both
 * functions are stateless and return a fixed phrase for missing or unusable input, so the caller
 * always has something to show.
 */
#include "security_presentation.h"

#include <QDateTime>

namespace tavro {

namespace {

// The match is exact and case-sensitive, so "Windows" or an empty platform falls through to "设备".
QString deviceKind(const QString &platform)
{
    if (platform == QLatin1String("android"))
        return QStringLiteral("Android 手机");
    if (platform == QLatin1String("windows"))
        return QStringLiteral("Windows 电脑");
    if (platform == QLatin1String("pwa") || platform == QLatin1String("web"))
        return QStringLiteral("网页客户端");
    if (platform == QLatin1String("ios"))
        return QStringLiteral("iPhone");
    return QStringLiteral("设备");
}

} // namespace

QString deviceLabel(const QJsonObject &notice)
{
    const QString platform = notice.value(QLatin1String("platform")).toString();
    const QString kind = deviceKind(platform);
    const QString name = notice.value(QLatin1String("display_name")).toString().trimmed();
    // Trimming comes first and case is ignored: the name " Windows " on platform "windows" adds
    // nothing and gives just "Windows 电脑".
    if (name.isEmpty() || name.compare(platform, Qt::CaseInsensitive) == 0)
        return kind;
    return name + QStringLiteral(" · ") + kind;
}

QString localLoginTime(const QJsonValue &value)
{
    const QString text = value.isString() ? value.toString() : value.isDouble() ? QString::number(value.toDouble()) : QString();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return QStringLiteral("登录时间未知");
    // An offset in the text is honoured: "2026-01-05T01:07:00Z" shows as "2026-01-05 09:07" at
    // UTC+8. Text without an offset is taken as local time already.
    const QDateTime local = at.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

} // namespace tavro
