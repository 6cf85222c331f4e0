/*
 * Tests the value codec and the method codec built on it, by round trips and by bytes that must be
 * refused. The tests hold the format to one byte form for each value: overlong sizes, repeated map
 * keys and trailing bytes are errors, and a decoded value encodes back to the bytes it came from.
 * The corruption test rests on that rule, as it needs no list of which damaged inputs are valid.
 * The data functions feed rows to the test function of the same name.
 */
#include <fenra/message_codec.h>
#include <fenra/method_codec.h>

#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>

using namespace fenra;

// QVariant has to know these types before they can serve as test data columns.
Q_DECLARE_METATYPE(fenra::EncodableValue)
Q_DECLARE_METATYPE(fenra::MethodReply)

namespace {

// Wraps a null in `depth` lists of one item each: depth 0 is the bare null, and depth 2 is
// [[null]].
EncodableValue nestedLists(int depth)
{
    EncodableValue value;
    for (int i = 0; i < depth; ++i)
        value = EncodableList{value};
    return value;
}

// A value with every type in it, for the truncation and corruption runs.
EncodableValue everything()
{
    // Nests lists and maps in each other and ends in an empty map, so that cuts and damage also
    // hit inner counts and keys.
    return EncodableMap{
        {"null", nullptr},
        {"flags", EncodableList{true, false}},
        {"int", std::numeric_limits<qint64>::min()},
        {"double", -2.5},
        {"text", "通知 ✓"},
        {"bytes", QByteArray("\x00\xff\x10", 3)},
        {"nested", EncodableMap{{"list", EncodableList{1, "two", EncodableMap{}}}}},
    };
}

} // namespace

class TestStandardCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesRoundTrip_data()
    {
        QTest::addColumn<EncodableValue>("value");
        QTest::newRow("null") << EncodableValue();
        QTest::newRow("false") << EncodableValue(false);
        QTest::newRow("true") << EncodableValue(true);
        QTest::newRow("zero") << EncodableValue(0);
        QTest::newRow("int64 min") << EncodableValue(std::numeric_limits<qint64>::min());
        QTest::newRow("int64 max") << EncodableValue(std::numeric_limits<qint64>::max());
        QTest::newRow("double") << EncodableValue(0.1);
        QTest::newRow("infinity") << EncodableValue(-std::numeric_limits<double>::infinity());
        QTest::newRow("denormal") << EncodableValue(std::numeric_limits<double>::denorm_min());
        QTest::newRow("empty text") << EncodableValue(QString());
        QTest::newRow("chinese and emoji") << EncodableValue("你有一条新消息 😀");
        // A leading BOM is part of the text and must come back, though UTF-8 decoders often strip
        // it.
        QTest::newRow("leading BOM") << EncodableValue(QStringLiteral("\uFEFFx"));
        QTest::newRow("text with NUL") << EncodableValue(QStringLiteral("a") + QChar(0) + "b");
        // 300 does not fit the seven bits of a single size byte, so this covers a size of two
        // bytes: 300 = 2 * 128 + 44, written ac 02.
        QTest::newRow("long text") << EncodableValue(QString(300, QLatin1Char('x')));
        QTest::newRow("empty bytes") << EncodableValue(QByteArray(""));
        // The explicit length is needed: without it the leading NUL would end the data at zero
        // bytes.
        QTest::newRow("binary bytes") << EncodableValue(QByteArray("\x00\x80\xff", 3));
        QTest::newRow("empty list") << EncodableValue(EncodableList{});
        QTest::newRow("empty map") << EncodableValue(EncodableMap{});
        QTest::newRow("map keeps key order")
            << EncodableValue(EncodableMap{{"z", 1}, {"a", 2}, {"m", EncodableList{}}});
        QTest::newRow("200 items") << EncodableValue(EncodableList(200, EncodableValue("x")));
        // The deepest value that is still accepted. The "nesting too deep" row below goes one list
        // further.
        QTest::newRow("deepest nesting") << nestedLists(ValueReader::maxDepth);
        QTest::newRow("everything") << everything();
    }

    void valuesRoundTrip()
    {
        QFETCH(EncodableValue, value);
        const QByteArray bytes = StandardMessageCodec::encode(value);
        std::optional<EncodableValue> decoded = StandardMessageCodec::decode(bytes);
        QVERIFY(decoded);
        QVERIFY(*decoded == value);
        // Equal values are not enough: the bytes must match as well.
        QCOMPARE(StandardMessageCodec::encode(*decoded), bytes);
        if (value.isMap()) {
            // Compares the keys in sequence, so a change of order is caught whether or not
            // operator== looks at it.
            QStringList sent, received;
            for (const auto &entry : value.toMap())
                sent << entry.key;
            for (const auto &entry : decoded->toMap())
                received << entry.key;
            QCOMPARE(received, sent);
        }
    }

    void doublesKeepTheirBits()
    {
        // Equality is useless for these two: NaN differs from itself, and -0.0 equals 0.0 even if
        // the sign was lost. Hence the comparison of bit patterns.
        for (double d : {-0.0, std::numeric_limits<double>::quiet_NaN()}) {
            std::optional<EncodableValue> decoded =
                StandardMessageCodec::decode(StandardMessageCodec::encode(d));
            QVERIFY(decoded && decoded->isDouble());
            QCOMPARE(std::bit_cast<quint64>(decoded->toDouble()), std::bit_cast<quint64>(d));
        }
    }

    void malformedInputIsRejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        auto row = [](const char *name, QByteArray bytes) { QTest::newRow(name) << bytes; };
        row("empty", QByteArray());
        row("unknown tag", QByteArray::fromHex("09"));
        row("tag 0xff", QByteArray::fromHex("ff"));
        row("truncated int", QByteArray::fromHex("03010203"));
        row("truncated double", QByteArray::fromHex("04000000"));
        // The text claims five bytes, but only "ab" follows.
        row("text size beyond data", QByteArray::fromHex("05056162"));
        // c3 announces a two-byte sequence, and 28 is no continuation byte.
        row("invalid UTF-8", QByteArray::fromHex("0502c328"));
        // These three bytes would spell U+D800, a surrogate, which UTF-8 does not allow.
        row("UTF-16 surrogate in UTF-8", QByteArray::fromHex("0503eda080"));
        row("size varint too long", QByteArray::fromHex("05ffffffffff01"));
        // Sizes carry seven bits a byte, lowest first, so this one reads as 2^32 - 1.
        row("size above 2^31", QByteArray::fromHex("05ffffffff0f"));
        row("size varint cut off", QByteArray::fromHex("0680"));
        // 81 00 is the size 1 spread over two bytes, where 01 alone would do. Accepting it would
        // give one text two encodings.
        row("size not in shortest form", QByteArray::fromHex("05810061"));
        row("list count beyond data", QByteArray::fromHex("07050000"));
        // The count is 2^31 - 1, which fits a signed 32-bit integer, with no items behind it. It
        // must be refused for lack of data, not used to reserve memory.
        row("huge list count", QByteArray::fromHex("07ffffffff07"));
        row("huge map count", QByteArray::fromHex("08ffffffff07"));
        row("map key cut off", QByteArray::fromHex("08010561"));
        // The key "a" is complete, with its size and no tag of its own, but the data ends before
        // its value.
        row("map value missing", QByteArray::fromHex("08010161"));
        // Two entries, each 01 61 00, that is "a" with null. A decoder that merged them would lose
        // the original bytes.
        row("repeated map key", QByteArray::fromHex("08020161000161" "00"));
        row("trailing byte", QByteArray::fromHex("0000"));
        QByteArray tooDeep;
        // The loop includes maxDepth, so it writes maxDepth + 1 list headers of one item each, one
        // more than the limit.
        for (int i = 0; i <= ValueReader::maxDepth; ++i)
            tooDeep += QByteArray::fromHex("0701");
        row("nesting too deep", tooDeep + QByteArray::fromHex("00"));
    }

    void malformedInputIsRejected()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!StandardMessageCodec::decode(bytes));
    }

    void everyTruncationIsRejected()
    {
        const QByteArray bytes = StandardMessageCodec::encode(everything());
        // Stops short of the full size, as only proper prefixes must fail. Size 0 is among them.
        for (qsizetype size = 0; size < bytes.size(); ++size)
            QVERIFY2(!StandardMessageCodec::decode(bytes.first(size)),
                     qPrintable(QString::number(size)));
    }

    void corruptedInputNeverCrashes()
    {
        // Whatever the decoder makes of damaged bytes, a value it accepts encodes back to them.
        const QByteArray bytes = StandardMessageCodec::encode(everything());
        // A fixed seed gives the same damage in each run, so a failure can be repeated.
        QRandomGenerator random(20261121);
        for (int round = 0; round < 5000; ++round) {
            QByteArray damaged = bytes;
            // One to four bytes are overwritten. A position may come up twice and a new byte may
            // equal the old one, so an undamaged copy is possible and must pass too.
            const int flips = 1 + random.bounded(4);
            for (int i = 0; i < flips; ++i)
                damaged[random.bounded(damaged.size())] = char(random.bounded(256));
            // Rejection is a valid outcome. Only accepted input has something to prove.
            if (std::optional<EncodableValue> value = StandardMessageCodec::decode(damaged))
                QCOMPARE(StandardMessageCodec::encode(*value), damaged);
        }
    }

    void mapInsertReplacesInPlace()
    {
        // The second "kind" replaces the value but keeps the first one's place, so the map starts
        // as kind = "call", id = 1.
        EncodableMap map{{"kind", "message"}, {"id", 1}, {"kind", "call"}};
        map.insert(QStringLiteral("id"), 2);
        map.insert(QStringLiteral("title"), "来电");
        QCOMPARE(map.size(), 3);
        QStringList keys;
        for (const auto &entry : map)
            keys << entry.key;
        QCOMPARE(keys, QStringList({"kind", "id", "title"}));
        QCOMPARE(map.value(QStringLiteral("kind")).toString(), QStringLiteral("call"));
        QCOMPARE(map.value(QStringLiteral("id")).toInt(), 2);
        QVERIFY(map.value(QStringLiteral("absent")).isNull());
        QVERIFY(map.remove(QStringLiteral("kind")));
        QVERIFY(!map.contains(QStringLiteral("kind")));
    }

    void methodCallsRoundTrip()
    {
        // One call without arguments and one with a map.
        for (const MethodCall &call :
             {MethodCall(QStringLiteral("requestPermission")),
              MethodCall(QStringLiteral("show"),
                         EncodableMap{{"kind", "message"}, {"silent", true}})}) {
            std::optional<MethodCall> decoded = StandardMethodCodec::decodeMethodCall(
                StandardMethodCodec::encodeMethodCall(call));
            QVERIFY(decoded);
            QVERIFY(*decoded == call);
        }
    }

    void malformedMethodCallsAreRejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Both parts are valid values on their own, but an integer stands where the name belongs.
        QTest::newRow("name is no text")
            << StandardMessageCodec::encode(1) + StandardMessageCodec::encode({});
        // A name alone is not a call: one without arguments still has to carry an encoded value
        // after it.
        QTest::newRow("argument missing") << StandardMessageCodec::encode("show");
        QTest::newRow("trailing value")
            << StandardMessageCodec::encode("show") + StandardMessageCodec::encode({})
                   + StandardMessageCodec::encode({});
    }

    void malformedMethodCallsAreRejected()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!StandardMethodCodec::decodeMethodCall(bytes));
    }

    void repliesRoundTrip_data()
    {
        QTest::addColumn<MethodReply>("reply");
        QTest::newRow("success, no value") << MethodReply::success();
        QTest::newRow("success, map") << MethodReply::success(EncodableMap{{"path", "C:/a.png"}});
        QTest::newRow("error") << MethodReply::error("denied", "拒绝", EncodableList{1, 2});
        QTest::newRow("error without message") << MethodReply::error("denied");
        QTest::newRow("not implemented") << MethodReply::notImplemented();
    }

    void repliesRoundTrip()
    {
        QFETCH(MethodReply, reply);
        std::optional<MethodReply> decoded =
            StandardMethodCodec::decodeReply(StandardMethodCodec::encodeReply(reply));
        QVERIFY(decoded);
        QVERIFY(*decoded == reply);
    }

    void malformedRepliesAreRejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The first byte of a reply tells its kind: 00 is success and 01 an error, so 02 is
        // refused although a valid null follows.
        QTest::newRow("unknown envelope") << QByteArray::fromHex("0200");
        QTest::newRow("success without value") << QByteArray::fromHex("00");
        // An error carries code, message and details in that order. Here only the type of the code
        // is wrong.
        QTest::newRow("error code no text")
            << QByteArray::fromHex("01") + StandardMessageCodec::encode(5)
                   + StandardMessageCodec::encode({}) + StandardMessageCodec::encode({});
        QTest::newRow("error cut short")
            << QByteArray::fromHex("01") + StandardMessageCodec::encode("x");
        // The envelope byte and a null make a complete success reply, and the third byte is one
        // too many.
        QTest::newRow("trailing bytes") << QByteArray::fromHex("000000");
    }

    void malformedRepliesAreRejected()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!StandardMethodCodec::decodeReply(bytes));
    }
};

QTEST_GUILESS_MAIN(TestStandardCodec)
#include "tst_standard_codec.moc"
