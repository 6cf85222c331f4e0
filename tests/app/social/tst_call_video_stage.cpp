/*
 * Checks the fitting arithmetic of videoFitRect on plain numbers, then follows a call's video from
 * fake tracks through CallEngine and CallVideoStageModel to pixels grabbed from a QQuickWindow.
 * The test builds a stage from the engine and hands it to the model, and does so again after the
 * status changes and after media stops. Frames are made of flat colours, so a few sampled pixels
 * tell which video is where and whether it is mirrored.
 */
#include "screens/tavro_app_state.h"
#include "social/call_video_stage.h"
#include "test_helpers.h"

#include <webrtc/fake/fake_webrtc.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tavro;
using namespace tavro::webrtc;

namespace {

// Copies row by row because a mapped frame's bytesPerLine may be larger than width * 4. ARGB32
// pixels lie in memory as B, G, R, A on a little-endian machine, which is the order
// Format_BGRA8888 names. The bits are accessible only between map and unmap.
QVideoFrame solidFrame(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(left);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixelColor(x, y, right);
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < size.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size.width() * 4);
    frame.unmap();
    return frame;
}

// Each channel may differ by up to 39, which absorbs rounding from colour conversion and scaling.
// The colours used below stay distinct: green (40, 200, 60) and blue (40, 80, 220) are 120 apart
// in green and 160 in blue.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
        && qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

class TestCallVideoStage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitRect_data()
    {
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<bool>("cover");
        QTest::addColumn<QRectF>("expected");
        // Contain uses the smaller scale: min(800/640, 300/480) = 0.625 gives 400x300, and half of
        // the 400 spare pixels in width becomes x = 200.
        QTest::newRow("contain, wide box") << QSizeF(640, 480) << QSizeF(800, 300) << false
                                           << QRectF(200, 0, 400, 300);
        QTest::newRow("contain, tall box") << QSizeF(640, 480) << QSizeF(320, 600) << false
                                           << QRectF(0, 180, 320, 240);
        // Cover uses the larger scale, 152/480, so the width is about 202.7 and x about -47.3: the
        // video overhangs the box equally on both sides.
        QTest::newRow("cover, picture-in-picture box")
            << QSizeF(640, 480) << QSizeF(108, 152) << true
            << QRectF((108 - 152 * 4.0 / 3) / 2, 0, 152 * 4.0 / 3, 152);
        QTest::newRow("no frame") << QSizeF() << QSizeF(100, 100) << true << QRectF();
    }
    void fitRect()
    {
        QFETCH(QSizeF, frame);
        QFETCH(QSizeF, box);
        QFETCH(bool, cover);
        QFETCH(QRectF, expected);
        QCOMPARE(videoFitRect(frame, box, cover), expected);
    }

    // The stage as the call screen shows it, narrow and wide: remote video large, the local
    // camera mirrored in the box; then the note while the remote video is not live.
    void stageShowsVideosAndNote_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(360, 640);
        QTest::newRow("wide") << QSize(960, 540);
    }
    void stageShowsVideosAndNote()
    {
        QFETCH(QSize, size);
        fake::FakePlatform platform;
        // Declared after the platform whose address it takes, so it is destroyed before it.
        CallEngine engine(&platform);
        auto started = test::observe(engine.startLocal(true));
        QVERIFY(QTest::qWaitFor([&] { return started->done; }, 5000));

        auto remote = std::make_shared<MediaStream>("remote");
        auto remoteVideo = std::make_shared<fake::FakeTrack>(TrackKind::Video, QString());
        remote->addTrack(remoteVideo);
        // Raises the peer's track event by hand, as if the remote side had started to send.
        platform.lastPeer()->events.track(remoteVideo, {remote});
        engine.setStageStatus("A", std::nullopt, true);

        QQmlEngine qml;
        registerTavroQmlTypes(&qml);
        CallVideoStageModel model;
        model.setStage(engine.buildVideoStage({16, 16}, false));
        QQmlComponent component(&qml, QUrl("qrc:/Tavro/CallVideoStage.qml"));
        QQuickWindow window;
        window.resize(size);
        // Declared after the model and the window, so the item goes away before both.
        // setParentItem below sets only the visual parent; ownership stays with this pointer.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"model", QVariant::fromValue(&model)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(size);
        window.show();

        const QColor red(220, 40, 40), green(40, 200, 60), blue(40, 80, 220);
        Q_EMIT remoteVideo->frame(solidFrame({640, 480}, blue, blue));
        // The local camera: left half red, right half green; mirrored in the box.
        const TrackPtr camera = engine.localStream()->videoTracks().first();
        Q_EMIT camera->frame(solidFrame({640, 480}, red, green));

        QImage shot;
        // Rendering is asynchronous, so the grab repeats for up to 5 seconds until the centre
        // turns blue. The box checks below read the last image kept in shot.
        QVERIFY(QTest::qWaitFor([&] {
            shot = window.grabWindow();
            return near(shot.pixelColor(size.width() / 2, size.height() / 2), blue);
        }, 5000));
        const QString dir = qEnvironmentVariable("TAVRO_SHOTS_DIR");
        if (!dir.isEmpty())
            shot.save(QStringLiteral("%1/call_stage_%2.png").arg(dir, QTest::currentDataTag()));
        // Must agree with the margins passed to buildVideoStage. At width 360 the box starts at
        // 360 - 16 - 108 = 236 and the samples fall at x = 256 and x = 323, on either side of its
        // middle. A centred crop keeps the colour border in the middle, so without mirroring the
        // left sample would be red.
        const QRect box(size.width() - 16 - 108, 16, 108, 152);
        QVERIFY(near(shot.pixelColor(box.left() + 20, box.center().y()), green));
        QVERIFY(near(shot.pixelColor(box.right() - 20, box.center().y()), red));

        // Not live: the note takes the large view.
        engine.setStageStatus("A", std::optional<QString>("正在等待对方画面…"), false);
        model.setStage(engine.buildVideoStage({16, 16}, false));
        QVERIFY(QTest::qWaitFor([&] {
            shot = window.grabWindow();
            return !near(shot.pixelColor(size.width() / 2, size.height() / 2 + 60), blue);
        }, 5000));
        if (!dir.isEmpty())
            shot.save(QStringLiteral("%1/call_stage_note_%2.png").arg(dir, QTest::currentDataTag()));
        auto *note = item->findChild<QQuickItem *>("windowsStageNote");
        QVERIFY(note && note->isVisible());

        // With media stopped, a freshly built stage has to leave the model with nothing to
        // present.
        QVERIFY(!test::observe(engine.stopMedia())->error);
        model.setStage(engine.buildVideoStage({16, 16}, false));
        QVERIFY(!model.present());
    }
};

QTEST_MAIN(TestCallVideoStage)
#include "tst_call_video_stage.moc"
