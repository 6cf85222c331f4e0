/*
 * Checks how date texts become microseconds since the epoch and how they are printed again. Texts
 * with a zone give a UTC instant, texts without one are read as local time, and malformed or
 * out-of-range texts give no value. The expected local results depend on the time zone set before
 * the first test.
 */
#include "core/instant.h"

#include <QTest>

using tavro::Instant;

class TestInstant : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fixes local time at eight hours ahead of UTC whatever the machine uses; tzset makes the C
    // library take up the changed variable. It runs before all the tests.
    void initTestCase() { qputenv("TZ", "Asia/Shanghai"); tzset(); }

    void parseUtcAndOffsets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("micros"); // since the epoch
        QTest::addColumn<QString>("utcIso");
        const qint64 base = 1714979289LL * 1'000'000; // 2024-05-06T07:08:09Z
        QTest::newRow("microseconds Z") << "2024-05-06T07:08:09.123456Z" << base + 123456 << "2024-05-06T07:08:09.123456Z";
        // Printing uses three fraction digits when the microseconds are whole milliseconds and six
        // otherwise, so .120 stays short while .123456 is kept in full.
        QTest::newRow("milliseconds only") << "2024-05-06T07:08:09.120Z" << base + 120000 << "2024-05-06T07:08:09.120Z";
        // A fraction is read as a decimal part and not as a count: .5 is 500000 microseconds.
        QTest::newRow("one fraction digit") << "2024-05-06T07:08:09.5Z" << base + 500000 << "2024-05-06T07:08:09.500Z";
        // Digits after the sixth are dropped; rounding would give 123457.
        QTest::newRow("nanoseconds cut") << "2024-05-06T07:08:09.1234569Z" << base + 123456 << "2024-05-06T07:08:09.123456Z";
        QTest::newRow("no fraction") << "2024-05-06T07:08:09Z" << base << "2024-05-06T07:08:09.000Z";
        QTest::newRow("positive offset") << "2024-05-06T15:08:09.000001+08:00" << base + 1 << "2024-05-06T07:08:09.000001Z";
        // A negative offset is added to reach UTC: 01:38:09 + 5:30 = 07:08:09.
        QTest::newRow("negative offset no colon") << "2024-05-06T01:38:09-0530" << base << "2024-05-06T07:08:09.000Z";
        QTest::newRow("space separator, lower z") << "2024-05-06 07:08:09z" << base << "2024-05-06T07:08:09.000Z";
        // One microsecond before the epoch. Splitting -1 into seconds and fraction must round
        // down, to second -1 with 999999, or the printed text would be wrong.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59.999999Z" << qint64(-1) << "1969-12-31T23:59:59.999999Z";
        // This row and the next are the two ends of the accepted range, both included.
        QTest::newRow("last year taken") << "9999-12-31T23:59:59.999999Z" << 253402300799999999LL
                                         << "9999-12-31T23:59:59.999999Z";
        QTest::newRow("first year taken") << "0001-01-01T00:00:00Z" << -62135596800000000LL
                                          << "0001-01-01T00:00:00.000Z";
    }
    void parseUtcAndOffsets()
    {
        QFETCH(QString, text);
        QFETCH(qint64, micros);
        QFETCH(QString, utcIso);
        const auto parsed = Instant::parse(text);
        QVERIFY(parsed);
        QVERIFY(parsed->isUtc());
        QCOMPARE(parsed->microsSinceEpoch(), micros);
        QCOMPARE(parsed->toIso8601(), utcIso);
        // The printed text must parse back to the same microsecond.
        QCOMPARE(Instant::parse(parsed->toIso8601())->microsSinceEpoch(), micros);
    }

    void noZoneMeansLocalTime()
    {
        const auto local = Instant::parse(u"2024-05-06T15:08:09.654321");
        QVERIFY(local && !local->isUtc());
        // 15:08:09 local is 07:08:09 UTC, the same base second as in the table above.
        QCOMPARE(local->microsSinceEpoch(), 1714979289LL * 1'000'000 + 654321);
        // A local instant is printed without a zone suffix, so parsing it again gives local time.
        QCOMPARE(local->toIso8601(), QStringLiteral("2024-05-06T15:08:09.654321"));
        QCOMPARE(local->toUtc().toIso8601(), QStringLiteral("2024-05-06T07:08:09.654321Z"));
        // A date alone means midnight local time.
        QCOMPARE(Instant::parse(u"2024-05-06")->toIso8601(), QStringLiteral("2024-05-06T00:00:00.000"));
    }

    void garbageIsRejected_data()
    {
        QTest::addColumn<QString>("text");
        // Covers impossible months, days, hours and offsets, text before or after the date, and a
        // decimal point with no digits. Year 0000 lies just below the first accepted year, 0001.
        for (const char *bad : {"", "yesterday", "2024-13-01T00:00:00Z", "2024-02-30", "2024-05-06T25:00:00Z",
                                "2024-05-06T07:08:09+25:00", "2024-05-06T07:08:09Zjunk", " 2024-05-06",
                                "2024-05-06T07:08:09.Z",
                                // years that 64 bits of microseconds cannot hold, and any
                                // beyond four digits
                                "+300000-01-01T00:00:00Z", "-300000-01-01T00:00:00Z",
                                "+10000-01-01T00:00:00Z", "0000-12-31T23:59:59Z"})
            QTest::newRow(bad) << QString::fromUtf8(bad);
    }
    void garbageIsRejected()
    {
        QFETCH(QString, text);
        QVERIFY(!Instant::parse(text));
    }

    void ordersByMicroseconds()
    {
        const auto a = *Instant::parse(u"2024-05-06T07:08:09.000001Z");
        // The later hour is only the offset: in UTC this is one microsecond after a, so the order
        // must come from the instant and not from the text.
        const auto b = *Instant::parse(u"2024-05-06T15:08:09.000002+08:00");
        QVERIFY(a < b);
        QVERIFY(a.addMicros(1) == b);
    }
};

QTEST_GUILESS_MAIN(TestInstant)
#include "tst_instant.moc"
