#include <webrtc/peer_connection.h>
#include <webrtc/webrtc_plugin.h>

#include <QTest>

using namespace tavro::webrtc;

class TestWebrtcRegistration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The application finds the platform while the engine keeps the plug-in, and only then.
    void platformLivesWithTheRegistrar()
    {
        QVERIFY(!registeredPlatform());
        {
            fenra::PluginRegistrar registrar(QString::fromLatin1(kPluginName), nullptr);
            registerWithRegistrar(&registrar);
            QVERIFY(registeredPlatform());
        }
        QVERIFY(!registeredPlatform());
        registerWithRegistrar(nullptr);
        QVERIFY(!registeredPlatform());
    }
};

QTEST_GUILESS_MAIN(TestWebrtcRegistration)
#include "tst_webrtc_registration.moc"
