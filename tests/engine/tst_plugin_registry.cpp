/*
 * Checks that a PluginRegistry hands out one registrar for each name and owns the plug-ins added
 * through it. Each RecordingPlugin writes its name to a shared list when destroyed, which makes
 * the teardown order visible once the registry leaves its scope.
 */
#include <fenra/plugin_registrar.h>

#include <QTest>

using namespace fenra;

namespace {

class RecordingPlugin final : public Plugin {
public:
    // `destroyed` is borrowed and must outlive the plug-in, because the destructor appends to it.
    RecordingPlugin(QString name, QStringList *destroyed)
        : _name(std::move(name)), _destroyed(destroyed)
    {
    }
    ~RecordingPlugin() override { *_destroyed << _name; }

private:
    QString _name;
    QStringList *_destroyed;
};

} // namespace

class TestPluginRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneRegistrarPerName()
    {
        MessengerLink link;
        // Declared before the inner block, so it is still there when the registry destroys its
        // plug-ins.
        QStringList destroyed;
        {
            PluginRegistry registry(link.hostEnd());
            PluginRegistrar *webrtc = registry.registrarForPlugin("WebRtcPlugin");
            PluginRegistrar *player = registry.registrarForPlugin("VideoPlayerPlugin");
            QVERIFY(webrtc != player);
            QCOMPARE(registry.registrarForPlugin("WebRtcPlugin"), webrtc);
            QCOMPARE(webrtc->name(), QStringLiteral("WebRtcPlugin"));
            QCOMPARE(webrtc->messenger(), link.hostEnd());
            QVERIFY(registry.hasPlugin("VideoPlayerPlugin"));
            QVERIFY(!registry.hasPlugin("Other"));
            // Names come in the order of first request. The second request for "WebRtcPlugin" adds
            // no entry.
            QCOMPARE(registry.pluginNames(), QStringList({"WebRtcPlugin", "VideoPlayerPlugin"}));

            webrtc->addPlugin(std::make_unique<RecordingPlugin>("webrtc", &destroyed));
            webrtc->addPlugin(std::make_unique<RecordingPlugin>("webrtc renderer", &destroyed));
            player->addPlugin(std::make_unique<RecordingPlugin>("player", &destroyed));
            QVERIFY(destroyed.isEmpty());
        }
        // Newest first, across registrars and within one.
        QCOMPARE(destroyed, QStringList({"player", "webrtc renderer", "webrtc"}));
    }
};

QTEST_GUILESS_MAIN(TestPluginRegistry)
#include "tst_plugin_registry.moc"
