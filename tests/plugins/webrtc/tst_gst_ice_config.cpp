#include <webrtc/gst/gst_platform.h>

#include <QTest>

using namespace tavro::webrtc;

class TestGstIceConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void servers_data()
    {
        QTest::addColumn<QVariantList>("servers");
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QStringList>("turn");
        const auto turn = [](QVariant urls, QString user, QString credential) {
            return QVariant(QVariantMap{{"urls", urls}, {"username", user}, {"credential", credential}});
        };
        QTest::newRow("blanks around the url")
            << QVariantList{QVariantMap{{"urls", " stun:stun.example:3478 "}},
                            turn(" TURN:relay.example:3478?transport=udp ", "u", "p")}
            << "stun://stun.example:3478"
            << QStringList{"turn://u:p@relay.example:3478?transport=udp"};
        QTest::newRow("first stun only, turns kept")
            << QVariantList{QVariantMap{{"urls", QStringList{"stun:a:1", "stun:b:2"}}},
                            turn(QStringList{"turns:c:5349", "turn:d:3478"}, "u", "p")}
            << "stun://a:1" << QStringList{"turns://u:p@c:5349", "turn://u:p@d:3478"};
        QTest::newRow("credentials cannot redirect the uri")
            << QVariantList{turn("turn:relay.example:3478", "evil@other.example", "a:b/c")}
            << "" << QStringList{"turn://evil%40other.example:a%3Ab%2Fc@relay.example:3478"};
        QTest::newRow("unusable urls skipped")
            << QVariantList{QVariantMap{{"urls", QStringList{"stun:", "stun:a b", "stun:x@y",
                                                           "stun://h", "https://web", "stuns:s:1"}}},
                            turn("turn:relay:3478", "", "p")}
            << "" << QStringList{};
    }
    void servers()
    {
        QFETCH(QVariantList, servers);
        QFETCH(QString, stun);
        QFETCH(QStringList, turn);
        const WebrtcbinIceServers ice = webrtcbinIceServers(servers);
        QCOMPARE(ice.stun, stun);
        QCOMPARE(ice.turn, turn);
    }
};

QTEST_GUILESS_MAIN(TestGstIceConfig)
#include "tst_gst_ice_config.moc"
