/*
 * Drives voice and video calls through SocialController, with scripted HTTP replies, a fake
 * realtime connector, a fake media platform and a clock the test moves by hand. A test sets what
 * the server would answer, starts an action with run() and moves time with advance(), which lets
 * the signal poll and the call's timers fire. It then checks the call state, the bodies posted to
 * the server and what the fake peer received. Replies must be set before the clock moves, because
 * a poll takes whatever is in place at that moment.
 */
#include "messages_fixture.h"
#include "realtime_fixture.h"

#include <webrtc/fake/fake_webrtc.h>

#include <QJsonDocument>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using webrtc::fake::FakePeer;
using webrtc::fake::FakePlatform;
using S = call::ConnectionState;

namespace {

// Builds a call as the server describes it to the signed-in user, alice. The direction decides two
// more fields: an outgoing call names alice as caller with peer_state "joined", an incoming one
// names bob with "invited".
QJsonObject callObject(bool isCaller, const QString &status = "ringing", const QString &media = "video",
                       const QString &id = "call-1")
{
    return QJsonObject{{"call_id", id},
                       {"status", status},
                       {"media", media},
                       {"is_caller", isCaller},
                       {"caller_public_id", isCaller ? "alice" : "bob"},
                       {"conversation_id", "c1"},
                       {"peer_state", isCaller ? "joined" : "invited"},
                       {"turn", QJsonObject{{"ice_servers", QJsonArray()}}}};
}

// One entry of the signal pull. The id matters: it moves the "after" cursor, and a repeated offer
// id must not be answered twice. The payload is SDP text for offers and answers, and JSON text for
// "ice".
QJsonObject signal(qint64 id, const QString &type, const QString &payload)
{
    return QJsonObject{{"id", id}, {"type", type}, {"payload", payload}};
}

// One signed-in controller with its own call engine over the fake media platform. The call
// routes answer for "call-1": the signal pull answers `signalsReply` whatever "after" says,
// so a test can repeat a signal; /calls/pending lists `pending`.
struct CallFixture : RealtimeFixture {
    // Declared before the engine, which holds a pointer to it: members are destroyed in reverse
    // order, so the platform outlives the engine.
    FakePlatform platform;
    CallEngine engine{&platform};
    RecordingLocalNotify notify;
    QJsonObject signalsReply{{"call_status", "ringing"}, {"signals", QJsonArray()}};
    // When set, this whole response, status code included, replaces signalsReply.
    std::optional<HttpResponse> signalsFailure;
    QJsonArray pending;

    CallFixture()
    {
        // The base fixture has already built a controller without this engine. It is dropped
        // first, and the connector and the signal spy are renewed with it, since both belonged to
        // the old one.
        social.reset();
        // The controller's dependencies take ownership through the unique_ptr below; this raw
        // pointer stays only so that tests can reach the connector.
        connector = new FakeRealtimeConnector;
        social = std::make_unique<SocialController>(
            *auth, &notify,
            SocialController::Dependencies{&clock, home.path() + "/drafts", temp.path(), &diagnostics,
                                           std::unique_ptr<RealtimeConnector>(connector), &engine});
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
        routes["GET /calls/call-1/signals"] = [this](const HttpRequest &) {
            return signalsFailure ? *signalsFailure : FakeTransport::json(200, signalsReply);
        };
        routes["GET /calls/pending"] = [this](const HttpRequest &) {
            return FakeTransport::json(200, {{"calls", pending}});
        };
        placeReply(true);
        reply("POST /calls/call-1/signal", 200, {{"ok", true}});
        // Emptying the list matches a server that has ended the call. Left in place, the call
        // would be reported as pending again by the list reload that follows a hang-up.
        routes["POST /calls/call-1/hangup"] = [this](const HttpRequest &) {
            pending = {};
            return FakeTransport::json(200, {{"ok", true}});
        };
        // A refusal empties the list. An acceptance rewrites its first entry as active and joined,
        // so later reloads see the answered call. The accepting path needs `pending` to hold a
        // call, as it reads the first element.
        routes["POST /calls/call-1/answer"] = [this](const HttpRequest &r) {
            if (!bodyOf(r).value("accept").toBool()) {
                pending = {};
                return FakeTransport::json(200, {{"status", "rejected"}});
            }
            QJsonObject listed = pending.first().toObject();
            listed.insert("status", "active");
            listed.insert("peer_state", "joined");
            pending = {listed};
            return FakeTransport::json(200, {{"status", "active"}});
        };
        reply("GET /calls/call-1/ice", 200, {{"turn", QJsonObject{{"ice_servers", QJsonArray()}}}});
        reply("GET /conversations/c1/messages", 200, {{"messages", QJsonArray()}, {"has_more", false}});
        // The signal pull's query is part of the key the base fixture builds; calls match
        // without it.
        transport->setHandler([this](const HttpRequest &r) -> std::optional<HttpResponse> {
            QString key = keyOf(r);
            if (key.startsWith("GET /calls/call-1/signals"))
                key = "GET /calls/call-1/signals";
            else if (key.startsWith("GET /conversations/c1/messages"))
                key = "GET /conversations/c1/messages";
            if (auto it = routes.find(key); it != routes.end())
                return (*it)(r);
            // A request with no route stays open until the test answers it through
            // transport->answer(). Tests of races remove a route to get this.
            return std::nullopt;
        });
    }

    // The controller goes before the engine it drives.
    ~CallFixture() { social.reset(); }

    const CallState &call() const { return *social->call(); }
    // The server creates the call and lists it as the caller's own.
    void placeReply(bool video)
    {
        // Replaces the route on each call, so the last placeReply() decides which media the
        // created call reports. It is also put in `pending`, so a list reload finds the same call.
        routes["POST /calls"] = [this, video](const HttpRequest &) {
            const QJsonObject created = callObject(true, "ringing", video ? "video" : "audio");
            pending = {created};
            return FakeTransport::json(200, created);
        };
    }
    std::shared_ptr<FakePeer> peer() const { return platform.lastPeer(); }

    // Turns the event loop until the fake platform's callbacks and what they resume have run.
    static void settle()
    {
        // Several passes, because a callback run in one pass can queue work for the next.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Runs a task to its end and aborts the program if it fails or takes over 5 s. The wait is in
    // real time and does not move the manual clock, so a task that waits for a timer on that clock
    // cannot be finished this way; use observe() with advance() for it.
    template <typename T>
    void run(QCoro::Task<T> task)
    {
        auto out = observe(std::move(task));
        if (!QTest::qWaitFor([&] { return out->done; }, 5000))
            qFatal("task did not finish");
        if (out->error)
            qFatal("task failed: %s", qPrintable(errorText(out->error)));
    }
    // Moves the clock in steps, letting the engine's queued callbacks run between them.
    void advance(qint64 ms)
    {
        // With 250 ms the steps are 100, 100 and 50. One big jump would not give callbacks the
        // chance to arm new timers that fall due within the same period. The do-while makes
        // advance(0) settle once too, which the "at once" recovery row relies on.
        qint64 done = 0;
        do {
            const qint64 step = std::min<qint64>(100, ms - done);
            clock.advance(step);
            settle();
            done += step;
        } while (done < ms);
    }

    // Bodies sent to one route of call-1, in order of sending. An empty type takes them all;
    // "offer", "answer", "ice" or "mode" narrows the signal route.
    QList<QJsonObject> posted(const QString &action, const QString &type = {}) const
    {
        QList<QJsonObject> out;
        for (const HttpRequest &r : requestsTo("/calls/call-1/" + action)) {
            const QJsonObject body = bodyOf(r);
            if (type.isEmpty() || body.value("type").toString() == type)
                out.append(body);
        }
        return out;
    }
    int signalPulls() const
    {
        int n = 0;
        // path() leaves out the query, so pulls count whatever their "after" value is; each
        // comparison adds 0 or 1.
        for (const HttpRequest &r : transport->requests())
            n += r.url.path().endsWith("/calls/call-1/signals");
        return n;
    }

    // An outgoing call, ringing at the peer.
    void placeCall(bool video = true)
    {
        // startCall() takes only the media kind, so the conversation must be opened first: "c1" in
        // the posted body comes from this thread, and so does the peer's name.
        social->thread()->begin("c1", "bob");
        placeReply(video);
        run(social->startCall(video));
        QVERIFY(call().held());
    }
    // The outgoing call after the peer's answer.
    void placeAnsweredCall(bool video = true)
    {
        placeCall(video);
        // 700 ms is enough for one signal poll. The reply stays in place afterwards, so later
        // polls deliver signal 1 again until the test sets another reply.
        signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(1, "answer", "v=0 peer-answer")}}};
        advance(700);
        QCOMPARE(call().activeCall()->value("status").toString(), "active");
    }
    // An incoming call answered here.
    void answerIncoming(bool video = true)
    {
        // The reload makes the listed call ring. The offer has to be in signalsReply before
        // answerCall(), because that task itself pulls the signals and posts the answer, with no
        // clock step in between.
        pending = {callObject(false, "ringing", video ? "video" : "audio")};
        reload();
        QVERIFY(call().hasIncomingRing());
        signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(1, "offer", "v=0 peer-offer")}}};
        run(social->answerCall(true));
        QCOMPARE(posted("signal", "answer").size(), 1);
    }
};

} // namespace

// Every test that needs a controller builds its own CallFixture, so no call, timer or posted
// request carries over from one test to another.
class TestSocialCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callerPlacesAndEndsACall()
    {
        CallFixture f;
        f.placeCall();
        QCOMPARE(f.bodyOf(f.requestsTo("/calls").first()),
                 (QJsonObject{{"conversation_id", "c1"}, {"media", "video"}}));
        QCOMPARE(f.posted("signal", "offer"), (QList<QJsonObject>{{{"type", "offer"}, {"sdp", "v=0 fake-offer"}}}));
        QCOMPARE(f.call().callStatusText(), "正在视频呼叫对方，等待接听…");
        QCOMPARE(f.call().activeCallPeerName(), "bob");

        // A local candidate goes out as an "ice" signal.
        f.peer()->events.iceCandidate({"candidate:1 1 udp 1 127.0.0.1 5000 typ host", QString("0"), 0});
        f.settle();
        const QList<QJsonObject> ice = f.posted("signal", "ice");
        QCOMPARE(ice.size(), 1);
        QVERIFY(ice.first().value("candidate").toString().contains("127.0.0.1 5000"));

        // The poll brings the answer.
        f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(4, "answer", "v=0 peer-answer")}}};
        f.advance(700);
        QCOMPARE(f.peer()->remoteDescriptions.last().sdp, "v=0 peer-answer");
        QCOMPARE(f.call().callStatusText(), "对方已接听，正在建立实时媒体…");
        // The pull that fetched signal 4 still asked for everything after 0. Only the next one,
        // 700 ms later, carries after=4, the id of the last signal handled.
        QVERIFY(f.requestsTo("/calls/call-1/signals").last().url.query().contains("after=0"));
        f.advance(700);
        QVERIFY(f.requestsTo("/calls/call-1/signals").last().url.query().contains("after=4"));

        // Media arrives: the clock starts and later reports do not restart it.
        QCOMPARE(f.call().formattedCallDuration(), "00:00");
        // The duration counts from here, not from the answer: 3,000 ms give "00:03". Completed is
        // a second report of a working connection, so another 1,000 ms make 4 seconds and not 1.
        f.social->handleCallConnectionState(S::Connected);
        QCOMPARE(f.call().callStatusText(), "通话中（实时媒体已建立）");
        f.advance(3000);
        QCOMPARE(f.call().formattedCallDuration(), "00:03");
        f.social->handleCallConnectionState(S::Completed);
        f.advance(1000);
        QCOMPARE(f.call().callSeconds(), 4);

        f.run(f.social->hangupCall());
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "ended"}}}));
        QVERIFY(!f.call().held());
        QCOMPARE(f.call().callStatusText(), "通话已结束");
        QCOMPARE(f.platform.liveTracks(), 0);
        QVERIFY(f.peer()->closed);
        // The count is taken after the hang-up, so a poll timer that survived it would raise the
        // number during the next 5 s.
        const int pulls = f.signalPulls();
        f.advance(5000); // no timer of the call is left
        QCOMPARE(f.signalPulls(), pulls);
        QCOMPARE(f.call().callSeconds(), 0);
    }

    void hangupReasons_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("shown");
        // The reason given locally is not always the one sent. "ended" becomes "cancel" while the
        // call still rings, and "ice_failed" is sent as "ended" but keeps its own text on screen;
        // "timeout" and "fail" go out unchanged.
        QTest::newRow("ringing, ended") << false << "ended" << "cancel" << "已取消呼叫";
        QTest::newRow("answered, ended") << true << "ended" << "ended" << "通话已结束";
        QTest::newRow("timeout") << false << "timeout" << "timeout" << "对方无人接听，已自动结束";
        QTest::newRow("ice_failed") << true << "ice_failed" << "ended"
                                    << "媒体连接中断，已停止占用麦克风与摄像头（跨公网需配置 TURN 中继）";
        QTest::newRow("fail") << true << "fail" << "fail" << "通话已结束";
    }
    void hangupReasons()
    {
        QFETCH(bool, answered);
        QFETCH(QString, reason);
        CallFixture f;
        if (answered)
            f.placeAnsweredCall();
        else
            f.placeCall();
        QFETCH(QString, sent);
        QFETCH(QString, shown);
        f.run(f.social->hangupCall(reason));
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", sent}}}));
        QCOMPARE(f.call().callStatusText(), shown);
        QVERIFY(!f.call().held());
        QCOMPARE(f.sent("GET /conversations"), 1); // the list reload after the hang-up
    }

    void startingACallCancelsTheHeldOne()
    {
        CallFixture f;
        f.placeCall();
        // Kept here because peer() returns the latest peer, which is a different one once the
        // second call starts.
        const auto firstPeer = f.peer();
        // The first call is still ringing, so it is hung up with "cancel" before the new one is
        // created. The route still replies with video media here; the status text follows the
        // requested kind, voice.
        f.run(f.social->startCall(false));
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "cancel"}}}));
        QVERIFY(firstPeer->closed);
        QVERIFY(f.call().held());
        QCOMPARE(f.call().callStatusText(), "正在语音呼叫对方，等待接听…");
    }

    void serverStatusEndsTheCall_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("shown"); // null: the call goes on
        QTest::newRow("rejected") << QJsonObject{{"call_status", "rejected"}} << 200 << "对方已拒绝通话";
        QTest::newRow("timeout") << QJsonObject{{"call_status", "timeout"}} << 200 << "对方无人接听";
        QTest::newRow("ended") << QJsonObject{{"call_status", "ended"}} << 200 << "通话已结束";
        QTest::newRow("404") << apiError("not_found") << 404 << "通话已结束";
        QTest::newRow("409") << apiError("call_ended") << 409 << "通话已结束";
        // A server error says nothing about the call, so it stays held and the next poll tries
        // again. 404 and 409, by contrast, end it. The null QString() marks this row; an empty ""
        // would not be null.
        QTest::newRow("500: next tick") << apiError("internal") << 500 << QString();
    }
    void serverStatusEndsTheCall()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(int, httpStatus);
        QFETCH(QString, shown);
        CallFixture f;
        f.placeCall();
        // Set after the call is placed, so the failure meets a ringing call and not its creation.
        f.signalsFailure = FakeTransport::json(httpStatus, reply);
        f.advance(700);
        QCOMPARE(f.call().held(), shown.isNull());
        if (!shown.isNull()) {
            QCOMPARE(f.call().callStatusText(), shown);
            QCOMPARE(f.platform.liveTracks(), 0);
        }
    }

    // The callee's side: one notification per call, an unanswered call reads no signals, each
    // offer id is answered once and a new one (a restart) again.
    void calleeAnswersEachOfferOnce()
    {
        CallFixture f;
        f.pending = {callObject(false)};
        f.reload();
        QVERIFY(f.call().hasIncomingRing());
        QCOMPARE(f.call().callStatusText(), "收到 bob 的视频来电");
        QCOMPARE(f.notify.shown.size(), 0); // in the foreground nothing is shown
        f.social->handleAppPaused();
        f.reload(); // the same call again: no reset, no second notification
        QCOMPARE(f.call().callStatusText(), "收到 bob 的视频来电");
        f.connectLive();
        // A realtime "call_signal" event and 3 s of clock time both pass without a pull, since the
        // call has not been answered here yet.
        f.socket()->deliver({{"type", "call_signal"}});
        f.advance(3000);
        QCOMPARE(f.signalPulls(), 0);

        f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(5, "offer", "v=0 peer-offer")}}};
        f.run(f.social->answerCall(true));
        QCOMPARE(f.posted("answer"), (QList<QJsonObject>{{{"accept", true}}}));
        QCOMPARE(f.peer()->remoteDescriptions.first().sdp, "v=0 peer-offer");
        QCOMPARE(f.posted("signal", "answer"), (QList<QJsonObject>{{{"type", "answer"}, {"sdp", "v=0 fake-answer"}}}));
        QCOMPARE(f.call().callStatusText(), "已发送应答，正在连接实时媒体…");
        QCOMPARE(f.call().activeCall()->value("peer_state").toString(), "joined");
        // signalsReply still holds offer 5 and the route ignores "after", so the same offer really
        // arrives twice; the count of answers must stay at 1.
        f.advance(700); // the same offer id once more
        QCOMPARE(f.posted("signal", "answer").size(), 1);
        // Id 9 is a new offer, as after an ICE restart, and needs a second answer even though the
        // call is already up.
        f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(9, "offer", "v=0 restart")}}};
        f.advance(700);
        QCOMPARE(f.posted("signal", "answer").size(), 2);
    }

    void incomingCallIsNotifiedOncePerCallId()
    {
        CallFixture f;
        // Paused before the call arrives: in the foreground a ring shows no notification, so the
        // counts below would stay at 0.
        f.social->handleAppPaused();
        f.pending = {callObject(false)};
        f.reload();
        f.reload();
        QCOMPARE(f.notify.shown.size(), 1);
        // The caller cancels; a later call rings again.
        f.pending = {};
        // An incoming call that is gone from the pending list is dropped by the reload.
        f.reload();
        QVERIFY(!f.call().held());
        // A new id makes this a new ring. With "call-1" the notification would count as already
        // shown.
        f.pending = {callObject(false, "ringing", "audio", "call-2")};
        f.reload();
        QCOMPARE(f.notify.shown.size(), 2);
        QCOMPARE(f.call().callStatusText(), "收到 bob 的语音来电");
    }

    void rejectingAnIncomingCall()
    {
        CallFixture f;
        f.pending = {callObject(false)};
        f.reload();
        f.run(f.social->answerCall(false));
        QCOMPARE(f.posted("answer"), (QList<QJsonObject>{{{"accept", false}}}));
        QVERIFY(!f.call().held());
        QCOMPARE(f.call().callStatusText(), "已拒绝来电");
        // The rejection clears the ring's notification under its fixed id.
        QVERIFY(f.notify.cancelled.contains("incoming-call"));
    }

    void ringTimesOut_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::newRow("caller") << true;
        QTest::newRow("callee") << false;
    }
    void ringTimesOut()
    {
        QFETCH(bool, caller);
        CallFixture f;
        if (caller) {
            f.placeCall();
        } else {
            f.pending = {callObject(false)};
            f.reload();
        }
        // 44,900 ms and then 100 ms bring the ring to exactly 45 s. The limit holds for both
        // sides, and both post "timeout".
        f.advance(44'900);
        QVERIFY(f.call().held());
        f.advance(100);
        QVERIFY(!f.call().held());
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "timeout"}}}));
        QCOMPARE(f.call().callStatusText(), "对方无人接听，已自动结束");
    }

    // A list reload whose reply was read before the call existed must not end it.
    void listReloadRacingACallLeavesItHeld()
    {
        CallFixture f;
        // Without its route the pending-calls request of this reload stays open while the call is
        // placed below.
        f.routes.remove("GET /calls/pending");
        auto reload = observe(f.social->refreshLists());
        f.settle();
        f.placeCall();
        f.routes["GET /calls/pending"] = [](const HttpRequest &) { return FakeTransport::json(200, {{"calls", QJsonArray()}}); };
        // The held request now gets an empty list, although the call exists by this time. Taking
        // that list at its word would drop the call that has just been placed.
        f.transport->answer(0, FakeTransport::json(200, {{"calls", QJsonArray()}}));
        QTRY_VERIFY(reload->done);
        QVERIFY(f.call().held());
        QCOMPARE(f.call().callStatusText(), "正在视频呼叫对方，等待接听…");
        QVERIFY(f.posted("hangup").isEmpty());
    }

    // Hung up while the server was creating the call: the call is cancelled, not carried on.
    void hangupDuringCreationCancelsTheNewCall()
    {
        CallFixture f;
        f.social->thread()->begin("c1", "bob");
        // Holds the creation reply back, so the hang-up comes when no call id is known and there
        // is nothing to post yet.
        f.hold("POST /calls");
        auto start = observe(f.social->startCall(true));
        f.settle();
        f.run(f.social->hangupCall());
        // The id arrives only now. The start must notice the earlier hang-up: it sends no offer,
        // posts "cancel" for the new id and leaves no media track open.
        f.transport->answer(0, FakeTransport::json(200, callObject(true)));
        QTRY_VERIFY(start->done);
        QVERIFY(!f.call().held());
        QCOMPARE(f.call().callStatusText(), "通话已结束");
        QVERIFY(f.posted("signal").isEmpty());
        QTRY_COMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "cancel"}}}));
        QCOMPARE(f.platform.liveTracks(), 0);
    }

    void engineHooksAfterTheEndAreIgnored()
    {
        CallFixture f;
        f.placeAnsweredCall();
        // Copies of the hooks, because the controller clears the engine's own when the call ends.
        // They stand for callbacks that were already on their way.
        auto hooks = std::make_tuple(f.engine.onLocalIce, f.engine.onRemoteMedia, f.engine.onConnectionState);
        f.run(f.social->hangupCall());
        QCOMPARE(f.posted("hangup").size(), 1);
        // Hooks the engine still held while it closed: no second hang-up, no media marked.
        std::get<2>(hooks)(S::Closed);
        std::get<2>(hooks)(S::Connected);
        std::get<1>(hooks)(call::MediaKind::Video);
        std::get<0>(hooks)("{\"candidate\":\"late\"}");
        f.settle();
        QCOMPARE(f.posted("hangup").size(), 1);
        QVERIFY(f.posted("signal", "ice").isEmpty());
        QVERIFY(!f.call().remoteMediaConnected());
        QCOMPARE(f.call().callStatusText(), "通话已结束");
        QVERIFY(!f.engine.onConnectionState); // detached before the teardown
    }

    void sdpFailureEndsTheCall_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::newRow("answer refused") << true;
        QTest::newRow("offer refused") << false;
    }
    void sdpFailureEndsTheCall()
    {
        QFETCH(bool, caller);
        CallFixture f;
        // Set before a peer exists, as the script runs on peers when the platform creates them. It
        // makes the remote description fail: for the caller that is the peer's answer, for the
        // callee the peer's offer.
        f.platform.scriptPeer = [](FakePeer &peer) { peer.failRemote = "bad sdp"; };
        if (caller) {
            f.placeCall();
            f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(1, "answer", "garbage")}}};
            f.advance(700);
        } else {
            f.pending = {callObject(false)};
            f.reload();
            f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(1, "offer", "garbage")}}};
            f.run(f.social->answerCall(true));
            f.settle();
        }
        QVERIFY(!f.call().held());
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "fail"}}}));
        QVERIFY(f.call().callStatusText().startsWith("通话失败："));
        QVERIFY(f.call().callStatusText().contains("bad sdp"));
        QVERIFY(f.social->errorText().contains("bad sdp"));
        QCOMPARE(f.platform.liveTracks(), 0);
    }

    void startFailureHangsUpWithFail()
    {
        CallFixture f;
        // Both devices are refused, so no local media can be opened. The call has its id from the
        // server by then, which is why a "fail" hang-up is posted.
        f.platform.denyCamera = true;
        f.platform.denyMicrophone = true;
        f.social->thread()->begin("c1", "bob");
        f.run(f.social->startCall(true));
        QVERIFY(!f.call().held());
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "fail"}}}));
        QVERIFY(f.call().callStatusText().startsWith("呼叫失败："));
        // The shown text gives the failure without the "Bad state" wording of the underlying
        // error.
        QVERIFY(!f.call().callStatusText().contains("Bad state"));
        QVERIFY(!f.social->errorText().isEmpty());
    }

    // The realtime events: an answer ends the ring; an end for the held call ends it with its
    // reason, one for another call or with no call held changes nothing.
    void realtimeCallEvents()
    {
        CallFixture f;
        f.connectLive();
        f.placeCall();
        // Only the realtime event reports the answer here; signalsReply still says "ringing". The
        // call must stay active through the 45 s below in spite of those poll replies.
        f.socket()->deliver({{"type", "call_accepted"}, {"call_id", "call-1"}});
        f.settle();
        QCOMPARE(f.call().activeCall()->value("status").toString(), "active");
        QCOMPARE(f.call().callStatusText(), "对方已接听，正在建立实时媒体…");
        f.advance(45'000);
        QVERIFY(f.call().held()); // no ring time-out once answered

        // Another call's id: the held call must not be touched.
        f.socket()->deliver({{"type", "call_ended"}, {"call_id", "call-9"}, {"reason", "cancel"}});
        f.settle();
        QVERIFY(f.call().held());
        f.pending = {}; // the peer ended it on the server
        f.socket()->deliver({{"type", "call_ended"}, {"call_id", "call-1"}, {"reason", "cancel"}});
        QTRY_VERIFY(!f.call().held());
        QCOMPARE(f.call().callStatusText(), "对方已取消呼叫");
        f.socket()->deliver({{"type", "call_rejected"}, {"call_id", "call-1"}});
        f.settle();
        QCOMPARE(f.call().callStatusText(), "对方已取消呼叫"); // an echo keeps the shown end
    }

    void receivedControls()
    {
        CallFixture f;
        f.placeAnsweredCall();
        // Camera state travels as an "ice" signal whose JSON has "tavro_cam" in place of a
        // candidate. It has to be taken out before the peer sees it: of the two signals here, just
        // the real candidate reaches the peer.
        f.signalsReply = {{"call_status", "active"},
                          {"signals", QJsonArray{signal(2, "ice", "{\"tavro_cam\":\"off\"}"),
                                                 signal(3, "ice", "{\"candidate\":\"candidate:7\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}")}}};
        f.advance(700);
        QVERIFY(f.call().remoteCameraOff());
        QCOMPARE(f.peer()->candidates.size(), 1);
        QCOMPARE(f.peer()->candidates.first().candidate, "candidate:7");
        f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(4, "ice", "{\"tavro_cam\":\"on\"}")}}};
        f.advance(700);
        QVERIFY(!f.call().remoteCameraOff());
        // The peer's switch to voice also applies on this side: the call stops being a video call
        // and the local camera goes off.
        f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(5, "mode", "audio")}}};
        f.advance(700);
        QVERIFY(!f.call().videoCall());
        QVERIFY(f.call().cameraOff());
        QCOMPARE(f.call().callStatusText(), "已切换为语音通话");
    }

    // Connection reports on a held call: when a restart goes out and when the call ends.
    void iceRecovery_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<bool>("ended");
        // The caller restarts 3 s after a disconnect, or at once after a failure and again 6 s
        // later. The call ends 10 s after the report, so a failure gives two restarts, at 0 s and
        // 6 s, before the end. The callee sends none, since offers come from the caller, but has
        // the same 10 s limit.
        QTest::newRow("disconnected: not before 3 s") << true << int(S::Disconnected) << 2900 << 0 << false;
        QTest::newRow("disconnected: after 3 s") << true << int(S::Disconnected) << 3000 << 1 << false;
        QTest::newRow("failed: at once") << true << int(S::Failed) << 0 << 1 << false;
        QTest::newRow("failed: again 6 s later") << true << int(S::Failed) << 6200 << 2 << false;
        QTest::newRow("failed: ended after 10 s") << true << int(S::Failed) << 10'000 << 2 << true;
        QTest::newRow("callee never restarts") << false << int(S::Failed) << 9900 << 0 << false;
        QTest::newRow("callee: ended after 10 s") << false << int(S::Disconnected) << 10'000 << 0 << true;
    }
    void iceRecovery()
    {
        QFETCH(bool, caller);
        QFETCH(int, state);
        QFETCH(int, waitMs);
        QFETCH(int, restarts);
        QFETCH(bool, ended);
        CallFixture f;
        if (caller)
            f.placeAnsweredCall();
        else
            f.answerIncoming();
        f.social->handleCallConnectionState(S::Connected);
        // The caller has already sent its first offer by now and the callee none; the difference
        // counts just the restarts.
        const int offersBefore = f.posted("signal", "offer").size();
        f.social->handleCallConnectionState(S(state));
        QCOMPARE(f.call().callQualityText(), "网络不稳定，正在重新连接…");
        QCOMPARE(f.call().callStatusText(), "通话网络波动，正在尝试恢复…");
        f.advance(waitMs);
        QCOMPARE(f.posted("signal", "offer").size() - offersBefore, restarts);
        QCOMPARE(f.call().held(), !ended);
        if (ended) {
            // The recovery limit uses the "ice_failed" ending, which the server receives as
            // "ended".
            QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "ended"}}}));
            QCOMPARE(f.call().callStatusText(), "媒体连接中断，已停止占用麦克风与摄像头（跨公网需配置 TURN 中继）");
        }
    }

    void threeRestartsAtMost()
    {
        CallFixture f;
        f.placeAnsweredCall();
        const int offersBefore = f.posted("signal", "offer").size();
        // The reports come at 0, 7, 14 and 21 s. Each moves the 10 s deadline before it is
        // reached, so the call is still held at 28 s, while the restarts stop at three. The last
        // deadline is 21 + 10 = 31 s, reached by the 3,000 ms after the loop.
        for (int i = 0; i < 4; ++i) {
            f.social->handleCallConnectionState(S::Failed); // each report moves the deadline
            f.advance(7000);
        }
        QCOMPARE(f.posted("signal", "offer").size() - offersBefore, 3);
        QVERIFY(f.call().held());
        f.advance(3000);
        QVERIFY(!f.call().held());
    }

    void reconnectingCancelsRecovery()
    {
        CallFixture f;
        f.placeAnsweredCall();
        const int offersBefore = f.posted("signal", "offer").size();
        f.social->handleCallConnectionState(S::Disconnected);
        // One second is inside the 3 s wait before a restart, so the recovery is still pending
        // when the connection returns. The 20 s that follow go past both the restart and the 10 s
        // limit, and neither may fire.
        f.advance(1000);
        f.social->handleCallConnectionState(S::Completed);
        QVERIFY(f.call().callQualityText().isNull());
        f.advance(20'000);
        QVERIFY(f.call().held());
        QCOMPARE(f.posted("signal", "offer").size(), offersBefore);
        QCOMPARE(f.call().callStatusText(), "通话中（实时媒体已建立）");
    }

    void closedEndsTheCall()
    {
        CallFixture f;
        f.placeAnsweredCall();
        // Raised on the fake peer and not on the controller, so the report passes through the
        // engine's own hook first.
        f.peer()->events.connectionState(webrtc::PeerConnectionState::Closed);
        QTRY_VERIFY(!f.call().held());
        QCOMPARE(f.posted("hangup"), (QList<QJsonObject>{{{"reason", "ended"}}}));
    }

    // One statistics map per row, in order: frames decoded and whether the note shows after it.
    void stallNote_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<bool>("cameraOff");
        QTest::addColumn<bool>("note");
        // The step from 0 to 10 is progress; the tens after it are the still ticks. Three of them
        // show nothing, the fourth brings the note, and a count of 11 removes it. A camera the
        // peer turned off or a video that never started is not a stall.
        QTest::newRow("three still ticks") << QList<int>{0, 10, 10, 10, 10} << false << false;
        QTest::newRow("four still ticks") << QList<int>{0, 10, 10, 10, 10, 10} << false << true;
        QTest::newRow("progress clears it") << QList<int>{0, 10, 10, 10, 10, 10, 11} << false << false;
        QTest::newRow("camera off") << QList<int>{0, 10, 10, 10, 10, 10} << true << false;
        QTest::newRow("never flowed") << QList<int>{0, 0, 0, 0, 0, 0} << false << false;
    }
    void stallNote()
    {
        QFETCH(QList<int>, frames);
        QFETCH(bool, cameraOff);
        QFETCH(bool, note);
        CallFixture f;
        f.placeAnsweredCall();
        f.social->handleCallConnectionState(S::Connected);
        if (cameraOff) {
            // The peer's camera-off control comes through the normal poll, before the statistics
            // are fed in.
            f.signalsReply = {{"call_status", "active"}, {"signals", QJsonArray{signal(2, "ice", "{\"tavro_cam\":\"off\"}")}}};
            f.advance(700);
        }
        // Fed straight in without moving the clock, so no timed reading comes between the rows'
        // values.
        for (int count : frames)
            f.social->debugIngestCallStats({{"framesDecoded", count}, {"videoBytesReceived", 0}});
        QCOMPARE(f.call().callQualityText(), note ? QStringLiteral("对方网络不稳定，画面可能卡顿") : QString());
        QCOMPARE(f.call().remoteVideoFlowing(), frames.last() > 0);
    }

    void voiceCallReadsNoStatistics()
    {
        CallFixture f;
        f.placeAnsweredCall(false);
        f.social->handleCallConnectionState(S::Connected);
        // Three seconds of a connected voice call pass without a statistics request to the peer.
        f.advance(3000);
        QCOMPARE(f.peer()->stats.size(), 0);
        QVERIFY(!f.call().remoteVideoFlowing());
    }

    void controls()
    {
        CallFixture f;
        f.placeAnsweredCall();
        f.run(f.social->toggleCallMute());
        QVERIFY(f.call().micMuted());
        QCOMPARE(f.call().callStatusText(), "麦克风已静音");
        f.run(f.social->toggleCallMute());
        QCOMPARE(f.call().callStatusText(), "麦克风已开启");

        f.run(f.social->toggleCallCamera());
        QVERIFY(f.call().cameraOff());
        QCOMPARE(f.call().callStatusText(), "摄像头已关闭");
        // The same JSON that receivedControls feeds in from the other side, sent as the candidate
        // of an "ice" signal.
        QCOMPARE(f.posted("signal", "ice").last(), (QJsonObject{{"type", "ice"}, {"candidate", "{\"tavro_cam\":\"off\"}"}}));
        f.run(f.social->toggleCallCamera());
        QCOMPARE(f.posted("signal", "ice").last().value("candidate").toString(), "{\"tavro_cam\":\"on\"}");

        f.run(f.social->switchCallCamera()); // one camera only
        QCOMPARE(f.call().callStatusText(), "当前设备不支持切换前后摄像头");
        // The output cannot be switched here: the speaker flag reads on, and the status text says
        // that the switch is not supported.
        f.run(f.social->toggleCallSpeaker());
        QVERIFY(f.call().speakerOn());
        QCOMPARE(f.call().callStatusText(), "当前浏览器不支持切换听筒/扬声器，请使用系统音频输出控制");

        f.social->minimizeCall();
        QVERIFY(f.call().callMinimized());
        f.social->restoreCallFullscreen();
        QVERIFY(!f.call().callMinimized());
        f.social->toggleSwapCallVideo();
        QVERIFY(f.social->callVideoSwapped());

        f.run(f.social->switchCallToAudio());
        // The peer is told with a "mode" signal, so that it can leave video too.
        QCOMPARE(f.posted("signal", "mode"), (QList<QJsonObject>{{{"type", "mode"}, {"payload", "audio"}}}));
        QVERIFY(!f.call().videoCall());
        QCOMPARE(f.call().callStatusText(), "已切换为语音通话");
        // An unchanged status text shows that nothing was tried; a real attempt would have
        // replaced it, as it did above.
        f.run(f.social->switchCallCamera()); // a voice call has no camera to switch
        QCOMPARE(f.call().callStatusText(), "已切换为语音通话");

        f.run(f.social->hangupCall());
        // Hanging up puts the controls back to their starting values, so the next call does not
        // begin muted, without camera or with swapped pictures.
        QVERIFY(!f.call().micMuted() && !f.call().cameraOff() && f.call().speakerOn());
        QVERIFY(!f.social->callVideoSwapped());
        f.run(f.social->toggleCallMute()); // no call: nothing
        QVERIFY(!f.call().micMuted());
    }

    void pipOffset_data()
    {
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("expected");
        // The offset is kept between 8 and an upper bound that depends on the area, with 600 as
        // the most for x and 900 for y. In an area 100 wide the upper bound falls to the minimum,
        // so x 50 becomes 8; in one 2000 wide, x 1500 becomes 600.
        QTest::newRow("narrow area keeps x at 8") << QPointF(50, 50) << QSizeF(100, 600) << QPointF(8, 50);
        QTest::newRow("wide area caps x at 600") << QPointF(1500, 50) << QSizeF(2000, 600) << QPointF(600, 50);
        QTest::newRow("tall area caps y at 900") << QPointF(20, 1500) << QSizeF(600, 2000) << QPointF(20, 900);
        QTest::newRow("inside stays") << QPointF(40, 60) << QSizeF(600, 800) << QPointF(40, 60);
        QTest::newRow("negative goes to 8") << QPointF(-5, -5) << QSizeF(600, 800) << QPointF(8, 8);
    }
    void pipOffset()
    {
        QFETCH(QPointF, offset);
        QFETCH(QSizeF, area);
        QFETCH(QPointF, expected);
        QCOMPARE(clampPipOffset(offset, area), expected);
    }

    void callClockText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "00:00";
        QTest::newRow("negative") << -4 << "00:00";
        QTest::newRow("one minute") << 61 << "01:01";
        // Minutes are not split into hours: 3725 is 62 × 60 + 5, shown as "62:05". They are padded
        // to two digits but may grow to three, as 6000 gives "100:00". Negative values show as
        // zero.
        QTest::newRow("past an hour") << 3725 << "62:05";
        QTest::newRow("past 99 minutes") << 6000 << "100:00";
    }
    void callClockText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        CallState state;
        state.setCallSeconds(seconds);
        QCOMPARE(state.formattedCallDuration(), text);
    }

    void stageInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin") << "bob" << "B";
        QTest::newRow("trimmed") << "  émile" << "É";
        QTest::newRow("han") << "王小明" << "王";
        // This first letter takes two UTF-16 units, so the initial must be cut by code point and
        // not by QChar. It is then raised to upper case, U+10428 to U+10400.
        QTest::newRow("outside the basic plane") << QString::fromUcs4(U"\U00010428bc") << QString::fromUcs4(U"\U00010400");
        // A name that is blank after trimming gives "?".
        QTest::newRow("empty") << "  " << "?";
    }
    void stageInitials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(stageInitial(name), initial);
    }

    void stageNoteFollowsTheCall()
    {
        CallFixture f;
        f.placeCall();
        // The engine's stage text is read after a sync each time: ringing shows the call status, a
        // connection without frames shows the waiting text, and decoded frames remove the text
        // altogether.
        f.social->syncCallStageLayout();
        QCOMPARE(f.engine.stageText(), std::optional<QString>("正在视频呼叫对方，等待接听…"));
        QCOMPARE(f.engine.stageInitial(), "B");
        f.social->handleCallConnectionState(S::Connected);
        f.social->syncCallStageLayout();
        QCOMPARE(f.engine.stageText(), std::optional<QString>("正在等待对方画面…"));
        f.social->debugIngestCallStats({{"framesDecoded", 3}, {"videoBytesReceived", 900}});
        f.social->syncCallStageLayout();
        QCOMPARE(f.engine.stageText(), std::nullopt);
        QVERIFY(f.engine.remoteVideoLive());
    }

    void callTapWithNoCallLeftSaysSo()
    {
        CallFixture f;
        // Nothing is pending, so the tap finds no call and says so.
        f.run(f.social->openFromNotification(NotifyTap("call", "incoming-call", "e1")));
        QCOMPARE(f.social->errorText(), "来电已结束或已在其他设备处理。");
        f.pending = {callObject(false)};
        f.social->setErrorText(QString());
        // No reload is made after `pending` changes, so the tap itself has to fetch the list and
        // bring up the ring. The error text was cleared first, so a null value here shows that
        // this tap set none.
        f.run(f.social->openFromNotification(NotifyTap("call", "incoming-call", "e2")));
        QVERIFY(f.social->errorText().isNull());
        QVERIFY(f.call().hasIncomingRing());
    }

    void disposingEndsTheCallsWork()
    {
        CallFixture f;
        f.placeAnsweredCall();
        f.social->handleCallConnectionState(S::Connected);
        // Disposing has to stop the call's media and timers without a hang-up by the user. The 15
        // s below are longer than the poll interval and the 10 s recovery limit, so a timer left
        // running would show as another pull.
        f.social->dispose();
        f.settle();
        QCOMPARE(f.platform.liveTracks(), 0);
        const int pulls = f.signalPulls();
        f.advance(15'000);
        QCOMPARE(f.signalPulls(), pulls);
    }
private:
    QTemporaryDir _home;
};

// These tests use no window, so the main function creates a QCoreApplication, which also supplies
// the event loop that settle() turns.
QTEST_GUILESS_MAIN(TestSocialCalls)
#include "tst_social_calls.moc"
