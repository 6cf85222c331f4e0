#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace tavro {

// A point in time with microsecond precision, marked as UTC or local time. Times from the
// server keep their microseconds here; QDateTime (milliseconds) is used only for display.
class Instant {
public:
    Instant() = default;

    static Instant fromMicros(qint64 microsSinceEpoch, bool utc = true);
    // Parses ISO-8601 date-times: "2024-05-06T07:08:09.123456Z", "+08:00" / "-0530" offsets,
    // ' ' or 'T' between date and time, a date alone, and no zone (taken as local time).
    // A result with a zone is UTC; one without is local. More than six fraction digits are
    // cut to microseconds. Years 1 to 9999 only. None for anything else.
    static std::optional<Instant> parse(QStringView text);

    qint64 microsSinceEpoch() const { return _micros; }
    bool isUtc() const { return _utc; }
    Instant toUtc() const { return fromMicros(_micros, true); }
    Instant toLocal() const { return fromMicros(_micros, false); }
    Instant addMicros(qint64 micros) const { return fromMicros(_micros + micros, _utc); }

    // "YYYY-MM-DDTHH:mm:ss.mmm", then three more digits only when the microseconds are not
    // zero, then "Z" for UTC; local times carry no zone.
    QString toIso8601() const;
    // For display: the same time at millisecond precision, in its own zone.
    QDateTime toDateTime() const;

    friend bool operator==(const Instant &a, const Instant &b) { return a._micros == b._micros; }
    friend std::strong_ordering operator<=>(const Instant &a, const Instant &b)
    {
        return a._micros <=> b._micros;
    }

private:
    qint64 _micros = 0;
    bool _utc = true;
};

} // namespace tavro
