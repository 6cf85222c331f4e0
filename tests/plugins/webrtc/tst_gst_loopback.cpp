// Two call engines in one process, each on its own GStreamer platform with test sources,
// connected over 127.0.0.1 with the signalling done in memory.

#include "social/call_media_io.h"
#include "test_helpers.h"

#include <webrtc/gst/gst_platform.h>

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using namespace tavro::webrtc;

namespace {

constexpr int kLimitMs = 20000; // generous: the machine is shared

template <typename T>
std::shared_ptr<test::Outcome<T>> run(QCoro::Task<T> task)
{
    auto out = observe(std::move(task));
    if (!QTest::qWaitFor([&] { return out->done; }, kLimitMs))
        qFatal("task did not finish");
    if (out->error)
        qWarning("task failed: %s", qPrintable(errorText(out->error)));
    return out;
}

GstPlatformOptions loopbackOptions()
{
    GstPlatformOptions o;
    o.testSources = true;
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    o.playAudio = false;
    return o;
}

struct Side {
    std::unique_ptr<MediaPlatform> platform = createGstPlatform(loopbackOptions());
    CallEngine engine{platform.get()};
    bool connected = false;
    QList<call::MediaKind> remoteMedia;
    int events = 0;

    bool hasBoth() const
    {
        return remoteMedia.contains(call::MediaKind::Video)
            && remoteMedia.contains(call::MediaKind::Audio);
    }
};

// Wires the hooks of two sides to each other, as the controller's signalling would.
void wire(Side &a, Side &b)
{
    for (auto [self, peer] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        Side *s = self;
        Side *p = peer;
        s->engine.onLocalIce = [s, p](const QString &json) {
            ++s->events;
            observe(p->engine.addIceCandidate(json));
        };
        s->engine.onRemoteMedia = [s](call::MediaKind kind) {
            ++s->events;
            s->remoteMedia.append(kind);
        };
        s->engine.onConnectionState = [s](call::ConnectionState state) {
            ++s->events;
            if (state == call::ConnectionState::Connected
                || state == call::ConnectionState::Completed)
                s->connected = true;
        };
    }
}

MediaStats stats(Side &side)
{
    return *run(side.engine.getMediaStats())->value;
}

// Waits until `read` stops changing between readings a few event-loop turns apart.
bool settles(const std::function<qint64()> &read)
{
    qint64 last = read();
    int same = 0;
    return QTest::qWaitFor(
        [&] {
            QTest::qWait(250);
            const qint64 now = read();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        },
        kLimitMs);
}

} // namespace

class TestGstLoopback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void videoCallOverLoopback()
    {
        Side caller;
        Side callee;
        wire(caller, callee);

        const auto offer = run(caller.engine.startLocal(true));
        QVERIFY(offer->value && offer->value->contains("VP8") && offer->value->contains("OPUS"));
        QVERIFY(!run(callee.engine.prepareLocal(true))->error);
        const auto answer = run(callee.engine.acceptOfferAndCreateAnswer(*offer->value, true));
        QVERIFY(answer->value && answer->value->has_value());
        QVERIFY(!run(caller.engine.applyRemote(**answer->value))->error);

        QVERIFY(QTest::qWaitFor([&] { return caller.connected && callee.connected; }, kLimitMs));
        QVERIFY(QTest::qWaitFor([&] { return caller.hasBoth() && callee.hasBoth(); }, kLimitMs));

        // Pictures reach the renderer, and the decoder counts them.
        auto shown = std::make_shared<QVideoFrame>();
        connect(callee.engine.remoteRenderer(), &VideoRenderer::frame, this,
                [shown](const QVideoFrame &f) { *shown = f; });
        QVERIFY(QTest::qWaitFor([&] { return shown->isValid(); }, kLimitMs));
        QCOMPARE(shown->size(), QSize(640, 480));
        QCOMPARE(shown->toImage().size(), QSize(640, 480)); // the stage can paint it
        const qint64 frames = stats(callee).framesDecoded;
        QVERIFY(QTest::qWaitFor([&] { return stats(callee).framesDecoded > frames + 10; },
                                kLimitMs));
        // Counters of both kinds and both directions, told apart under one bundled transport.
        QVERIFY(QTest::qWaitFor([&] {
            const MediaStats s = stats(callee);
            return s.audioBytesReceived > 0 && s.videoBytesReceived > 0 && s.audioBytesSent > 0
                && s.videoBytesSent > 0;
        }, kLimitMs));
        QCOMPARE(stats(callee).toMap().value("signalingState").toString(), "stable");

        // Camera off: the peer stops receiving video, audio goes on.
        run(caller.engine.setCameraEnabled(false));
        QVERIFY(settles([&] { return stats(callee).videoBytesReceived; }));
        const MediaStats off = stats(callee);
        QVERIFY(QTest::qWaitFor([&] {
            return stats(callee).audioBytesReceived > off.audioBytesReceived;
        }, kLimitMs));

        // Switching camera keeps it off; back on, video flows again from the new camera.
        QVERIFY(*run(caller.engine.switchCamera())->value);
        QCOMPARE(caller.engine.cameraId().value_or(""), "test-camera-1");
        QVERIFY(settles([&] { return stats(callee).videoBytesReceived; }));
        const qint64 before = stats(callee).videoBytesReceived;
        run(caller.engine.setCameraEnabled(true));
        QVERIFY(QTest::qWaitFor([&] { return stats(callee).videoBytesReceived > before; },
                                kLimitMs));

        // After the hang-up no hook fires, however late the pipelines wind down.
        run(caller.engine.stopMedia());
        run(callee.engine.stopMedia());
        const int callerEvents = caller.events;
        const int calleeEvents = callee.events;
        QTest::qWait(500);
        QCOMPARE(caller.events, callerEvents);
        QCOMPARE(callee.events, calleeEvents);
        QVERIFY(!caller.engine.hasPeer() && !callee.engine.hasPeer());
    }

    // The real devices: whatever this machine has, a video call gets media only when there is
    // a microphone, and without a camera it goes on with audio alone.
    void devicesOrTheAudioOnlyFallBack()
    {
        GstPlatformOptions options = loopbackOptions();
        options.testSources = false;
        auto platform = createGstPlatform(options);
        QList<MediaDeviceInfo> devices;
        bool listed = false;
        platform->enumerateDevices([&](webrtc::Outcome<QList<MediaDeviceInfo>> o) {
            devices = o.value;
            listed = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return listed; }, kLimitMs));
        const auto has = [&](const char *kind) {
            return std::any_of(devices.cbegin(), devices.cend(),
                               [&](const MediaDeviceInfo &d) { return d.kind == kind; });
        };
        CallEngine engine(platform.get());
        const auto out = run(engine.startLocal(true));
        if (!has("audioinput")) {
            QCOMPARE(errorText(out->error),
                     "Bad state: 无法获取麦克风或摄像头，请检查 Windows 系统设备与隐私权限设置。");
            QVERIFY(!engine.hasPeer() && !engine.localStream());
            return;
        }
        QVERIFY(out->value);
        QCOMPARE(engine.cameraOff(), !has("videoinput"));
        QVERIFY(engine.videoMode());
        run(engine.stopMedia());
    }

    void serversWithBlanksStillMakeAConnection()
    {
        GstPlatformOptions options = loopbackOptions();
        options.localAddresses.clear(); // let the servers be configured; nothing is gathered
        auto platform = createGstPlatform(options);
        const QVariantList servers{QVariantMap{{"urls", " stun:127.0.0.1:3478 "}},
                                   QVariantMap{{"urls", "turn: bad"}}};
        const auto made = platform->createPeerConnection({{"iceServers", servers}});
        QVERIFY2(made.ok(), qPrintable(made.error));
        made.value->close();
    }
};

QTEST_MAIN(TestGstLoopback)
#include "tst_gst_loopback.moc"
