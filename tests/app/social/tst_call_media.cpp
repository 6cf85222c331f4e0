/*
 * Tests the call engine, its CallMedia wrapper and the video stage layout against a fake WebRTC
 * platform. Most tests build a Fixture, run an engine task to its end and then read what the fake
 * peer, the tracks or the recorded callbacks hold. A local preparation has to come first, because
 * it makes the peer that the tests inspect and script. Switches on the fake platform or peer deny
 * a device, hold a request or make a step fail. After a stop or a failed preparation the tests
 * check that devices, connection and renderers are gone.
 */
#include "social/call_media.h"
#include "test_helpers.h"

#include <webrtc/fake/fake_webrtc.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using namespace tavro::webrtc;
using fake::FakePlatform;
using fake::FakeTrack;

namespace {

// Runs a task to its end, turning the event loop for the fake's callbacks.
template <typename T>
std::shared_ptr<test::Outcome<T>> run(QCoro::Task<T> task)
{
    // The task starts inside observe, so one that needs no callback is done before the first wait
    // and the event loop is not turned for it.
    auto out = observe(std::move(task));
    // QVERIFY cannot be used in a function that returns a value, so a task still open after 5
    // seconds ends the whole test program. Callers can rely on the outcome being done.
    if (!QTest::qWaitFor([&] { return out->done; }, 5000))
        qFatal("task did not finish");
    return out;
}

// Gives an empty text when the task succeeded, so comparing with an expected message also fails if
// no error came at all.
template <typename T>
QString failureText(const std::shared_ptr<test::Outcome<T>> &out)
{
    return out->error ? errorText(out->error) : QString();
}

// Puts the line into the JSON text without escaping, so it must hold no quotes or backslashes.
// candidate("b", 1) gives candidate "b", sdpMid "0" and sdpMLineIndex 1.
QString candidate(const QString &line, int index = 0)
{
    return QStringLiteral("{\"candidate\":\"%1\",\"sdpMid\":\"0\",\"sdpMLineIndex\":%2}")
        .arg(line)
        .arg(index);
}

QStringList lines(const QList<IceCandidate> &added)
{
    QStringList out;
    for (const IceCandidate &c : added)
        out.append(c.candidate);
    return out;
}

// The platform is declared before the engine that points to it, so it is built first and destroyed
// last. The callbacks capture this, so a Fixture must stay where it was built.
struct Fixture {
    FakePlatform platform;
    CallEngine engine{&platform};
    QStringList localIce;
    QList<call::MediaKind> remoteMedia;
    QList<call::ConnectionState> states;

    Fixture()
    {
        engine.onLocalIce = [this](const QString &json) { localIce.append(json); };
        engine.onRemoteMedia = [this](call::MediaKind kind) { remoteMedia.append(kind); };
        engine.onConnectionState = [this](call::ConnectionState s) { states.append(s); };
    }
    // Gives the newest connection, or null if none was made. A test that starts a second call must
    // keep its own pointer to the first peer.
    std::shared_ptr<fake::FakePeer> peer() const { return platform.lastPeer(); }
    // Nothing left open: no device, no connection, no renderer.
    bool allReleased() const
    {
        // A preparation that fails at the devices leaves no peer, one that fails at the offer
        // leaves a closed peer. Both count as released.
        return platform.liveTracks() == 0 && !engine.hasPeer() && !engine.localStream()
            && !engine.localRenderer() && !engine.remoteRenderer()
            && (!peer() || peer()->closed);
    }
};

} // namespace

// Qt Test calls a slot once for each row of the slot with the same name plus "_data". Column names
// and types in QFETCH must match those in addColumn, or the test stops at run time.
class TestCallMedia : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void remoteCandidatesWaitForTheRemoteDescription_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::newRow("caller, before the answer") << true;
        QTest::newRow("callee, before the offer") << false;
    }
    // Follows the candidate queue through a call: filled before the remote description, emptied
    // into the peer by it, bypassed afterwards, and in use again once the call has stopped.
    void remoteCandidatesWaitForTheRemoteDescription()
    {
        QFETCH(bool, caller);
        Fixture f;
        run(f.engine.addIceCandidate(candidate("early-1"))); // no connection yet
        if (caller)
            QVERIFY(!run(f.engine.startLocal(true))->error);
        else
            QVERIFY(!run(f.engine.prepareLocal(true))->error);
        // A preparation starts clean: what came before the call is gone.
        QCOMPARE(f.engine.pendingIceCount(), 0);
        // The connection exists now but has no remote description, so both candidates are queued
        // and the peer sees neither.
        run(f.engine.addIceCandidate(candidate("a")));
        run(f.engine.addIceCandidate(candidate("b", 1)));
        QCOMPARE(f.engine.pendingIceCount(), 2);
        QVERIFY(f.peer()->candidates.isEmpty());

        if (caller) {
            QVERIFY(!run(f.engine.applyRemote("v=0 answer"))->error);
        } else {
            // The outer optional is the result of the task, the inner one tells whether the engine
            // produced an answer. A missing answer becomes an empty text and fails the comparison.
            const auto answer = run(f.engine.acceptOfferAndCreateAnswer("v=0 offer", true));
            QCOMPARE(answer->value->value_or(QString()), QStringLiteral("v=0 fake-answer"));
        }
        // The remote description empties the queue in order of arrival. The next candidate,
        // "late", goes to the peer without a stay in the queue.
        QCOMPARE(lines(f.peer()->candidates), QStringList({"a", "b"}));
        QCOMPARE(f.engine.pendingIceCount(), 0);
        run(f.engine.addIceCandidate(candidate("late")));
        QCOMPARE(lines(f.peer()->candidates), QStringList({"a", "b", "late"}));

        // After the stop there is no connection, so "after" is queued and the count is 1. The
        // second stop has no call to end but still clears the queue, so nothing leaks into a later
        // call.
        run(f.engine.stopMedia());
        run(f.engine.addIceCandidate(candidate("after")));
        QCOMPARE(f.engine.pendingIceCount(), 1);
        run(f.engine.stopMedia());
        QCOMPARE(f.engine.pendingIceCount(), 0);
    }

    void candidateDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("mid");      // "-" for none
        QTest::addColumn<int>("index");        // -1 for none
        // A missing or null sdpMid or sdpMLineIndex is accepted, while a value of the wrong type
        // rejects the whole candidate. Rejected rows fill the last two columns with the marks for
        // none, which the test does not read.
        QTest::newRow("complete") << candidate("c", 2) << true << "0" << 2;
        QTest::newRow("index with a fraction")
            << "{\"candidate\":\"c\",\"sdpMLineIndex\":1.0}" << true << "-" << 1;
        QTest::newRow("null mid counts as absent")
            << "{\"candidate\":\"c\",\"sdpMid\":null,\"sdpMLineIndex\":0}" << true << "-" << 0;
        QTest::newRow("null index counts as absent")
            << "{\"candidate\":\"c\",\"sdpMid\":\"v\",\"sdpMLineIndex\":null}" << true << "v" << -1;
        QTest::newRow("not JSON") << "candidate:1 1 udp" << false << "-" << -1;
        QTest::newRow("not an object") << "[\"c\"]" << false << "-" << -1;
        QTest::newRow("empty line") << "{\"candidate\":\"\"}" << false << "-" << -1;
        QTest::newRow("line not a text") << "{\"candidate\":5}" << false << "-" << -1;
        QTest::newRow("mid not a text") << "{\"candidate\":\"c\",\"sdpMid\":1}" << false << "-" << -1;
        QTest::newRow("index a text")
            << "{\"candidate\":\"c\",\"sdpMLineIndex\":\"1\"}" << false << "-" << -1;
    }
    void candidateDecoding()
    {
        QFETCH(QString, json);
        QFETCH(bool, added);
        QFETCH(QString, mid);
        QFETCH(int, index);
        Fixture f;
        // The answer is applied first so that an accepted candidate reaches the peer at once.
        // Otherwise it would sit in the queue and the peer's list would be empty for good and bad
        // input alike.
        run(f.engine.startLocal(false));
        run(f.engine.applyRemote("v=0 answer"));
        const auto out = run(f.engine.addIceCandidate(json));
        // Unreadable input is not an error for the caller. The row is told apart by whether the
        // peer received a candidate.
        QVERIFY(!out->error);
        QCOMPARE(f.peer()->candidates.size(), added ? 1 : 0);
        if (added) {
            const IceCandidate &c = f.peer()->candidates.first();
            QCOMPARE(c.sdpMid.value_or("-"), mid);
            QCOMPARE(c.sdpMLineIndex.value_or(-1), index);
        }
    }

    void refusedCandidateIsDroppedSilently()
    {
        Fixture f;
        run(f.engine.startLocal(false));
        run(f.engine.applyRemote("v=0 answer"));
        // The refusal comes from the peer itself, after decoding succeeded. The task still ends
        // without an error, so one unusable candidate does not fail the call.
        f.peer()->refuseCandidates = true;
        QVERIFY(!run(f.engine.addIceCandidate(candidate("x")))->error);
    }

    void preparation_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("denyMic");
        QTest::addColumn<bool>("denyCamera");
        QTest::addColumn<QString>("failPeer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("cameraOff");
        const QString audioText =
            QStringLiteral("无法获取麦克风，请检查 Windows 系统麦克风设备与隐私权限设置。");
        const QString videoText =
            QStringLiteral("无法获取麦克风或摄像头，请检查 Windows 系统设备与隐私权限设置。");
        // An audio call reports its camera as off too. In rows with an error text the last column
        // is not read, because the test returns before that check.
        QTest::newRow("audio call") << false << false << false << QString() << QString() << true;
        QTest::newRow("video call") << true << false << false << QString() << QString() << false;
        QTest::newRow("audio call, microphone denied")
            << false << true << false << QString() << audioText << false;
        // The camera is optional and the microphone is not: a denied camera leaves a call with
        // sound, while a denied microphone fails even a video call whose camera would open.
        QTest::newRow("video call, camera denied: audio only")
            << true << false << true << QString() << QString() << true;
        QTest::newRow("video call, both denied")
            << true << true << true << QString() << videoText << false;
        QTest::newRow("video call, microphone denied")
            << true << true << false << QString() << videoText << false;
        QTest::newRow("connection cannot be made")
            << true << false << false << "boom" << "初始化 Windows WebRTC 引擎失败：boom" << false;
    }
    void preparation()
    {
        QFETCH(bool, video);
        QFETCH(bool, denyMic);
        QFETCH(bool, denyCamera);
        QFETCH(QString, failPeer);
        QFETCH(QString, error);
        QFETCH(bool, cameraOff);
        Fixture f;
        // The switches must be set before startLocal, which opens the devices and makes the
        // connection in one go.
        f.platform.denyMicrophone = denyMic;
        f.platform.denyCamera = denyCamera;
        f.platform.failPeer = failPeer;
        const auto out = run(f.engine.startLocal(video));
        if (!error.isEmpty()) {
            QVERIFY(errorIs<StateError>(out->error));
            // The prefix comes from the text form of StateError; the rows hold just the part after
            // it. The lines below check that a failed preparation leaves no device, connection or
            // stage behind.
            QCOMPARE(errorText(out->error), "Bad state: " + error);
            QVERIFY(f.allReleased());
            QVERIFY(!f.engine.buildVideoStage({16, 16}, false));
            return;
        }
        QCOMPARE(out->value->toStdString(), std::string("v=0 fake-offer"));
        // The video mode follows what was asked for, not what opened. With the camera denied the
        // call has videoMode true, cameraOff true, offerToReceiveVideo 1 and no camera id.
        QCOMPARE(f.engine.videoMode(), video);
        QCOMPARE(f.engine.cameraOff(), cameraOff);
        // A video call without a camera still asks to receive video.
        QCOMPARE(f.peer()->offerOptions.last().value("offerToReceiveVideo").toInt(), video ? 1 : 0);
        QCOMPARE(f.peer()->configuration.value("sdpSemantics").toString(), "unified-plan");
        // Every local track must have been handed to the connection: two for a video call with
        // both devices, one when there is just a microphone.
        QCOMPARE(f.peer()->addedTracks.size(), f.engine.localStream()->tracks().size());
        QCOMPARE(f.engine.cameraId().value_or("-"), video && !denyCamera ? "cam-0" : "-");
        QVERIFY(f.engine.localRenderer() && f.engine.remoteRenderer());
    }

    void offerFailuresStopEverything_data()
    {
        QTest::addColumn<QString>("failOffer");
        QTest::addColumn<QString>("offerSdp");
        QTest::addColumn<QString>("error");
        QTest::newRow("creation fails") << "nope" << "v=0" << "Bad state: 生成通话 SDP 失败：nope";
        QTest::newRow("empty offer") << QString() << "" << "Bad state: 生成通话 SDP 失败。";
    }
    void offerFailuresStopEverything()
    {
        QFETCH(QString, failOffer);
        QFETCH(QString, offerSdp);
        QFETCH(QString, error);
        Fixture f;
        // The peer is made inside startLocal, which goes straight on to the offer. This hook is
        // the way to script it in between, as f.peer() is still null before the call.
        f.platform.scriptPeer = [&](fake::FakePeer &peer) {
            peer.failOffer = failOffer;
            peer.offerSdp = offerSdp;
        };
        // In the second row creation succeeds but returns an empty SDP. The engine treats that as
        // a failure as well and releases what it had opened.
        QCOMPARE(failureText(run(f.engine.startLocal(true))), error);
        QVERIFY(f.allReleased());
    }

    void remoteFailuresKeepTheMedia()
    {
        Fixture f;
        run(f.engine.startLocal(true));
        // Unlike a failed offer, a rejected remote description leaves the call standing: the
        // connection stays and microphone and camera make the 2 live tracks. Ending the call is
        // left to the caller.
        f.peer()->failRemote = "bad sdp";
        QCOMPARE(failureText(run(f.engine.applyRemote("x"))), "Bad state: 应用远端 SDP 失败：bad sdp");
        QCOMPARE(failureText(run(f.engine.acceptOfferAndCreateAnswer("x", true))),
                 "Bad state: 接听通话失败：bad sdp");
        QVERIFY(f.engine.hasPeer());
        QCOMPARE(f.platform.liveTracks(), 2);
        // Without a connection an answer does nothing.
        run(f.engine.stopMedia());
        QVERIFY(!run(f.engine.applyRemote("x"))->error);
    }

    void hangUpDuringPreparationReleasesEverything()
    {
        Fixture f;
        // Device opening is held so that the hang-up falls in the middle of startLocal. The task
        // is started with observe, since run would wait for an end that cannot come yet.
        f.platform.holdUserMedia = true;
        auto out = observe(f.engine.startLocal(true));
        // Waits until the devices have been asked for. A stop before that point would test a
        // different path.
        QVERIFY(QTest::qWaitFor([&] { return f.platform.constraintsAsked.size() == 1; }, 5000));
        run(f.engine.stopMedia()); // the user hangs up while the devices open
        f.platform.releaseUserMedia();
        QVERIFY(QTest::qWaitFor([&] { return out->done; }, 5000));
        // A preparation overtaken by a stop ends with its own exception type, so callers can tell
        // it from a device failure.
        QVERIFY(exceptionAs<CallMediaSuperseded>(out->error));
        QVERIFY(!out->value);
        // Both tracks come into being after the hang-up, when the held request is let go. The
        // resumed preparation has to stop them itself, because stopMedia ran before they existed.
        QCOMPARE(f.platform.tracksMade.size(), 2);
        QCOMPARE(f.platform.liveTracks(), 0);
        QVERIFY(f.platform.peers.isEmpty()); // no connection, so no offer
    }

    void eventsOfAClosedConnectionAreIgnored()
    {
        Fixture f;
        run(f.engine.startLocal(true));
        const auto old = f.peer();
        // The handlers are copied while the call runs, because the stop clears those stored in the
        // peer. The copy acts as an event that was queued before the stop.
        const PeerEvents late = old->events; // an event already on its way
        run(f.engine.stopMedia());
        QVERIFY(old->closed);
        QVERIFY(!old->events.iceConnectionState); // handlers went before the close
        // A second call is running when the old events arrive. Without a check of which connection
        // they belong to, Failed or Closed would be reported as the state of the new call.
        run(f.engine.startLocal(true));
        late.iceConnectionState(IceConnectionState::Failed);
        late.connectionState(PeerConnectionState::Closed);
        late.iceCandidate({"candidate:old", QString("0"), 0});
        QVERIFY(f.states.isEmpty());
        QVERIFY(f.localIce.isEmpty());
    }

    void hooks()
    {
        Fixture f;
        run(f.engine.startLocal(false));
        const PeerEvents &e = f.peer()->events;
        // A candidate with an empty line is not passed on, so two events give one entry in
        // localIce.
        e.iceCandidate({"", QString("0"), 0});
        e.iceCandidate({"candidate:1 1 udp 1 127.0.0.1 5000 typ host", std::nullopt, 0});
        QCOMPARE(f.localIce.size(), 1);
        const QJsonObject json = QJsonDocument::fromJson(f.localIce.first().toUtf8()).object();
        // A key that is missing would be undefined and fail isNull, so this checks that an absent
        // mid is written out as an explicit null.
        QVERIFY(json.value("sdpMid").isNull());
        QCOMPARE(json.value("sdpMLineIndex").toInt(), 0);

        // Five events from two sources give three reports. Connecting and Disconnected at
        // connection level add no entry of their own, while Failed does.
        e.iceConnectionState(IceConnectionState::Checking);
        e.connectionState(PeerConnectionState::Connecting);
        e.connectionState(PeerConnectionState::Disconnected);
        e.iceConnectionState(IceConnectionState::Completed);
        e.connectionState(PeerConnectionState::Failed);
        using S = call::ConnectionState;
        QCOMPARE(f.states, QList<S>({S::Checking, S::Completed, S::Failed}));

        auto stream = std::make_shared<MediaStream>("remote");
        auto video = std::make_shared<FakeTrack>(TrackKind::Video, QString());
        stream->addTrack(video);
        // The call began as audio. A remote video track switches it to video mode, and the stream
        // that came with the track goes to the remote renderer.
        QVERIFY(!f.engine.videoMode());
        e.track(video, {stream});
        QVERIFY(f.engine.videoMode());
        QCOMPARE(f.engine.remoteStream(), stream);
        QCOMPARE(f.engine.remoteRenderer()->srcObject(), stream);
        // A stream without a video track is reported as audio, after the video report of the track
        // above.
        e.addStream(std::make_shared<MediaStream>("audio-only"));
        QCOMPARE(f.remoteMedia, QList<call::MediaKind>({call::MediaKind::Video, call::MediaKind::Audio}));
    }

    void statsMapping_data()
    {
        QTest::addColumn<QVariantList>("reports");
        QTest::addColumn<QVariantMap>("expected");
        // The key for the kind is a parameter because reports name it either "kind" or
        // "mediaType", and both must count.
        const auto r = [](const char *type, const char *kindKey, const char *kind,
                          const char *counter, QVariant value) {
            return QVariant(QVariantMap{{"type", type}, {kindKey, kind}, {counter, value}});
        };
        // Received video is 250 + 50 = 300, with the 250 given as text. The two reports of 999
        // have a foreign type or an empty kind and would show up in a sum if they were counted.
        QTest::newRow("sums by type and kind")
            << QVariantList{r("inbound-rtp", "kind", "audio", "bytesReceived", 100),
                            r("inbound-rtp", "mediaType", "video", "bytesReceived", "250"),
                            QVariantMap{{"type", "inbound-rtp"}, {"kind", "video"},
                                        {"bytesReceived", 50}, {"framesDecoded", 7}},
                            r("outbound-rtp", "kind", "audio", "bytesSent", 10),
                            r("outbound-rtp", "kind", "video", "bytesSent", 20),
                            r("candidate-pair", "kind", "video", "bytesSent", 999),
                            r("inbound-rtp", "kind", "", "bytesReceived", 999)}
            << QVariantMap{{"audioBytesReceived", 100}, {"videoBytesReceived", 300},
                           {"audioBytesSent", 10}, {"videoBytesSent", 20}, {"framesDecoded", 7}};
        // Values that are not whole numbers count as 0 instead of being rounded: "12.5" does not
        // become 12, nor 3.5 become 3 or 4.
        QTest::newRow("fractions and junk count 0")
            << QVariantList{r("inbound-rtp", "kind", "video", "bytesReceived", "12.5"),
                            r("inbound-rtp", "kind", "video", "framesDecoded", 3.5),
                            r("outbound-rtp", "kind", "audio", "bytesSent", "abc")}
            << QVariantMap{{"audioBytesReceived", 0}, {"videoBytesReceived", 0},
                           {"audioBytesSent", 0}, {"videoBytesSent", 0}, {"framesDecoded", 0}};
    }
    void statsMapping()
    {
        QFETCH(QVariantList, reports);
        QFETCH(QVariantMap, expected);
        Fixture f;
        // Before a call the map holds just the active flag, with no zero counters.
        QCOMPARE(run(f.engine.getMediaStats())->value->toMap(), QVariantMap({{"active", false}}));
        run(f.engine.startLocal(true));
        for (const QVariant &report : reports)
            f.peer()->stats.append(report.toMap());
        f.peer()->iceState = IceConnectionState::Connected;
        f.peer()->signaling = SignalingState::HaveLocalOffer;
        QVariantMap map = run(f.engine.getMediaStats())->value->toMap();
        // Each take removes a key that is not a counter. What remains must have the size of the
        // expected map, so an extra counter fails the test too.
        QCOMPARE(map.take("active").toBool(), true);
        QCOMPARE(map.take("iceConnectionState").toString(), "connected");
        QCOMPARE(map.take("signalingState").toString(), "have-local-offer");
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(map.value(it.key()).toLongLong(), it.value().toLongLong());
        QCOMPARE(map.size(), expected.size());

        // A failed reading gives zeros; a state outside the words is "unknown".
        f.peer()->failStats = "gone";
        // The reports are still set on the peer, yet the counters read 0 and the task returns a
        // map, so a failed reading does not disturb the call.
        f.peer()->iceState.reset();
        const QVariantMap failed = run(f.engine.getMediaStats())->value->toMap();
        QCOMPARE(failed.value("videoBytesReceived").toLongLong(), 0);
        QCOMPARE(failed.value("iceConnectionState").toString(), "unknown");
    }

    void switchCamera_data()
    {
        QTest::addColumn<QStringList>("cameras");
        QTest::addColumn<QString>("current"); // the camera the call opened with
        QTest::addColumn<bool>("switched");
        QTest::addColumn<QString>("next");
        // The next camera is the one after the current, wrapping at the end. An id that is no
        // longer listed leads to the first camera, while a call without a recorded id moves to the
        // second, as if it had opened with the first.
        QTest::newRow("one camera") << QStringList{"a"} << "a" << false << "a";
        QTest::newRow("to the next") << QStringList{"a", "b", "c"} << "a" << true << "b";
        QTest::newRow("wraps around") << QStringList{"a", "b"} << "b" << true << "a";
        QTest::newRow("current no longer listed") << QStringList{"a", "b"} << "gone" << true << "a";
        QTest::newRow("no recorded id") << QStringList{"a", "b", "c"} << "" << true << "b";
    }
    void switchCamera()
    {
        QFETCH(QStringList, cameras);
        QFETCH(QString, current);
        QFETCH(bool, switched);
        QFETCH(QString, next);
        Fixture f;
        // With a single camera in the list the call has to open that one. The row's full list is
        // put in place afterwards, as if devices had been plugged in or removed during the call.
        f.platform.cameras = {current};
        run(f.engine.startLocal(true));
        f.platform.cameras = cameras;
        if (current.isEmpty())
            QVERIFY(!f.engine.cameraId()); // a camera that reports no device id
        const TrackPtr old = f.engine.localStream()->videoTracks().first();
        QCOMPARE(*run(f.engine.switchCamera())->value, switched);
        const TrackPtr now = f.engine.localStream()->videoTracks().first();
        QCOMPARE(f.engine.localStream()->videoTracks().size(), 1);
        if (!switched) {
            QCOMPARE(now, old);
            return;
        }
        // A switch has to show everywhere at once: the new device and its id in the engine, the
        // old track stopped, and the new track in the sender of the existing connection.
        QCOMPARE(static_cast<FakeTrack *>(now.get())->deviceId(), next);
        QCOMPARE(f.engine.cameraId().value_or("-"), next);
        QVERIFY(static_cast<FakeTrack *>(old.get())->stopped());
        QCOMPARE(f.peer()->senders().last()->track(), now);
        // Just the camera is requested again. Asking for audio too would open the microphone a
        // second time during the call.
        QCOMPARE(f.platform.constraintsAsked.last().value("audio").toBool(), false);
    }

    void switchingKeepsTheCameraOffAndReleasesOnFailure()
    {
        Fixture f;
        f.platform.cameras = {"a", "b"};
        run(f.engine.startLocal(true));
        run(f.engine.setCameraEnabled(false));
        QVERIFY(*run(f.engine.switchCamera())->value);
        // The new camera sends nothing while the camera is off.
        QVERIFY(!f.engine.localStream()->videoTracks().first()->enabled());
        QCOMPARE(f.platform.liveTracks(), 2); // microphone and the new camera

        // The sender refuses the new camera: it is closed again, the old one stays.
        const TrackPtr kept = f.engine.localStream()->videoTracks().first();
        // The last sender carries the camera. Its refusal comes after the new device is open, so
        // the engine must close that device and keep the old track in the local stream.
        static_cast<fake::FakeSender *>(f.peer()->senders().last().get())->failReplace = true;
        QVERIFY(!*run(f.engine.switchCamera())->value);
        QCOMPARE(f.engine.localStream()->videoTracks(), QList<TrackPtr>{kept});
        QCOMPARE(f.platform.liveTracks(), 2);
        QVERIFY(static_cast<FakeTrack *>(f.platform.tracksMade.last().get())->stopped());

        // A camera that opens without a video track is closed again too.
        f.platform.cameraWithoutTrack = true;
        QVERIFY(!*run(f.engine.switchCamera())->value);
        // Still the microphone and the old camera: the failed attempt has left no further device
        // open.
        QCOMPARE(f.platform.liveTracks(), 2);
    }

    void togglesAndAudioOnly()
    {
        Fixture f;
        run(f.engine.startLocal(true));
        run(f.engine.setMicEnabled(false));
        QVERIFY(!f.engine.localStream()->audioTracks().first()->enabled());
        // The track is kept because the checks after the switch to audio need it, both for its
        // stopped state and for its place in the sender.
        const TrackPtr camera = f.engine.localStream()->videoTracks().first();
        run(f.engine.switchToAudioOnly());
        QVERIFY(!f.engine.videoMode() && f.engine.cameraOff());
        QVERIFY(!camera->enabled());
        QVERIFY(static_cast<FakeTrack *>(camera.get())->stopped());
        QCOMPARE(f.engine.localRenderer()->srcObject(), nullptr);
        QCOMPARE(f.peer()->senders().last()->track(), camera); // no renegotiation

        const auto restart = run(f.engine.restartIce());
        QCOMPARE(restart->value->value_or(""), "v=0 fake-offer");
        QCOMPARE(f.peer()->offerOptions.last().value("iceRestart").toBool(), true);
        // The new offer follows the current mode: after the switch to audio it no longer asks to
        // receive video.
        QCOMPARE(f.peer()->offerOptions.last().value("offerToReceiveVideo").toInt(), 0);
        f.peer()->failOffer = "x";
        // A failed restart gives an empty result instead of an error, and so does a restart after
        // the stop, when there is no connection.
        QVERIFY(!run(f.engine.restartIce())->value->has_value());
        run(f.engine.stopMedia());
        QVERIFY(!run(f.engine.restartIce())->value->has_value());
    }

    void stageLayout_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<bool>("cameraOff");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("expected"); // large, pip: source/video?/mirrored
        // A letter names the source, "+" or "-" tells whether its video shows, and "m" marks a
        // mirrored pane. "R+ L+m" is the remote video large and the mirrored local video in the
        // box.
        QTest::newRow("remote large, live") << false << false << true << "R+ L+m";
        QTest::newRow("remote not live yet") << false << false << false << "R- L+m";
        QTest::newRow("camera off: box dark") << false << true << true << "R+ L-m";
        // Swapping exchanges the places but not the rules: the local pane stays mirrored and goes
        // dark with the camera, the remote pane goes dark while it is not live.
        QTest::newRow("swapped") << true << false << true << "L+m R+";
        QTest::newRow("swapped, camera off, live") << true << true << true << "L-m R+";
        QTest::newRow("swapped, not live") << true << false << false << "L+m R-";
    }
    void stageLayout()
    {
        QFETCH(bool, swapped);
        QFETCH(bool, cameraOff);
        QFETCH(bool, live);
        QFETCH(QString, expected);
        StageInputs in{true, true, true, swapped, cameraOff, live};
        const auto layout = layoutVideoStage(in);
        QVERIFY(layout);
        const auto pane = [](const StagePane &p) {
            QString s = p.source == StagePane::Source::Local ? "L"
                : p.source == StagePane::Source::Remote      ? "R"
                                                             : "-";
            return s + (p.showVideo ? "+" : "-") + (p.mirrored ? "m" : "");
        };
        QCOMPARE(pane(layout->large) + " " + pane(layout->pip), expected);
        // Fitting belongs to the place and not to the source: the box is filled and the large pane
        // is not, swapped or unswapped.
        QVERIFY(!layout->large.cover && layout->pip.cover);

        QVERIFY(!layoutVideoStage({}));
        // An audio call keeps its renderers: the stage can be built, showing the note.
        const auto audio = layoutVideoStage({false, true, true, false, true, false});
        QVERIFY(audio && !audio->large.showVideo);
        // The offset counts from the right and top edges. In a stage 400 wide the box of 108 by
        // 152 starts at 400 - 16 - 108 = 276, and its top is at 20.
        QCOMPARE(pipBoxRect({400, 300}, {16, 20}), QRectF(276, 20, 108, 152));
    }

    void stageNote()
    {
        Fixture f;
        CallMedia media(f.engine);
        run(media.startLocal(true));
        media.setStageStatus("", std::optional<QString>("正在连接视频…"), false);
        // An empty initial is shown as "?", while the remembered status keeps it as given. That
        // text is note, initial and live flag joined by "|", with "null" for a missing note.
        QCOMPARE(f.engine.stageInitial(), "?");
        QCOMPARE(media.lastStageStatus().value_or(""), "正在连接视频…||false");
        // The same values again change nothing, even when the engine's note was changed.
        f.engine.setStageStatus("Z", std::nullopt, true);
        media.setStageStatus("", std::optional<QString>("正在连接视频…"), false);
        // The "Z" set directly on the engine survives, which proves that the wrapper compared with
        // its remembered status and did not call the engine again.
        QCOMPARE(f.engine.stageInitial(), "Z");
        media.setStageStatus("A", std::nullopt, true);
        QCOMPARE(media.lastStageStatus().value_or(""), "null|A|true");
        const auto stage = media.buildVideoStage();
        QVERIFY(stage && stage->largeRenderer == f.engine.remoteRenderer());

        media.toggleSwap();
        // Both values are moved away from their defaults first, so the checks show that the reset
        // restores the unswapped view and the offset of 16 by 16.
        media.setPipOffset({40, 50});
        media.resetPipState();
        QVERIFY(!media.swapped());
        QCOMPARE(media.pipOffset(), QPointF(16, 16));

        run(media.stop());
        // The remembered status goes with the call. If it stayed, a new call starting with the
        // same status would have it skipped as unchanged.
        QVERIFY(!media.lastStageStatus());
        QVERIFY(!media.buildVideoStage());
        QVERIFY(f.allReleased());
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output is included after it. Without
// that include the program would not link.
QTEST_MAIN(TestCallMedia)
#include "tst_call_media.moc"
