// The image and voice bubbles' states over a session: the image card's preview (loading,
// shown at its fitted size, failed with or without a retry, bytes that do not draw, nothing
// asked for an expired or local attachment), opening the original, and the voice card
// following playback (playing, paused, ended), with only the playing message changing.
#include "media/media_image.h"
#include "media/media_message_views.h"
#include "attachment_serving.h"
#include "voice_fixture.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

ChatMessage mediaMessage(const QString &kind, const QString &attachmentId, QJsonObject extra = {},
                         QJsonObject attachment = {})
{
    attachment.insert("id", attachmentId);
    attachment.insert("kind", kind);
    attachment.insert("filename", kind == "voice" ? "voice.wav" : "photo.png");
    attachment.insert("size_bytes", 3000);
    extra.insert("attachment", attachment);
    extra.insert("sender_id", "peer");
    return ChatMessage::fromMap(messageJson("m-" + attachmentId, 1, extra));
}

} // namespace

class TestMediaMessageViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QTRY_COMPARE(tavro::win32::openWaveOutHandles(), 0); }

    // What the image card shows as its preview arrives, fails or is never asked for.
    void imagePreviewStates_data()
    {
        QTest::addColumn<QString>("attachmentId");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<int>("serve"); // 0: nothing asked, 1: the picture, 2: garbage, 500: a failure, -1: held
        QTest::addColumn<ImageMessageView::Content>("content");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<bool>("retryOffered");
        QTest::addColumn<QSizeF>("size");
        using C = ImageMessageView::Content;
        QTest::newRow("shown at its fitted size") << "a1" << false << 1 << C::Shown << "" << false << QSizeF(240, 120);
        QTest::newRow("loading") << "a1" << false << -1 << C::Loading << "" << false << QSizeF(180, 140);
        QTest::newRow("damaged: no retry") << "a1" << false << 2 << C::Failed << "图片数据已损坏，无法预览" << false
                                           << QSizeF(180, 120);
        QTest::newRow("server failure: retry") << "a1" << false << 500 << C::Failed << "图片或文件下载失败，请重试。"
                                               << true << QSizeF(180, 120);
        QTest::newRow("expired: nothing asked") << "a1" << true << 0 << C::TapToLoad << "" << false << QSizeF(180, 140);
        QTest::newRow("being sent: nothing asked") << "local-r1" << false << 0 << C::TapToLoad << "" << false
                                                   << QSizeF(180, 140);
    }
    void imagePreviewStates()
    {
        QFETCH(QString, attachmentId);
        QFETCH(bool, expired);
        QFETCH(int, serve);
        MessagesFixture f;
        const QString key = "GET /attachments/" + attachmentId + "/thumbnail";
        if (serve == 1)
            f.routes[key] = rangedDownload(pngPicture(400, 200));
        else if (serve == 2)
            f.routes[key] = rangedDownload(QByteArray(64, 'x'));
        else if (serve == 500)
            f.reply(key, 500, {});
        else if (serve == -1)
            f.hold(key);

        ImageMessageView view;
        QSignalSpy changes(&view, &MediaMessageState::changed);
        view.setSocial(f.social.get());
        view.setMessage(mediaMessage("image", attachmentId, {}, {{"expired", expired}}));
        view.ensureLoaded();
        QTRY_VERIFY(serve == -1 || !f.social->transfers()->previewLoading(attachmentId));
        if (view.content() == ImageMessageView::Content::Shown) {
            QCOMPARE(view.size(), QSizeF(180, 180)); // until the picture is drawn
            const MediaImage::Decoded decoded = MediaImage::decode(view.bytes(), QSize(480, 640));
            view.imageDecoded(decoded.sourceSize);
        }
        QTEST(view.content(), "content");
        QTEST(view.errorText(), "errorText");
        QTEST(view.retryOffered(), "retryOffered");
        QTEST(view.size(), "size");
        QCOMPARE(f.sent(key) > 0, serve != 0);
        QVERIFY(!changes.isEmpty() || serve == 0);
    }

    // A failed preview is asked again by the retry; bytes that arrive but do not draw show as
    // damaged, without a retry.
    void retryThenBytesThatDoNotDraw()
    {
        MessagesFixture f;
        const QString key = "GET /attachments/a1/thumbnail";
        f.reply(key, 500, {});
        ImageMessageView view;
        view.setSocial(f.social.get());
        view.setMessage(mediaMessage("image", "a1"));
        view.ensureLoaded();
        QTRY_COMPARE(view.content(), ImageMessageView::Content::Failed);
        view.ensureLoaded(); // a failure is not asked again by itself
        QCOMPARE(f.sent(key), 1);

        f.routes[key] = rangedDownload(pngPicture(50, 50));
        view.load();
        QTRY_COMPARE(view.content(), ImageMessageView::Content::Shown);
        view.imageBroken();
        QCOMPARE(view.content(), ImageMessageView::Content::Broken);
        QCOMPARE(view.errorText(), ImageMessageView::kBroken);
        QVERIFY(!view.retryOffered());
        QVERIFY(!view.openable());
    }

    // A new attachment (the server's copy of one being sent) loads at once once shown.
    void aNewAttachmentLoadsAgain()
    {
        MessagesFixture f;
        f.routes["GET /attachments/a9/thumbnail"] = rangedDownload(pngPicture(300, 600));
        ImageMessageView view;
        view.setSocial(f.social.get());
        view.setMessage(mediaMessage("image", "local-r1"));
        view.ensureLoaded();
        view.setMessage(mediaMessage("image", "a9"));
        QTRY_COMPARE(view.content(), ImageMessageView::Content::Shown);
        QCOMPARE(view.attachmentId(), "a9");
    }

    // The original opens the viewer; a failure is the notice; a message still going up or
    // failed does not open.
    void openingTheOriginal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ready");
        QTest::newRow("loaded") << 206 << true;
        QTest::newRow("failed") << 500 << false;
    }
    void openingTheOriginal()
    {
        QFETCH(int, status);
        MessagesFixture f;
        const QByteArray picture = pngPicture(64, 64);
        f.routes["GET /attachments/a1/thumbnail"] = rangedDownload(picture);
        ImageMessageView view;
        view.setSocial(f.social.get());
        view.setMessage(mediaMessage("image", "a1"));
        view.ensureLoaded();
        QTRY_VERIFY(view.openable());
        if (status == 206)
            f.routes["GET /attachments/a1"] = rangedDownload(picture);
        else
            f.reply("GET /attachments/a1", status, {});
        QSignalSpy ready(&view, &ImageMessageView::originalReady);
        QSignalSpy failed(&view, &ImageMessageView::openFailed);
        view.open();
        QTRY_VERIFY(!view.opening());
        QTEST(ready.size() == 1, "ready");
        QCOMPARE(failed.size(), ready.isEmpty() ? 1 : 0);
        if (!failed.isEmpty())
            QCOMPARE(failed.first().first().toString(), "原图加载失败，请点击重试");
        else
            QCOMPARE(ready.first().first().toByteArray(), picture);

        for (auto delivery : {Chat::MessageDelivery::Sending, Chat::MessageDelivery::Failed}) {
            view.setMessage(mediaMessage("image", "a1").copyWith(delivery));
            QVERIFY(!view.openable());
        }
    }

    // The decoder: the picture's own size, a scaled copy for a large one, nothing for bytes
    // that are no picture.
    void decoding()
    {
        const MediaImage::Decoded big = MediaImage::decode(pngPicture(2000, 1000), QSize(480, 640));
        QCOMPARE(big.sourceSize, QSize(2000, 1000));
        QCOMPARE(big.image.size(), QSize(1280, 640)); // covers the box
        const MediaImage::Decoded small = MediaImage::decode(pngPicture(40, 30), QSize(480, 640));
        QCOMPARE(small.image.size(), QSize(40, 30));
        QVERIFY(MediaImage::decode(QByteArray("\x89PNG not really"), {}).sourceSize.isEmpty());
        QVERIFY(MediaImage::decode({}, {}).image.isNull());
    }

    // Playing, paused and ended as the voice card shows them; the other voice card stays
    // still while this one plays.
    void voiceFollowsPlayback()
    {
        VoiceFixture f;
        f.road.cache["v1"] = pcmWav(QByteArray(64000, '\0')); // 2 s
        VoiceMessageView playing;
        VoiceMessageView other;
        playing.setSocial(f.social.get());
        playing.setMessage(mediaMessage("voice", "v1", {}, {{"duration_ms", 2000}}));
        other.setSocial(f.social.get());
        other.setMessage(mediaMessage("voice", "v2", {}, {{"duration_ms", 3000}}));
        QSignalSpy otherChanges(&other, &MediaMessageState::changed);

        struct Step {
            const char *what;
            std::function<void()> act;
            bool playing;
            bool paused;
            QString label;
            int litBars;
        };
        const std::vector<Step> steps{
            {"idle", [] {}, false, false, "2″", 0},
            {"tap plays", [&] { playing.toggle(); }, true, false, "0″", 0},
            {"position moves", [&] { f.clock.advance(1100); }, true, false, "1″", 8},
            {"tap pauses", [&] { playing.toggle(); }, true, true, "已暂停 1″", 8},
            {"paused stays", [&] { f.clock.advance(3000); }, true, true, "已暂停 1″", 8},
            {"tap resumes", [&] { playing.toggle(); }, true, false, "1″", 8},
            {"ends", [&] { f.clock.advance(1000); }, false, false, "2″", 0},
        };
        for (const Step &step : steps) {
            step.act();
            const VoiceBubble &b = playing.bubble();
            QVERIFY2(b.playing == step.playing && b.paused == step.paused && b.label == step.label
                         && b.litBars == step.litBars,
                     qPrintable(QStringLiteral("%1: %2 %3 %4 %5").arg(step.what).arg(b.playing).arg(b.paused)
                                    .arg(b.label).arg(b.litBars)));
        }
        QCOMPARE(playing.bubble().heights.size(), 16);
        QCOMPARE(other.bubble().label, "3″");
        QCOMPARE(int(otherChanges.size()), 0);

        // The stop button ends it at once.
        playing.toggle();
        QVERIFY(playing.bubble().playing);
        playing.stop();
        QVERIFY(!playing.bubble().playing);
    }

    // Without a speaker the tap plays nothing and the session says why; a failed voice
    // message shows "发送失败" and is sent again only with a client request id.
    void voiceWithoutADeviceAndFailed()
    {
        tavro::win32::DevicelessAudio script;
        script.outputDevices = 0;
        VoiceFixture f(false, script);
        f.road.cache["v1"] = pcmWav(QByteArray(3200, '\0'));
        VoiceMessageView view;
        view.setSocial(f.social.get());
        view.setMessage(mediaMessage("voice", "v1", {}, {{"duration_ms", 100}}));
        view.toggle();
        QTRY_COMPARE(f.social->errorText(), "没有可用的音频输出设备。");
        QVERIFY(!view.bubble().playing);
        QCOMPARE(view.bubble().label, "1″");

        view.setMessage(mediaMessage("voice", "v1").copyWith(Chat::MessageDelivery::Failed, "x"));
        QCOMPARE(view.bubble().label, "发送失败");
        QVERIFY(view.bubble().failed);
        const int posts = f.sent("POST /conversations/c1/messages");
        view.retrySend(); // no client request id: nothing to send again
        QCOMPARE(f.sent("POST /conversations/c1/messages"), posts);
    }
};

QTEST_MAIN(TestMediaMessageViews)
#include "tst_media_message_views.moc"
