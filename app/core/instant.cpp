/*
 * Converts between ISO-8601 text and a count of microseconds since the epoch. parse() checks the
 * shape with one pattern, lets QDate and QTime judge the ranges, and carries the fraction
 * separately because QDateTime stops at milliseconds. toIso8601() splits the count the same way,
 * so both directions keep all six digits.
 */
#include "instant.h"

#include <QRegularExpression>

namespace tavro {

namespace {

constexpr qint64 kMicrosPerMilli = 1000;
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Rounds toward minus infinity where C++ division rounds toward zero, which keeps times before
// 1970 right. For -1500 and 1000 the quotient -1 becomes -2, leaving a remainder of 500 rather
// than -500.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

const QRegularExpression &isoPattern()
{
    // date, optional time with optional fraction, optional zone
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    // In compact dates such as 20240506 the year group first takes six digits, then backs off to
    // four so that month and day can match.
    return re;
}

} // namespace

Instant Instant::fromMicros(qint64 microsSinceEpoch, bool utc)
{
    Instant i;
    i._micros = microsSinceEpoch;
    i._utc = utc;
    return i;
}

std::optional<Instant> Instant::parse(QStringView text)
{
    const auto m = isoPattern().match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;

    // Four-digit years only, as the server writes them and toIso8601() writes them back. Six
    // digits would reach past the ±292,277 years that fit in 64 bits of microseconds.
    const int year = m.capturedView(1).toInt();
    if (year < kFirstYear || year > kLastYear)
        return std::nullopt;
    const int month = m.capturedView(2).toInt();
    const int day = m.capturedView(3).toInt();
    const int hour = m.capturedView(4).isEmpty() ? 0 : m.capturedView(4).toInt();
    const int minute = m.capturedView(5).isEmpty() ? 0 : m.capturedView(5).toInt();
    const int second = m.capturedView(6).isEmpty() ? 0 : m.capturedView(6).toInt();
    // Padding on the right gives digits their place value: "5" becomes 500000 microseconds, and
    // "1234567" is cut to 123456.
    QString fraction = m.captured(7).left(6);
    int micros = 0;
    if (!fraction.isEmpty())
        micros = fraction.leftJustified(6, QLatin1Char('0')).toInt();

    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Refuses 30 February, hour 24 and second 60, so a leap second does not parse.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const bool hasZone = !m.capturedView(8).isEmpty();
    qint64 ms;
    // "Z" leaves the sign group empty and keeps the offset at 0.
    if (hasZone) {
        int offsetSeconds = 0;
        if (!m.capturedView(9).isEmpty()) {
            const int oh = m.capturedView(10).toInt();
            const int om = m.capturedView(11).isEmpty() ? 0 : m.capturedView(11).toInt();
            if (oh > 23 || om > 59)
                return std::nullopt;
            offsetSeconds = (oh * 60 + om) * 60 * (m.capturedView(9) == u"-" ? -1 : 1);
        }
        // The offset is subtracted because it says how far the written time is ahead of UTC: 07:08
        // at +08:00 is 23:08 UTC the day before.
        ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - qint64(offsetSeconds) * 1000;
    } else {
        // The same text gives different instants on machines set to different time zones.
        ms = QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    }
    return fromMicros(ms * kMicrosPerMilli + micros, hasZone);
}

QDateTime Instant::toDateTime() const
{
    const qint64 ms = floorDiv(_micros, kMicrosPerMilli);
    return _utc ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                : QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

QString Instant::toIso8601() const
{
    const QDateTime dt = toDateTime();
    // Always 0 to 999, also before 1970, thanks to the floor division; 5 is written as "005" after
    // the milliseconds.
    const qint64 subMillis = _micros - floorDiv(_micros, kMicrosPerMilli) * kMicrosPerMilli;
    QString out = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (subMillis != 0)
        out += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));
    if (_utc)
        out += QLatin1Char('Z');
    return out;
}

} // namespace tavro
