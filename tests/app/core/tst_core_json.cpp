/*
 * Checks that parsing accepts any single JSON value at the top level, not just objects and arrays,
 * and that the typed readers refuse a value of another type instead of converting it. A refusal
 * shows as an empty result, or as false for a flag.
 */
#include "core/json.h"

#include <QJsonArray>
#include <QTest>

using namespace tavro;

class TestCoreJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseAny_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("type");
        QTest::newRow("null") << QByteArray("null") << true << int(QJsonValue::Null);
        QTest::newRow("number") << QByteArray(" 42 ") << true << int(QJsonValue::Double);
        QTest::newRow("string") << QByteArray("\"hi\"") << true << int(QJsonValue::String);
        QTest::newRow("array") << QByteArray("[1,2]") << true << int(QJsonValue::Array);
        QTest::newRow("object") << QByteArray("{\"a\":1}") << true << int(QJsonValue::Object);
        // Parsing a bare value by putting it in brackets would turn this into the valid array
        // [1,2]. The row below tries to close such brackets early. Both must be refused.
        QTest::newRow("two values") << QByteArray("1,2") << false << 0;
        QTest::newRow("bracket escape") << QByteArray("1],[2") << false << 0;
        QTest::newRow("html") << QByteArray("<html></html>") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
    }
    void parseAny()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(int, type);
        const auto value = json::parseAny(text);
        QCOMPARE(bool(value), ok);
        // The type column is a filler in the refused rows, and there is no value to look into
        // there.
        if (ok)
            QCOMPARE(int(value->type()), type);
    }

    void strictReaders()
    {
        // One key for each kind of value, so that each reader can be tried on types it must
        // refuse.
        const QJsonObject o{{"s", "x"}, {"n", 3.9}, {"neg", -3.9}, {"big", 9007199254740993.0},
                            {"t", true}, {"f", false}, {"one", 1}, {"o", QJsonObject{{"k", 1}}},
                            {"null", QJsonValue::Null}, {"sn", "5"}};
        QCOMPARE(json::text(o, u"s"), QStringLiteral("x"));
        QVERIFY(!json::text(o, u"n"));
        QVERIFY(!json::text(o, u"null"));
        QCOMPARE(json::textOr(o, u"missing", QStringLiteral("d")), QStringLiteral("d"));
        // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3, where rounding down would
        // give -4.
        QCOMPARE(json::integer(o, u"n"), 3);
        QCOMPARE(json::integer(o, u"neg"), -3);
        QVERIFY(!json::integer(o, u"sn"));
        QVERIFY(json::flag(o, u"t"));
        QVERIFY(!json::flag(o, u"f"));
        // Only a real true counts; the number 1 and a string both read as false.
        QVERIFY(!json::flag(o, u"one"));
        QVERIFY(!json::flag(o, u"s"));
        QCOMPARE(json::object(o, u"o")->value("k").toInt(), 1);
        QVERIFY(!json::object(o, u"s"));
        // 9007199254740993 is 2^53 + 1, which a double cannot hold and would turn into ...992.
        // Parsed from text, the integer must survive exactly.
        const auto big = json::parseAny("{\"id\": 9007199254740993}")->toObject();
        QCOMPARE(json::integer(big, u"id"), Q_INT64_C(9007199254740993));
    }
};

QTEST_GUILESS_MAIN(TestCoreJson)
#include "tst_core_json.moc"
