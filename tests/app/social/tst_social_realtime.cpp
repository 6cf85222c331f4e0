#include "realtime_fixture.h"
#include "social/app_lifecycle.h"

#include <fenra/app_context.h>

#include <QTest>

Q_DECLARE_METATYPE(tavro::ForegroundStep)
Q_DECLARE_METATYPE(fenra::AppLifecycleState)
Q_DECLARE_METATYPE(tavro::MessageDelivery)

using namespace tavro;
using namespace tavro::test;

// The sync loop and the socket session, driven by a manual clock and fake sockets.
class TestSocialRealtime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- sync ---

    // Full pages (200 events) are followed at once; a short page or the 25th page ends a run.
    void paging_data()
    {
        QTest::addColumn<QList<int>>("pageSizes");
        QTest::addColumn<int>("requests");
        QTest::newRow("one short page") << QList<int>{199} << 1;
        QTest::newRow("full then short") << QList<int>{200, 199} << 2;
        QTest::newRow("full then empty") << QList<int>{200, 200, 0} << 3;
        QTest::newRow("26 full pages") << QList<int>(26, 200) << 25;
    }
    void paging()
    {
        QFETCH(QList<int>, pageSizes);
        RealtimeFixture f;
        qint64 after = 0;
        for (int size : pageSizes) {
            f.replySync(after, eventRun(after + 1, size));
            after += size;
        }
        auto done = observe(f.probe().syncOnce());
        QVERIFY(done->done);
        QTEST(f.syncRequests(), "requests");
        qint64 cursor = 0;
        for (int i = 0; i < f.syncRequests(); ++i)
            cursor += pageSizes[i];
        QCOMPARE(f.social->syncCursor(), cursor);
    }

    // The cursor is the largest numeric id seen; other items move nothing.
    void cursorTakesLargestId()
    {
        RealtimeFixture f;
        f.replySync(0, {syncEvent(5, "read"), syncEvent(9, "read"), syncEvent(7, "read"), 12, QJsonObject{{"type", "read"}},
                        QJsonObject{{"id", "40"}, {"type", "read"}}, syncEvent(-3, "read")});
        f.replySync(9, {QJsonObject{{"id", 11.8}, {"type", "read"}}});
        observe(f.probe().syncOnce());
        QCOMPARE(f.social->syncCursor(), 9);
        observe(f.probe().syncOnce());
        QCOMPARE(f.social->syncCursor(), 11);
        QCOMPARE(f.sent("GET /sync?after=9"), 1);
    }

    // Asking while a sync runs causes one more run, at most three runs in all.
    void rerunsWhileRunning()
    {
        RealtimeFixture f;
        f.hold("GET /sync?after=0");
        QList<std::shared_ptr<Outcome<void>>> callers{observe(f.probe().syncOnce())};
        for (int i = 0; i < 3; ++i)
            callers << observe(f.probe().syncOnce());
        QCOMPARE(f.syncRequests(), 1);
        f.transport->answer(0, FakeTransport::json(200, {{"events", QJsonArray()}}));
        QCOMPARE(f.syncRequests(), 2); // exactly one more run for the three callers
        callers << observe(f.probe().syncOnce());
        f.transport->answer(0, FakeTransport::json(200, {{"events", QJsonArray()}}));
        QCOMPARE(f.syncRequests(), 3);
        callers << observe(f.probe().syncOnce());
        f.transport->answer(0, FakeTransport::json(200, {{"events", QJsonArray()}}));
        QCOMPARE(f.syncRequests(), 3); // no fourth run
        for (const auto &caller : callers)
            QVERIFY(caller->done && !caller->error);
    }

    // What one page makes the controller reload, by event type.
    void pageDispatch_data()
    {
        QTest::addColumn<QJsonArray>("events");
        QTest::addColumn<int>("listReloads");
        QTest::addColumn<int>("profileChecks");
        QTest::addColumn<int>("retentionChecks");
        QTest::newRow("only call signals") << QJsonArray{syncEvent(1, "call_signal"), syncEvent(2, "call_accepted")} << 0 << 0 << 0;
        QTest::newRow("call ended") << QJsonArray{syncEvent(1, "call_ended"), syncEvent(2, "call_rejected")} << 1 << 0 << 0;
        QTest::newRow("profile updated twice") << QJsonArray{syncEvent(1, "profile_updated"), syncEvent(2, "profile_updated")} << 1 << 2 << 0;
        QTest::newRow("chat purged") << QJsonArray{syncEvent(1, "chat_purged")} << 1 << 0 << 1;
        QTest::newRow("unknown and empty types") << QJsonArray{syncEvent(1, "friend_added"), QJsonObject{{"id", 2}}} << 1 << 0 << 0;
        QTest::newRow("held message") << QJsonArray{syncEvent(1, "message_created", {{"message_id", "m-held"}})} << 0 << 0 << 0;
        QTest::newRow("preferences changed") << QJsonArray{syncEvent(1, "conversation_preferences_changed")} << 2 << 0 << 0;
        QTest::newRow("nothing") << QJsonArray{} << 0 << 0 << 0;
    }
    void pageDispatch()
    {
        QFETCH(QJsonArray, events);
        RealtimeFixture f;
        f.reload(); // retention checked once
        f.probe().knownMessageIds().insert("m-held");
        const int listsBefore = f.sent("GET /friends");
        const int profileBefore = f.sent("GET /auth/profile");
        const int retentionBefore = f.sent("GET /chat/retention");
        f.replySync(0, events);
        auto done = observe(f.probe().syncOnce());
        QVERIFY(done->done);
        QTEST(f.sent("GET /friends") - listsBefore, "listReloads");
        QTEST(f.sent("GET /auth/profile") - profileBefore, "profileChecks");
        QTEST(f.sent("GET /chat/retention") - retentionBefore, "retentionChecks");
        QVERIFY(!f.social->preferencesStale()); // a successful reload clears it
    }

    // New messages, from a page or a frame: one notification check each, and one reload of
    // the lists and of the open conversation whatever their number; held ones do nothing.
    void newMessages_data()
    {
        QTest::addColumn<bool>("fromSocket");
        QTest::addColumn<QStringList>("messageIds");
        QTest::addColumn<int>("reloads");
        QTest::newRow("page, two new and one held") << false << QStringList{"m-new1", "m-held", "m-new2"} << 1;
        QTest::newRow("page, only held") << false << QStringList{"m-held"} << 0;
        QTest::newRow("frame, new") << true << QStringList{"m-new1"} << 1;
        QTest::newRow("frame, held") << true << QStringList{"m-held"} << 0;
    }
    void newMessages()
    {
        QFETCH(bool, fromSocket);
        QFETCH(QStringList, messageIds);
        RealtimeFixture f;
        f.reply("GET /conversations/c1/messages?limit=30", 200, {{"messages", QJsonArray()}});
        f.probe().openConversationId() = "c1";
        f.probe().knownMessageIds().insert("m-held");
        if (fromSocket)
            f.connectLive();
        const int listsBefore = f.sent("GET /friends");

        QJsonArray events;
        for (const QString &id : messageIds)
            events.append(syncEvent(events.size() + 1, "message_created", {{"conversation_id", "c1"}, {"message_id", id}}));
        if (fromSocket) {
            f.socket()->deliver(events.first().toObject());
        } else {
            f.replySync(0, events);
            QVERIFY(observe(f.probe().syncOnce())->done);
        }
        QTEST(f.sent("GET /friends") - listsBefore, "reloads");
        QTEST(f.sent("GET /conversations/c1/messages?limit=30"), "reloads");
        QSet<QString> notified(messageIds.begin(), messageIds.end());
        notified.remove("m-held");
        QCOMPARE(f.social->notifiedMessageIds(), notified);
    }

    // After a page, the queued failed copies of the open conversation are posted again.
    void resendAfterPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("queuedAgain");
        QTest::addColumn<MessageDelivery>("delivery");
        QTest::newRow("accepted") << 200 << false << MessageDelivery::sent;
        QTest::newRow("server error") << 503 << true << MessageDelivery::failed;
        QTest::newRow("refused") << 400 << false << MessageDelivery::failed;
    }
    void resendAfterPage()
    {
        QFETCH(int, status);
        QFETCH(MessageDelivery, delivery);
        RealtimeFixture f;
        auto probe = f.probe();
        probe.openConversationId() = "c1";
        const auto failedCopy = [&](const QString &requestId) {
            return ChatMessage::pending("hi " + requestId, requestId, "c1", "u1", f.clock.now())
                .copyWith(MessageDelivery::failed, QString("网络连接异常，请稍后重试。"));
        };
        probe.messages() = {failedCopy("r1"), failedCopy("r2")};
        probe.retryQueue() = {"r1", "r-gone"};
        f.reply("POST /conversations/c1/messages", status,
                status == 200 ? QJsonObject{{"id", "m9"}, {"conversation_id", "c1"}, {"client_request_id", "r1"},
                                            {"body", "hi r1"}, {"seq", 9}}
                              : apiError("bad"));
        QVERIFY(observe(f.probe().syncOnce())->done);

        const auto posts = f.requestsTo("/conversations/c1/messages");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(f.bodyOf(posts.first()).value("client_request_id").toString(), "r1");
        QFETCH(bool, queuedAgain);
        QCOMPARE(f.social->retryQueue().contains("r1"), queuedAgain);
        QVERIFY(f.social->retryQueue().contains("r-gone")); // not held: stays without effect
        const auto held = std::find_if(f.social->messages().begin(), f.social->messages().end(),
                                       [](const ChatMessage &m) { return m.clientRequestId() == "r1"; });
        QVERIFY(held != f.social->messages().end());
        QCOMPARE(held->delivery(), delivery);
        QCOMPARE(f.social->messages().size(), 2);

        // The next page resends only what was queued again.
        f.replySync(0, {});
        QVERIFY(observe(f.probe().syncOnce())->done);
        QCOMPARE(f.requestsTo("/conversations/c1/messages").size(), queuedAgain ? 2 : 1);
    }

    // A failed page ends the run and shows the reconnecting state while the socket is down.
    void failedPage()
    {
        RealtimeFixture f;
        f.reply("GET /sync?after=0", 503, apiError("unavailable"));
        QVERIFY(!f.social->socketReconnecting());
        auto done = observe(f.probe().syncOnce());
        QVERIFY(done->done && !done->error);
        QCOMPARE(f.syncRequests(), 1);
        QVERIFY(f.social->socketReconnecting());
        QCOMPARE(f.social->syncCursor(), 0);
    }

    // --- socket session ---

    void handshake()
    {
        RealtimeFixture f;
        auto started = observe(f.social->startRealtime());
        QCOMPARE(f.connector->attempts.size(), 1);
        const auto &attempt = f.connector->attempts.first();
        QCOMPARE(attempt.url.toString(), "wss://chat.example.test/api/ws");
        QCOMPARE(findHeader(attempt.headers, "X-Tavro-Platform"), QByteArray("windows"));
        QCOMPARE(findHeader(attempt.headers, "X-Tavro-Version"), QByteArray("1.0.7"));
        QCOMPARE(f.requestsTo("/ws/ticket").size(), 1);
        QCOMPARE(f.bodyOf(f.requestsTo("/ws/ticket").first()), QJsonObject());
        QCOMPARE(f.socket()->sent,
                 QList<QString>{R"({"type":"auth","ticket":"t-1","platform":"windows","version":"1.0.7"})"});
        QVERIFY(f.social->socketConnecting() && f.social->socketReconnecting() && !started->done);
        QCOMPARE(f.diagnosticsCount("7_ws_connect_start"), 1);

        const int profileBefore = f.sent("GET /auth/profile");
        f.hello();
        QVERIFY(started->done && !started->error);
        QVERIFY(f.social->socketConnected());
        QVERIFY(!f.social->socketConnecting() && !f.social->socketReconnecting());
        QCOMPARE(f.diagnosticsCount("7_ws_connected"), 1);
        QCOMPARE(f.sent("GET /auth/profile"), profileBefore + 1); // hello forces a profile check
        QCOMPARE(f.syncRequests(), 2);                              // after connecting
        QCOMPARE(f.attempts(), 1);
    }

    // Every failed attempt counts as a drop and waits 1, 2, 4, 8 and then 8 s; a success
    // starts the back-off again.
    void failedAttemptsBackOff_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hello refused") << "refused";
        QTest::newRow("hello without auth") << "no auth";
        QTest::newRow("no hello in 6 s") << "silent";
        QTest::newRow("server closes first") << "closed";
        QTest::newRow("ticket missing") << "no ticket";
        QTest::newRow("ticket empty") << "empty ticket";
        QTest::newRow("ticket refused") << "ticket 500";
        QTest::newRow("connection fails") << "connect";
    }
    void failedAttemptsBackOff()
    {
        QFETCH(QString, how);
        RealtimeFixture f;
        if (how == "no ticket")
            f.reply("POST /ws/ticket", 200, {{"token", "x"}});
        else if (how == "empty ticket")
            f.reply("POST /ws/ticket", 200, {{"ticket", ""}});
        else if (how == "ticket 500")
            f.reply("POST /ws/ticket", 500, apiError("server_error"));
        else if (how == "connect")
            f.connector->mode = FakeRealtimeConnector::Mode::Fail;
        const int socketsBefore = int(f.connector->sockets.size());
        auto failAttempt = [&] {
            if (how == "refused")
                f.hello("none");
            else if (how == "no auth")
                f.socket()->deliver({{"type", "hello"}});
            else if (how == "silent")
                f.clock.advance(6000);
            else if (how == "closed")
                f.socket()->endFromServer();
        };

        spawn(f.probe().connectSocket());
        failAttempt();
        for (int i = 0; i < 5; ++i) {
            const qint64 wait = QList<qint64>{1000, 2000, 4000, 8000, 8000}[i];
            QVERIFY(!f.social->socketConnected() && !f.social->socketConnecting());
            QCOMPARE(f.social->dropCount(), i + 1);
            QCOMPARE(f.lastDiagnosticsDetail("7_ws_dropped"), QStringLiteral("fails=%1").arg(i + 1));
            const int before = f.attempts();
            f.clock.advance(wait - 1);
            QCOMPARE(f.attempts(), before);
            f.clock.advance(1);
            QCOMPARE(f.attempts(), before + 1);
            failAttempt();
        }
        if (how != "connect" && !how.contains("ticket")) {
            QVERIFY(f.connector->sockets.size() > socketsBefore);
            for (int i = 0; i < f.connector->sockets.size() - 1; ++i)
                QVERIFY(!f.connector->sockets[i] || f.connector->sockets[i]->closedByClient);
        }

        // A success resets the back-off: the next drop waits 1 s again.
        f.reply("POST /ws/ticket", 200, {{"ticket", "t-ok"}});
        f.connector->mode = FakeRealtimeConnector::Mode::Accept;
        f.clock.advance(8000);
        f.hello();
        QVERIFY(f.social->socketConnected());
        QCOMPARE(f.social->dropCount(), 0);
        QCOMPARE(f.social->reconnectAttempt(), 0);
        f.socket()->failFromServer();
        const int before = f.attempts();
        f.clock.advance(999);
        QCOMPARE(f.attempts(), before);
        f.clock.advance(1);
        QCOMPARE(f.attempts(), before + 1);
    }

    // A ping unanswered at the next tick drops the session; any frame answers it.
    void pingAndMissedPong_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("pong") << "pong" << false;
        QTest::newRow("any other frame") << "other" << false;
        QTest::newRow("binary frame") << "binary" << false;
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("send fails") << "send fails" << true;
    }
    void pingAndMissedPong()
    {
        QFETCH(QString, answer);
        QFETCH(bool, dropped);
        RealtimeFixture f;
        f.connectLive();
        QPointer<FakeRealtimeSocket> socket = f.socket();
        socket->sent.clear();
        if (answer == "send fails")
            socket->failSends = true;
        f.clock.advance(20'000);
        if (answer != "send fails") {
            QCOMPARE(socket->sent, QList<QString>{R"({"type":"ping"})"});
            QVERIFY(f.probe().pingSentAt());
        }
        if (answer == "pong")
            socket->deliver({{"type", "pong"}});
        else if (answer == "other")
            socket->deliver({{"type", "something_new"}});
        else if (answer == "binary")
            socket->deliverBinary();
        if (answer != "send fails") {
            QVERIFY(f.social->socketConnected());
            f.clock.advance(20'000);
        }
        QCOMPARE(f.social->socketConnected(), !dropped);
        QCOMPARE(f.social->dropCount(), dropped ? 1 : 0);
        QVERIFY(socket);
        QCOMPARE(socket->closedByClient, dropped);
        QCOMPARE(f.probe().reconnectPending(), dropped);
    }

    // Back in the foreground a live session must show a sign of life within 3 s.
    void resumeProbe_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("pong in time") << true;
        QTest::newRow("silent") << false;
    }
    void resumeProbe()
    {
        QFETCH(bool, answered);
        RealtimeFixture f;
        f.connectLive();
        f.social->handleAppPaused();
        QVERIFY(!f.social->inForeground());
        f.socket()->sent.clear();
        const int syncsBefore = f.syncRequests();
        auto resumed = observe(f.social->handleAppResumed());
        QVERIFY(resumed->done && f.social->inForeground());
        QCOMPARE(f.socket()->sent, QList<QString>{R"({"type":"ping"})"});
        QCOMPARE(f.syncRequests(), syncsBefore + 1);
        f.clock.advance(2999);
        if (answered)
            f.socket()->deliver({{"type", "pong"}});
        f.clock.advance(1);
        QCOMPARE(f.social->socketConnected(), answered);
        if (!answered) {
            QCOMPARE(f.social->dropCount(), 1);
            const int before = f.attempts();
            f.clock.advance(1000);
            QCOMPARE(f.attempts(), before + 1);
        }
    }

    // In the background the session stops trying after its fifth loss in a row; coming back
    // connects at once.
    void backgroundLimit()
    {
        RealtimeFixture f;
        f.connector->mode = FakeRealtimeConnector::Mode::Fail;
        f.social->handleAppPaused();
        spawn(f.social->startRealtime());
        QCOMPARE(f.attempts(), 1);
        f.clock.advance(1000 + 2000 + 4000 + 8000);
        QCOMPARE(f.attempts(), 5);
        QCOMPARE(f.social->dropCount(), 5);
        QVERIFY(!f.probe().reconnectPending());
        f.clock.advance(60'000); // catch-up ticks do not connect either
        QCOMPARE(f.attempts(), 5);
        QVERIFY(f.syncRequests() > 10); // while the sync keeps running

        f.connector->mode = FakeRealtimeConnector::Mode::Accept;
        auto resumed = observe(f.social->handleAppResumed());
        QCOMPARE(f.attempts(), 6);
        f.hello();
        QVERIFY(resumed->done && f.social->socketConnected());
    }

    // The banner shows after 2.5 s without a live session and goes only with an accepted one.
    void offlineBanner()
    {
        RealtimeFixture f;
        f.connector->mode = FakeRealtimeConnector::Mode::Hold;
        spawn(f.probe().connectSocket());
        f.clock.advance(2499);
        QVERIFY(!f.social->showOfflineBanner());
        f.clock.advance(1);
        QVERIFY(f.social->showOfflineBanner());
        f.connector->failHeld();
        QVERIFY(f.social->showOfflineBanner()); // a failed attempt keeps it
        f.connector->mode = FakeRealtimeConnector::Mode::Accept;
        f.clock.advance(1000);
        QVERIFY(f.social->showOfflineBanner());
        f.hello();
        QVERIFY(!f.social->showOfflineBanner());

        // A drop arms it again; a quick reconnect never shows it.
        f.socket()->endFromServer();
        f.clock.advance(1000);
        f.hello();
        f.clock.advance(5000);
        QVERIFY(!f.social->showOfflineBanner());
        f.socket()->endFromServer();
        f.clock.advance(1000);
        f.clock.advance(1499);
        QVERIFY(!f.social->showOfflineBanner());
        f.clock.advance(1);
        QVERIFY(f.social->showOfflineBanner());
    }

    // Frames and ends of a replaced socket do nothing to the new session.
    void staleGenerationIgnored()
    {
        RealtimeFixture f;
        f.connectLive();
        QPointer<FakeRealtimeSocket> old = f.socket();
        old->endFromServer();
        f.clock.advance(1000);
        QVERIFY(f.socket() != old.data());
        QVERIFY(old); // still alive until the event loop deletes it

        old->deliver({{"type", "hello"}, {"auth", "ticket"}});
        QVERIFY(!f.social->socketConnected()); // the new attempt needs its own hello
        f.hello();
        QVERIFY(f.social->socketConnected());

        f.probe().activeCall() = QJsonObject{{"call_id", "k1"}, {"status", "ringing"}};
        const quint64 generation = f.probe().generation();
        old->deliver({{"type", "call_ended"}, {"call_id", "k1"}});
        old->failFromServer();
        old->endFromServer();
        QVERIFY(f.social->socketConnected());
        QCOMPARE(f.probe().generation(), generation);
        QCOMPARE(f.social->dropCount(), 0);
        QVERIFY(f.probe().activeCall());
    }

    // A call ended or refused by the other side ends the held call with the matching text.
    void callEndedByPeer_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("reason");
        QTest::addColumn<QJsonValue>("eventCall");
        QTest::addColumn<QString>("text"); // empty: the held call stays
        QTest::newRow("rejected") << "call_rejected" << QJsonValue() << QJsonValue("k1") << "对方已拒绝通话";
        QTest::newRow("timeout") << "call_ended" << QJsonValue("timeout") << QJsonValue("k1") << "对方无人接听";
        QTest::newRow("cancel") << "call_ended" << QJsonValue("cancel") << QJsonValue("k1") << "对方已取消呼叫";
        QTest::newRow("hangup") << "call_ended" << QJsonValue("hangup") << QJsonValue("k1") << "通话已结束";
        QTest::newRow("no reason, no call id") << "call_ended" << QJsonValue() << QJsonValue() << "通话已结束";
        QTest::newRow("reason of another type") << "call_ended" << QJsonValue(3) << QJsonValue("k1") << "通话已结束";
        QTest::newRow("another call") << "call_ended" << QJsonValue("cancel") << QJsonValue("k2") << "";
    }
    void callEndedByPeer()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, reason);
        QFETCH(QJsonValue, eventCall);
        QFETCH(QString, text);
        RealtimeFixture f;
        f.connectLive();
        auto probe = f.probe();
        probe.activeCall() = QJsonObject{{"call_id", "k1"}, {"status", "active"}};
        probe.ringTimer() = f.clock.singleShot(45'000, [] {});
        probe.micMuted() = true;
        probe.speakerOn() = false;
        probe.callSeconds() = 12;
        QJsonObject frame{{"type", type}};
        if (!reason.isNull())
            frame.insert("reason", reason);
        if (!eventCall.isNull())
            frame.insert("call_id", eventCall);
        const int listsBefore = f.sent("GET /friends");
        f.socket()->deliver(frame);
        QCOMPARE(f.sent("GET /friends"), listsBefore + 1);
        if (text.isEmpty()) {
            QVERIFY(probe.activeCall());
            QVERIFY(probe.ringTimer());
            return;
        }
        QVERIFY(!probe.activeCall());
        QCOMPARE(probe.callStatusText(), text);
        QVERIFY(!probe.ringTimer());
        QVERIFY(!probe.micMuted() && probe.speakerOn());
        QCOMPARE(probe.callSeconds(), 0);
    }

    void callAcceptedByPeer()
    {
        RealtimeFixture f;
        f.connectLive();
        auto probe = f.probe();
        probe.activeCall() = QJsonObject{{"call_id", "k1"}, {"status", "ringing"}};
        probe.ringTimer() = f.clock.singleShot(45'000, [] {});
        const auto changesBefore = f.socialChanges->size();
        f.socket()->deliver({{"type", "call_accepted"}, {"call_id", "k1"}});
        QCOMPARE(probe.activeCall()->value("status").toString(), "active");
        QCOMPARE(probe.callStatusText(), "对方已接听，正在建立实时媒体…");
        QVERIFY(!probe.ringTimer());
        QVERIFY(f.socialChanges->size() > changesBefore);
    }

    // Frames that are not JSON objects only count as a sign of life.
    void malformedFramesIgnored()
    {
        RealtimeFixture f;
        f.connectLive();
        const int listsBefore = f.sent("GET /friends");
        const auto changesBefore = f.socialChanges->size();
        f.socket()->deliverText("not json");
        f.socket()->deliverText("[1,2]");
        f.socket()->deliverText(R"({"type":7})");
        f.socket()->deliverBinary();
        QCOMPARE(f.sent("GET /friends"), listsBefore);
        QCOMPARE(f.socialChanges->size(), changesBefore);
        QVERIFY(f.social->socketConnected());
    }

    // A preference change from another device applies at once unless the held one is newer.
    void preferencesFrame_data()
    {
        QTest::addColumn<QString>("eventUpdatedAt");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("newer") << "2024-01-01T00:00:00.000003Z" << true;
        QTest::newRow("older") << "2024-01-01T00:00:00.000001Z" << false;
    }
    void preferencesFrame()
    {
        QFETCH(QString, eventUpdatedAt);
        RealtimeFixture f;
        f.replyConversations({conversationJson("c1", "2024-01-02T00:00:00Z",
                                               QJsonObject{{"is_pinned", false}, {"updated_at", "2024-01-01T00:00:00.000002Z"}}),
                              conversationJson("c2", "2024-01-03T00:00:00Z")});
        f.reload();
        QCOMPARE(f.social->conversations().first().id(), "c2");
        f.hold("GET /friends"); // the list reload that follows stays open
        f.connectLive();
        f.socket()->deliver({{"type", "conversation_preferences_changed"},
                             {"conversation_id", "c1"},
                             {"preferences", QJsonObject{{"is_pinned", true}, {"updated_at", eventUpdatedAt}}}});
        QFETCH(bool, pinned);
        QCOMPARE(f.social->conversations().first().id(), pinned ? "c1" : "c2");
        QCOMPARE(f.social->chatList()->rowCount(), 2);
        QVERIFY(f.social->preferencesStale());
        QCOMPARE(f.transport->openCount(), 1); // the list reload
    }

    void disposeStopsEverything()
    {
        RealtimeFixture f;
        spawn(f.social->startRealtime());
        f.hello();
        QPointer<FakeRealtimeSocket> socket = f.socket();
        f.social->dispose();
        QVERIFY(socket && socket->closedByClient);
        const int requests = int(f.transport->requests().size());
        socket->endFromServer();
        f.clock.advance(120'000);
        QCOMPARE(int(f.transport->requests().size()), requests);
        QCOMPARE(f.attempts(), 1);
    }

    // --- lifecycle ---

    void foregroundSteps_data()
    {
        using fenra::AppLifecycleState;
        QTest::addColumn<bool>("inForeground");
        QTest::addColumn<AppLifecycleState>("state");
        QTest::addColumn<ForegroundStep>("step");
        QTest::newRow("focus lost") << true << AppLifecycleState::Inactive << ForegroundStep::Stay;
        QTest::newRow("minimised") << true << AppLifecycleState::Hidden << ForegroundStep::Pause;
        QTest::newRow("hidden to tray") << true << AppLifecycleState::Paused << ForegroundStep::Pause;
        QTest::newRow("restored with focus") << false << AppLifecycleState::Resumed << ForegroundStep::Resume;
        QTest::newRow("restored without focus") << false << AppLifecycleState::Inactive << ForegroundStep::Resume;
        QTest::newRow("focus back") << true << AppLifecycleState::Resumed << ForegroundStep::Stay;
        QTest::newRow("still hidden") << false << AppLifecycleState::Paused << ForegroundStep::Stay;
        QTest::newRow("closing") << true << AppLifecycleState::Detached << ForegroundStep::Stay;
    }
    void foregroundSteps()
    {
        QFETCH(bool, inForeground);
        QFETCH(fenra::AppLifecycleState, state);
        QTEST(foregroundStep(inForeground, state), "step");
    }

    void lifecycleLink()
    {
        using fenra::AppLifecycleState;
        RealtimeFixture f;
        f.connectLive();
        fenra::AppLifecycle lifecycle;
        SocialLifecycleLink link(&lifecycle, f.social.get());
        lifecycle.setState(AppLifecycleState::Inactive);
        QVERIFY(f.social->inForeground());
        lifecycle.setState(AppLifecycleState::Hidden);
        QVERIFY(!f.social->inForeground());
        f.socket()->sent.clear();
        lifecycle.setState(AppLifecycleState::Inactive);
        QVERIFY(f.social->inForeground());
        QCOMPARE(f.socket()->sent, QList<QString>{R"({"type":"ping"})"}); // the resume probe
    }
};

QTEST_GUILESS_MAIN(TestSocialRealtime)
#include "tst_social_realtime.moc"
