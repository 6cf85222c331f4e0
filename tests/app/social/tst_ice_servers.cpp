/*
 * Checks how the "turn" value of a call reply becomes the ICE server list for a peer connection.
 * Each row goes from JSON text through parse() to iceServersFromTurn(), and dump() turns the
 * result back into text for comparison. Input without a usable server must give the default STUN
 * entry.
 */
#include "social/ice_servers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavro;

namespace {
// The text is wrapped in an array because a bare string may not parse as a document: "\"turn\""
// becomes ["turn"], and element 0 is the string. Empty text gives a null value.
QJsonValue parse(const char *json)
{
    if (!*json)
        return QJsonValue();
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// QJsonObject keeps its keys sorted, so expected texts list credential, urls, username in that
// order.
QString dump(const QVariantList &servers)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(servers))
                                 .toJson(QJsonDocument::Compact));
}
} // namespace

class TestIceServers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromTurn_data()
    {
        const QString fallback = QStringLiteral("[{\"urls\":\"stun:%1:19302\"}]").arg(defaultStunHost());
        QTest::addColumn<QString>("turn");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << "" << fallback;
        QTest::newRow("not an object") << "\"turn\"" << fallback;
        QTest::newRow("no list") << "{\"ice_servers\":{}}" << fallback;
        QTest::newRow("empty list") << "{\"ice_servers\":[]}" << fallback;
        QTest::newRow("only web addresses")
            << "{\"ice_servers\":[{\"urls\":\"https://example.test\"},7]}" << fallback;
        // The blank, the number and the http address are dropped; the one url left is trimmed and
        // becomes plain text instead of a list.
        QTest::newRow("list filtered, trimmed, single becomes text")
            << "{\"ice_servers\":[{\"urls\":[\" \",3,\" turn:a:3478 \",\"http://x\"],"
               "\"username\":\"u\",\"credential\":\"c\"}]}"
            << "[{\"credential\":\"c\",\"urls\":\"turn:a:3478\",\"username\":\"u\"}]";
        QTest::newRow("several urls stay a list")
            << "{\"ice_servers\":[{\"urls\":[\"stun:a\",\"TURNS:b\"]}]}"
            << "[{\"urls\":[\"stun:a\",\"TURNS:b\"]}]";
        // A lone text url is not trimmed, and a username without a credential is left out.
        QTest::newRow("single text kept as written")
            << "{\"ice_servers\":[{\"urls\":\" TURN:b:1 \",\"username\":\"u\"}]}"
            << "[{\"urls\":\" TURN:b:1 \"}]";
        QTest::newRow("credential empty or a number")
            << "{\"ice_servers\":[{\"urls\":\"turn:a\",\"username\":\"u\",\"credential\":\"\"},"
               "{\"urls\":\"turn:b\",\"username\":\"u\",\"credential\":5}]}"
            << "[{\"urls\":\"turn:a\"},{\"urls\":\"turn:b\"}]";
    }
    void fromTurn()
    {
        QFETCH(QString, turn);
        QFETCH(QString, expected);
        QCOMPARE(dump(iceServersFromTurn(parse(turn.toUtf8().constData()))), expected);
    }

    void defaultEntryIsFreshEachTime()
    {
        // Changes the returned list, then asks again: a shared default entry would show
        // "stun:changed" in the second result.
        QVariantList first = iceServersFromTurn(QJsonValue());
        QVariantMap changed = first[0].toMap();
        changed.insert(QStringLiteral("urls"), QStringLiteral("stun:changed"));
        first[0] = changed;
        QCOMPARE(iceServersFromTurn(QJsonValue())[0].toMap().value("urls").toString(),
                 QStringLiteral("stun:%1:19302").arg(defaultStunHost()));
        QVERIFY(rtcIceConfig(QJsonValue()).contains(QStringLiteral("iceServers")));
    }
};

QTEST_GUILESS_MAIN(TestIceServers)
#include "tst_ice_servers.moc"
