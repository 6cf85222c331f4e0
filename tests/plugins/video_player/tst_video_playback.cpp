#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "core/clock.h"
#include "core/user_paths_io.h"
#include "screens/tavro_app_state.h"
#include "test_helpers.h"
#include "video/video_message_page.h"
#include "video/video_resource_io.h"

#include <video_player/video_player.h>
#include <video_player/video_player_plugin.h>

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;

namespace {

// Encodes a short VP8 WebM (320×240, 15 fps, `seconds` long) with GStreamer's test sources,
// with an Opus tone when `sound` is set.
QByteArray makeWebm(const QString &path, int seconds, bool sound)
{
    gst_init(nullptr, nullptr);
    QString description =
        QStringLiteral("webmmux name=mux ! filesink location=\"%2\" "
                       "videotestsrc num-buffers=%1 pattern=smpte ! video/x-raw,width=320,height=240,framerate=15/1 "
                       "! vp8enc deadline=1 ! mux. ")
            .arg(seconds * 15)
            .arg(path);
    if (sound)
        description += QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=960 ! audio/x-raw,rate=48000 "
                                      "! opusenc ! mux.")
                           .arg(seconds * 50);
    const QByteArray launch = description.toUtf8();
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(launch.constData(), &error);
    if (!pipeline) {
        qWarning() << "pipeline:" << (error ? error->message : "?");
        g_clear_error(&error);
        return {};
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QFile file(path);
    if (!ended || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Hands the page bytes it already holds, as the administrator console does.
class HeldBytes : public VideoBytesSource {
    Q_OBJECT
public:
    explicit HeldBytes(QByteArray bytes) : _bytes(std::move(bytes)) {}
    QCoro::Task<QByteArray> load(ChatAttachment, VideoProgress progress) override
    {
        progress(100);
        co_return QByteArray(_bytes);
    }

private:
    QByteArray _bytes;
};

QCoro::Task<QByteArray> held(QByteArray bytes)
{
    co_return bytes;
}

// 200,000 bytes of a fixed random sequence.
QByteArray noise()
{
    QByteArray bytes(200000, Qt::Uninitialized);
    QRandomGenerator generator(24);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

bool isBackground(QColor c, bool dark)
{
    return dark ? c.lightness() < 40 : c.lightness() > 215;
}

} // namespace

class TestVideoPlayback : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QByteArray _webm;
    QByteArray _webmWithSound;
    std::unique_ptr<video_player::VideoPlayerPlatform> _platform;

    std::unique_ptr<VideoMessagePageState> openPage(QByteArray bytes)
    {
        auto page = std::make_unique<VideoMessagePageState>();
        VideoMessagePageState::Inputs inputs;
        inputs.attachment = ChatAttachment("v1", "clip.webm", "video/webm", "file", bytes.size());
        inputs.loadBytes = [bytes](VideoProgress) { return held(bytes); };
        const QString root = _dir.path();
        auto *platform = _platform.get();
        inputs.createResource = [platform, root](QByteArray data, QString mime) {
            return createVideoResource(std::move(data), std::move(mime), platform, root);
        };
        page->open(std::move(inputs));
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // The page's own temporary folders go under the test's folder.
        qputenv("TMPDIR", _dir.filePath("tmp").toUtf8());
        QVERIFY(QDir().mkpath(_dir.filePath("tmp")));
        _webm = makeWebm(_dir.filePath("source.webm"), 3, false);
        _webmWithSound = makeWebm(_dir.filePath("sound.webm"), 3, true);
        QVERIFY2(!_webm.isEmpty() && !_webmWithSound.isEmpty(), "GStreamer could not encode the test videos");
        _platform = video_player::createQtPlatform();
    }

    // The video plays, with or without a sound track (and with no sound device here): duration
    // and picture size come from the file, frames arrive, position moves.
    void webmPlaysAndReportsItsDuration_data()
    {
        QTest::addColumn<bool>("sound");
        QTest::newRow("picture only") << false;
        QTest::newRow("with sound") << true;
    }
    void webmPlaysAndReportsItsDuration()
    {
        QFETCH(bool, sound);
        auto page = openPage(sound ? _webmWithSound : _webm);
        QVERIFY(QTest::qWaitFor([&] { return !page->loading(); }, 20000));
        QCOMPARE(page->errorText(), QString());
        QCOMPARE(page->body(), VideoMessagePageState::Body::VideoBody);
        QVERIFY(QTest::qWaitFor([&] { return page->playerValue().durationMs > 0; }, 10000));
        QVERIFY2(qAbs(page->playerValue().durationMs - 3000) <= 200, qPrintable(QString::number(page->playerValue().durationMs)));

        auto *player = qobject_cast<video_player::VideoPlayer *>(page->player());
        int frames = 0;
        connect(player, &video_player::VideoPlayer::frame, this, [&] { ++frames; });
        page->toggle();
        QVERIFY(QTest::qWaitFor([&] { return page->playerValue().positionMs > 500 && frames > 3; }, 10000));
        QVERIFY(page->playing());
        QVERIFY(qAbs(page->aspectRatio() - 4.0 / 3.0) < 0.01);
        page->toggle();
        QVERIFY(QTest::qWaitFor([&] { return !page->playing(); }, 5000));

        page.reset();
        QVERIFY(QTest::qWaitFor([&] { return QDir(_dir.path()).entryList({"tavro-video-*"}, QDir::Dirs).isEmpty(); }, 5000));
    }

    // Bytes that are no video: the player says so, and the page shows the format panel.
    void randomBytesShowThePlayerError()
    {
        auto page = openPage(noise());
        QVERIFY(QTest::qWaitFor([&] { return !page->loading(); }, 20000));
        QCOMPARE(page->body(), VideoMessagePageState::Body::PlayerErrorBody);
        QCOMPARE(page->statusTitle(), QStringLiteral("无法播放此格式"));
        QVERIFY(page->retryShown());
    }

    // Bytes that are no video, on the page: the format panel with its retry button.
    void formatPanelOnThePage()
    {
        QQmlEngine engine;
        Appearance appearance;
        TavroTheme theme;
        registerTavroQmlTypes(&engine);
        theme.setAppearance(&appearance);
        TavroTheme::provide(&engine, &theme);
        fenra::PluginRegistrar registrar(QString::fromLatin1(video_player::kPluginName), nullptr);
        video_player::registerWithRegistrar(&registrar);
        HeldBytes source(noise());
        ChatAttachment attachment("v2", "broken.mp4", "video/mp4", "file", 200000);
        QQmlComponent component(&engine, QUrl("qrc:/Tavro/VideoMessagePage.qml"));
        QQuickWindow window;
        window.resize(720, 560);
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"attachment", QVariant::fromValue(attachment)}, {"source", QVariant::fromValue<QObject *>(&source)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        window.show();
        auto *state = root->property("videoState").value<VideoMessagePageState *>();
        QVERIFY(QTest::qWaitFor([&] { return state->body() == VideoMessagePageState::Body::PlayerErrorBody; }, 20000));
        auto *retry = item->findChild<QQuickItem *>("videoStatusRetry");
        QVERIFY(retry && retry->isVisible());
        QVERIFY(!item->findChild<QQuickItem *>("videoPlayer")->isVisible());
        auto *icon = item->findChild<QQuickItem *>("statusIcon");
        QVERIFY(icon && icon->isVisible());
        QTRY_COMPARE(icon->property("status").toInt(), 1); // Image.Ready: the video-off symbol
        const QString dir = qEnvironmentVariable("TAVRO_SHOTS_DIR");
        if (!dir.isEmpty())
            window.grabWindow().save(dir + "/video_page_format_error.png");
    }

    // A file the player cannot read fails the initialisation itself.
    void unreadableFileFailsInitialisation()
    {
        VideoResource resource(_platform->create(_dir.filePath("missing.webm")), {});
        auto init = test::observe(resource.initialize());
        QVERIFY(QTest::qWaitFor([&] { return init->done; }, 5000));
        QVERIFY(init->error);
    }

    // The page as a user sees it while the video plays, light and dark, narrow and wide.
    void pageWhilePlaying_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("wide light") << QSize(1180, 720) << false;
        QTest::newRow("narrow dark") << QSize(400, 700) << true;
    }
    void pageWhilePlaying()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        auto registrar = std::make_unique<fenra::PluginRegistrar>(QString::fromLatin1(video_player::kPluginName), nullptr);
        video_player::registerWithRegistrar(registrar.get());
        QVERIFY(video_player::registeredPlatform());

        QQmlEngine engine;
        Appearance appearance;
        TavroTheme theme;
        registerTavroQmlTypes(&engine);
        theme.setAppearance(&appearance);
        theme.setSystemDark(dark);
        TavroTheme::provide(&engine, &theme);
        HeldBytes source(_webm);
        ChatAttachment attachment("v1", "夏天的海边 - 一段很长很长的视频文件名称.webm", "video/webm", "file", _webm.size());
        QQmlComponent component(&engine, QUrl("qrc:/Tavro/VideoMessagePage.qml"));
        QQuickWindow window;
        window.resize(size);
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"attachment", QVariant::fromValue(attachment)}, {"source", QVariant::fromValue<QObject *>(&source)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(size);
        window.show();
        auto *state = root->property("videoState").value<VideoMessagePageState *>();
        QVERIFY(state);
        QVERIFY(QTest::qWaitFor([&] { return state->body() == VideoMessagePageState::Body::VideoBody; }, 20000));
        QVERIFY(item->hasActiveFocus());
        QTest::keyClick(&window, Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return state->playing() && state->playerValue().positionMs > 1000; }, 10000));

        auto *view = item->findChild<QQuickItem *>("videoView");
        QVERIFY(view && view->isVisible());
        QVERIFY(view->width() <= VideoMessagePageState::kMaxVideoWidth);
        QVERIFY(qAbs(view->width() / view->height() - 4.0 / 3.0) < 0.02);
        const QPointF centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 4));
        QImage shot;
        QVERIFY(QTest::qWaitFor([&] {
            shot = window.grabWindow();
            return !isBackground(shot.pixelColor(centre.toPoint()), dark);
        }, 5000));
        const QString dir = qEnvironmentVariable("TAVRO_SHOTS_DIR");
        if (!dir.isEmpty())
            shot.save(QStringLiteral("%1/video_page_%2.png").arg(dir, QString(QTest::currentDataTag()).replace(' ', '_')));

        // Escape goes back.
        QSignalSpy back(root.get(), SIGNAL(back()));
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(back.count(), 1);
        root.reset();
        QVERIFY(QTest::qWaitFor([&] { return QDir(privateTempDir()).entryList({"tavro-video-*"}, QDir::Dirs).isEmpty(); }, 5000));
        // The platform is there while the engine keeps the plug-in, and only then.
        registrar.reset();
        QVERIFY(!video_player::registeredPlatform());
    }
};

QTEST_MAIN(TestVideoPlayback)
#include "tst_video_playback.moc"
