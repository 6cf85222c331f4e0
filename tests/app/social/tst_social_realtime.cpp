/*
 * Runs the controller's sync loop, its socket session and its lifecycle link step by step. A test
 * registers replies, starts work with observe or spawn, and then moves it on by answering an open
 * request, delivering a frame or advancing the clock. Sync pages are registered under the cursor
 * they will be asked for, so each page must match where the one before it ended. Outcomes are read
 * from the session, thread and list parts and from request counts, usually as a difference from a
 * count taken just before the step under test.
 */
#include "realtime_fixture.h"
#include "social/app_lifecycle.h"

#include <fenra/app_context.h>

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QTest>

// Test data columns store their values as QVariant, which needs these two enum types declared as
// metatypes, outside any namespace and before their first use in a column.
Q_DECLARE_METATYPE(tavro::ForegroundStep)
Q_DECLARE_METATYPE(fenra::AppLifecycleState)

using namespace tavro;
using namespace tavro::test;

namespace {

// Builds a thread page for c1 whose sequence numbers follow the order of the ids, starting at 1:
// pageOf({"m1"}) gives m1 with seq 1.
QJsonObject pageOf(const QStringList &ids)
{
    QJsonArray items;
    qint64 seq = 0;
    for (const QString &id : ids)
        items.append(QJsonObject{{"id", id}, {"seq", ++seq}, {"conversation_id", "c1"}, {"created_at", "2024-03-01T10:00:00Z"}});
    return {{"messages", items}};
}

// One string serves both as the key of the canned reply and as the key for counting requests, so
// the limit in it must match what the controller asks for.
const QString kThreadPage = QStringLiteral("GET /conversations/c1/messages?limit=30");

// The copy starts as pending and is then marked failed, so it has a request id but no server id.
// Body and request id agree with serverCopy, which lets a later reply take its place.
ChatMessage failedCopy(const RealtimeFixture &f, const QString &requestId)
{
    return ChatMessage::pending("hi " + requestId, requestId, "c1", "u1", f.clock.now())
        .copyWith(MessageDelivery::Failed, QString("网络连接异常，请稍后重试。"));
}

// The server's copy of the message sent with `requestId`.
QJsonObject serverCopy(const QString &requestId, qint64 seq)
{
    // The id differs from the request id, for example "s-r2" for r2, so only client_request_id
    // ties this copy to the one held locally.
    return {{"id", "s-" + requestId}, {"seq", seq}, {"conversation_id", "c1"}, {"client_request_id", requestId},
            {"body", "hi " + requestId}, {"created_at", "2024-03-01T10:00:00Z"}};
}

// Page loads go to the same path, so the method is checked as well as the request id before a
// request counts as a post.
int postsOf(const RealtimeFixture &f, const QString &requestId)
{
    int n = 0;
    for (const auto &r : f.requestsTo("/conversations/c1/messages"))
        n += r.method == "POST" && f.bodyOf(r).value("client_request_id").toString() == requestId;
    return n;
}

QStringList idsOfThread(const RealtimeFixture &f)
{
    QStringList ids;
    for (const ChatMessage &m : f.social->thread()->messages())
        ids << m.id();
    return ids;
}

} // namespace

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
        // The 26th page is registered but never requested: 25 requests of 200 events leave the
        // cursor at 5000.
        QTest::newRow("26 full pages") << QList<int>(26, 200) << 25;
    }
    void paging()
    {
        QFETCH(QList<int>, pageSizes);
        RealtimeFixture f;
        qint64 after = 0;
        // Each page is stored under the cursor that the previous ones lead to. For {200, 200, 0}
        // the keys are 0, 200 and 400, with event ids running on without gaps.
        for (int size : pageSizes) {
            f.replySync(after, eventRun(after + 1, size));
            after += size;
        }
        auto done = observe(f.social->syncOnce());
        QVERIFY(done->done);
        QTEST(f.syncRequests(), "requests");
        // Because the ids start at 1 and have no gaps, the cursor equals the total size of the
        // pages actually requested; pages left unrequested must not be added.
        qint64 cursor = 0;
        for (int i = 0; i < f.syncRequests(); ++i)
            cursor += pageSizes[i];
        QCOMPARE(f.social->session()->syncCursor(), cursor);
    }

    // The cursor is the largest numeric id seen; other items move nothing.
    void cursorTakesLargestId()
    {
        RealtimeFixture f;
        // The largest valid id is 9, although 7 comes after it. The bare 12 is no object, one item
        // has no id, "40" is a string and -3 is below the cursor, so none of them moves it.
        f.replySync(0, {syncEvent(5, "read"), syncEvent(9, "read"), syncEvent(7, "read"), 12, QJsonObject{{"type", "read"}},
                        QJsonObject{{"id", "40"}, {"type", "read"}}, syncEvent(-3, "read")});
        // A fractional id is cut to its whole part, so 11.8 moves the cursor to 11.
        f.replySync(9, {QJsonObject{{"id", 11.8}, {"type", "read"}}});
        observe(f.social->syncOnce());
        QCOMPARE(f.social->session()->syncCursor(), 9);
        observe(f.social->syncOnce());
        QCOMPARE(f.social->session()->syncCursor(), 11);
        QCOMPARE(f.sent("GET /sync?after=9"), 1);
    }

    // Asking while a sync runs causes one more run, at most three runs in all.
    void rerunsWhileRunning()
    {
        RealtimeFixture f;
        // Holding the reply keeps the first run open, so that the next three callers arrive while
        // it is in progress.
        f.hold("GET /sync?after=0");
        QList<std::shared_ptr<Outcome<void>>> callers{observe(f.social->syncOnce())};
        for (int i = 0; i < 3; ++i)
            callers << observe(f.social->syncOnce());
        QCOMPARE(f.syncRequests(), 1);
        // Index 0 is the oldest request still open. The empty page leaves the cursor at 0, so the
        // next run asks for the same held key.
        f.transport->answer(0, FakeTransport::json(200, {{"events", QJsonArray()}}));
        QCOMPARE(f.syncRequests(), 2); // exactly one more run for the three callers
        callers << observe(f.social->syncOnce());
        f.transport->answer(0, FakeTransport::json(200, {{"events", QJsonArray()}}));
        QCOMPARE(f.syncRequests(), 3);
        // This caller arrives during the third and last run. It gets no run of its own, yet it
        // must still complete, as the loop at the end checks for all six callers.
        callers << observe(f.social->syncOnce());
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
        // Each profile event causes its own profile check, while the lists are reloaded once for
        // the whole page.
        QTest::newRow("profile updated twice") << QJsonArray{syncEvent(1, "profile_updated"), syncEvent(2, "profile_updated")} << 1 << 2 << 0;
        QTest::newRow("chat purged") << QJsonArray{syncEvent(1, "chat_purged")} << 1 << 0 << 1;
        // An event without a type is treated like one of an unknown type: the lists are reloaded
        // in case it concerned them.
        QTest::newRow("unknown and empty types") << QJsonArray{syncEvent(1, "friend_added"), QJsonObject{{"id", 2}}} << 1 << 0 << 0;
        QTest::newRow("held message") << QJsonArray{syncEvent(1, "message_created", {{"message_id", "m-held"}})} << 0 << 0 << 0;
        // A single preference change reloads the lists twice, unlike the other rows, where a page
        // causes one reload at most.
        QTest::newRow("preferences changed") << QJsonArray{syncEvent(1, "conversation_preferences_changed")} << 2 << 0 << 0;
        QTest::newRow("nothing") << QJsonArray{} << 0 << 0 << 0;
    }
    void pageDispatch()
    {
        QFETCH(QJsonArray, events);
        RealtimeFixture f;
        f.reload(); // retention checked once
        f.social->thread()->addKnownMessageId("m-held");
        // The reload above has already sent requests, so the counts are taken here and only the
        // differences are compared.
        const int listsBefore = f.sent("GET /friends");
        const int profileBefore = f.sent("GET /auth/profile");
        const int retentionBefore = f.sent("GET /chat/retention");
        f.replySync(0, events);
        auto done = observe(f.social->syncOnce());
        QVERIFY(done->done);
        QTEST(f.sent("GET /friends") - listsBefore, "listReloads");
        QTEST(f.sent("GET /auth/profile") - profileBefore, "profileChecks");
        QTEST(f.sent("GET /chat/retention") - retentionBefore, "retentionChecks");
        QVERIFY(!f.social->lists()->preferencesStale()); // a successful reload clears it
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
        // Setting the open conversation does not fetch its page. The total checked at the end can
        // therefore be compared directly with the expected reloads, which is 0 in the rows with
        // only held messages.
        f.social->setOpenConversationId("c1");
        f.social->thread()->addKnownMessageId("m-held");
        // The socket is connected before the list count is taken, so requests caused by connecting
        // are not mistaken for the effect of the message.
        if (fromSocket)
            f.connectLive();
        const int listsBefore = f.sent("GET /friends");

        QJsonArray events;
        for (const QString &id : messageIds)
            events.append(syncEvent(events.size() + 1, "message_created", {{"conversation_id", "c1"}, {"message_id", id}}));
        // A frame carries one event, so only the first id is delivered here; the socket rows
        // therefore list a single message.
        if (fromSocket) {
            f.socket()->deliver(events.first().toObject());
        } else {
            f.replySync(0, events);
            QVERIFY(observe(f.social->syncOnce())->done);
        }
        QTEST(f.sent("GET /friends") - listsBefore, "reloads");
        QTEST(f.sent("GET /conversations/c1/messages?limit=30"), "reloads");
        // The expected set is every id in the row except the held one. For the first row that
        // leaves m-new1 and m-new2, each recorded once.
        QSet<QString> notified(messageIds.begin(), messageIds.end());
        notified.remove("m-held");
        QCOMPARE(f.social->taps()->notifiedMessageIds(), notified);
    }

    // A message arriving in the open thread wakes the thread's bindings, not those of the
    // chat list, whose entries stay as they were.
    void newMessageLeavesChatListBindingsAlone()
    {
        RealtimeFixture f;
        f.replyConversations({conversationJson("c1", "2024-03-01T10:00:00Z")});
        f.reload();
        f.reply("GET /conversations/c1/messages?limit=30", 200, {{"messages", QJsonArray()}});
        f.reply("POST /conversations/c1/read", 200, {});
        f.social->setOpenConversationId("c1");
        f.connectLive();

        QQmlEngine engine;
        engine.rootContext()->setContextProperty("social", f.social.get());
        QQmlExpression lists(engine.rootContext(), nullptr,
                             "social.lists.listsOk + ' ' + social.lists.chatList.rowCount() + ' ' + social.contacts.unreadRequestCount");
        QQmlExpression thread(engine.rootContext(), nullptr, "social.thread.openConversationId");
        // Notification must be switched on before the expressions are evaluated, because
        // evaluation is when they connect to the properties they read. Without the evaluations
        // below neither spy could ever fire.
        lists.setNotifyOnValueChanged(true);
        thread.setNotifyOnValueChanged(true);
        // The three parts are the list state, one row for c1 and no unread requests.
        QCOMPARE(lists.evaluate().toString(), "true 1 0");
        QCOMPARE(thread.evaluate().toString(), "c1");
        QSignalSpy listsWoken(&lists, &QQmlExpression::valueChanged);
        QSignalSpy threadWoken(&thread, &QQmlExpression::valueChanged);
        QSignalSpy threadChanges(f.social->thread(), &SocialPart::changed);

        // This replaces the empty page registered above, so the reload caused by the frame finds
        // m1.
        f.reply("GET /conversations/c1/messages?limit=30", 200, pageOf({"m1"}));
        const int listsBefore = f.sent("GET /conversations");
        f.socket()->deliver({{"type", "message_created"}, {"conversation_id", "c1"}, {"message_id", "m1"}});

        QCOMPARE(f.sent("GET /conversations"), listsBefore + 1); // the list was read again
        QCOMPARE(idsOfThread(f), QStringList{"m1"});
        QVERIFY(threadChanges.size() >= 1);
        // The list was fetched again but came back the same, and an unchanged list must not wake
        // its bindings.
        QCOMPARE(listsWoken.size(), 0);
        // The open conversation is c1 throughout, so this spy counts change notifications rather
        // than different values.
        QCOMPARE(threadWoken.size(), threadChanges.size()); // every thread change reaches its binding
    }

    // The queued resend looks at the held copy right before each post: a copy that a user
    // retry is sending, or whose server copy a reload brought, is not posted again.
    void queuedResendRechecksTheHeldCopy_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("user retry") << "retry";
        QTest::newRow("server copy reloaded") << "reload";
    }
    void queuedResendRechecksTheHeldCopy()
    {
        QFETCH(QString, meanwhile);
        RealtimeFixture f;
        f.reply("POST /conversations/c1/read", 200, {});
        f.social->setOpenConversationId("c1");
        // Both copies are failed and queued. The resend posts them one after the other, so while
        // r1 is unanswered r2 is still waiting and its state can be changed.
        f.social->thread()->setMessages({failedCopy(f, "r1"), failedCopy(f, "r2")});
        f.social->thread()->queueRetry("r1");
        f.social->thread()->queueRetry("r2");
        auto sync = observe(f.social->syncOnce());
        QCOMPARE(postsOf(f, "r1"), 1); // held open

        if (meanwhile == "retry") {
            // The retry posts r2 directly, alongside the open post of r1. That makes one post for
            // r2, and the queue must not add a second.
            spawn(f.social->retryMessage(*f.social->thread()->heldCopy("r2")));
            QCOMPARE(postsOf(f, "r2"), 1);
        } else {
            // Here the reloaded page brings the server's copy of r2, matched by its request id, so
            // the failed copy is gone before the queue reaches it.
            f.reply(kThreadPage, 200, {{"messages", QJsonArray{serverCopy("r2", 5)}}});
            QVERIFY(observe(f.social->loadMessages())->done);
        }
        // Answering r1, the oldest open request, lets the resend go on to r2, which is where it
        // looks at the held copy again.
        f.transport->answer(0, FakeTransport::json(201, serverCopy("r1", 6)));
        QVERIFY(sync->done);
        QCOMPARE(postsOf(f, "r2"), meanwhile == "retry" ? 1 : 0);
        // With r1 answered, the user's own post of r2 is now the oldest open request and takes
        // index 0.
        if (meanwhile == "retry")
            f.transport->answer(0, FakeTransport::json(201, serverCopy("r2", 7)));
        const ChatMessage *r2 = f.social->thread()->heldCopy("r2");
        QVERIFY(r2 && r2->delivery() == MessageDelivery::Sent);
        QVERIFY(f.social->thread()->retryQueue().isEmpty());
    }

    // A page whose list or thread reload failed leaves that reload owed: the next page does
    // it even when it brings nothing.
    void failedReloadIsOwedToTheNextPage_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("thread") << kThreadPage;
        QTest::newRow("chat list") << "GET /conversations";
    }
    void failedReloadIsOwedToTheNextPage()
    {
        QFETCH(QString, failing);
        RealtimeFixture f;
        f.reply("POST /conversations/c1/read", 200, {});
        f.reply(kThreadPage, 200, {{"messages", QJsonArray()}});
        f.social->setOpenConversationId("c1");
        // The failing reply is registered after the conversation is set up and overrides the good
        // one for the same key, so just the reload under test fails.
        f.reply(failing, 503, apiError("unavailable"));
        f.replySync(0, {syncEvent(1, "message_created", {{"conversation_id", "c1"}, {"message_id", "m1"}})});
        QVERIFY(observe(f.social->syncOnce())->done);
        // The count includes the failed request, so the owed reload shows up as exactly one more.
        const int before = f.sent(failing);

        if (failing == kThreadPage)
            f.reply(kThreadPage, 200, pageOf({"m1"}));
        else
            f.replyConversations({conversationJson("c1")});
        // The cursor moved to 1 although the reload failed, so the server will not report m1
        // again. Unless the reload is remembered, the message would stay missing.
        f.replySync(1, {});
        QVERIFY(observe(f.social->syncOnce())->done);
        QCOMPARE(f.sent(failing), before + 1);
        QVERIFY(f.social->lists()->listsOk());

        // Once done, an empty page reloads nothing.
        QVERIFY(observe(f.social->syncOnce())->done);
        QCOMPARE(f.sent(failing), before + 1);
    }

    // The same for a thread whose own first page failed (an open on a bad connection): the
    // next sync page reads it even when nothing new happened in it.
    void failedThreadPageIsOwedToTheNextSyncPage()
    {
        RealtimeFixture f;
        f.reply("POST /conversations/c1/read", 200, {});
        f.social->setOpenConversationId("c1");
        f.reply(kThreadPage, 503, apiError("unavailable"));
        // A failed first page does not leave the call hanging: it completes, with the thread still
        // empty and the page owed.
        QVERIFY(observe(f.social->loadMessages())->done);
        QVERIFY(f.social->thread()->messages().isEmpty());

        f.reply(kThreadPage, 200, pageOf({"m1"}));
        f.replySync(0, {});
        QVERIFY(observe(f.social->syncOnce())->done);
        QCOMPARE(idsOfThread(f), QStringList{"m1"});
        // One request is the failed load, the other is made by the sync run although its page was
        // empty.
        QCOMPARE(f.sent(kThreadPage), 2);
    }

    // After a page, the queued failed copies of the open conversation are posted again.
    void resendAfterPage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("queuedAgain");
        QTest::addColumn<MessageDelivery>("delivery");
        // Only a server error puts the copy back in the queue. A refusal would be repeated for the
        // same content, so the copy stays failed and is left to the user.
        QTest::newRow("accepted") << 200 << false << MessageDelivery::Sent;
        QTest::newRow("server error") << 503 << true << MessageDelivery::Failed;
        QTest::newRow("refused") << 400 << false << MessageDelivery::Failed;
    }
    void resendAfterPage()
    {
        QFETCH(int, status);
        QFETCH(MessageDelivery, delivery);
        RealtimeFixture f;
        f.social->setOpenConversationId("c1");
        const auto failedCopy = [&](const QString &requestId) {
            return ChatMessage::pending("hi " + requestId, requestId, "c1", "u1", f.clock.now())
                .copyWith(MessageDelivery::Failed, QString("网络连接异常，请稍后重试。"));
        };
        // Both copies are failed but only r1 is queued, and r-gone is queued without a held copy.
        // A single post, for r1, is therefore the only right outcome.
        f.social->thread()->setMessages({failedCopy("r1"), failedCopy("r2")});
        f.social->thread()->queueRetry("r1");
        f.social->thread()->queueRetry("r-gone");
        f.reply("POST /conversations/c1/messages", status,
                status == 200 ? QJsonObject{{"id", "m9"}, {"conversation_id", "c1"}, {"client_request_id", "r1"},
                                            {"body", "hi r1"}, {"seq", 9}}
                              : apiError("bad"));
        QVERIFY(observe(f.social->syncOnce())->done);

        const auto posts = f.requestsTo("/conversations/c1/messages");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(f.bodyOf(posts.first()).value("client_request_id").toString(), "r1");
        QFETCH(bool, queuedAgain);
        QCOMPARE(f.social->thread()->retryQueue().contains("r1"), queuedAgain);
        QVERIFY(f.social->thread()->retryQueue().contains("r-gone")); // not held: stays without effect
        const auto held = std::find_if(f.social->thread()->messages().begin(), f.social->thread()->messages().end(),
                                       [](const ChatMessage &m) { return m.clientRequestId() == "r1"; });
        QVERIFY(held != f.social->thread()->messages().end());
        QCOMPARE(held->delivery(), delivery);
        // The server's copy of r1 takes the place of the failed one instead of being added to it,
        // so the thread still holds two messages.
        QCOMPARE(f.social->thread()->messages().size(), 2);

        // The next page resends only what was queued again.
        f.replySync(0, {});
        QVERIFY(observe(f.social->syncOnce())->done);
        // After the 503 the second run posts r1 once more, which makes two posts in total. After
        // acceptance or refusal the total stays at one.
        QCOMPARE(f.requestsTo("/conversations/c1/messages").size(), queuedAgain ? 2 : 1);
    }

    // A failed page ends the run and shows the reconnecting state while the socket is down.
    void failedPage()
    {
        RealtimeFixture f;
        f.reply("GET /sync?after=0", 503, apiError("unavailable"));
        QVERIFY(!f.social->session()->socketReconnecting());
        auto done = observe(f.social->syncOnce());
        // The run ends without an error for its caller, so a timer or frame that starts a sync
        // need not handle failure. The cursor stays at 0 and the next run asks for the same page.
        QVERIFY(done->done && !done->error);
        QCOMPARE(f.syncRequests(), 1);
        QVERIFY(f.social->session()->socketReconnecting());
        QCOMPARE(f.social->session()->syncCursor(), 0);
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
        // The auth frame is the first thing sent, and it carries the ticket fetched just before;
        // the server's hello is the answer to it.
        QCOMPARE(f.socket()->sent,
                 QList<QString>{R"({"type":"auth","ticket":"t-1","platform":"windows","version":"1.0.7"})"});
        // An open socket is not yet a live session. Until hello arrives the state is connecting,
        // the reconnecting state is shown and the start call is still waiting.
        QVERIFY(f.social->session()->socketConnecting() && f.social->session()->socketReconnecting() && !started->done);
        QCOMPARE(f.diagnosticsCount("7_ws_connect_start"), 1);

        const int profileBefore = f.sent("GET /auth/profile");
        f.hello();
        QVERIFY(started->done && !started->error);
        QVERIFY(f.social->session()->socketConnected());
        QVERIFY(!f.social->session()->socketConnecting() && !f.social->session()->socketReconnecting());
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
        // These rows fail before any hello could arrive, so their faults are set up before the
        // first attempt and stay in force for all the following ones.
        if (how == "no ticket")
            f.reply("POST /ws/ticket", 200, {{"token", "x"}});
        else if (how == "empty ticket")
            f.reply("POST /ws/ticket", 200, {{"ticket", ""}});
        else if (how == "ticket 500")
            f.reply("POST /ws/ticket", 500, apiError("server_error"));
        else if (how == "connect")
            f.connector->mode = FakeRealtimeConnector::Mode::Fail;
        const int socketsBefore = int(f.connector->sockets.size());
        // For the ticket and connection rows this does nothing, because the attempt has already
        // failed by itself. The other rows have an open socket that must be made to fail each
        // time.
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

        spawn(f.social->connectSocket());
        failAttempt();
        for (int i = 0; i < 5; ++i) {
            // The wait doubles from 1 s and stops growing at 8 s, so the fourth and fifth waits
            // are equal.
            const qint64 wait = QList<qint64>{1000, 2000, 4000, 8000, 8000}[i];
            QVERIFY(!f.social->session()->socketConnected() && !f.social->session()->socketConnecting());
            QCOMPARE(f.social->session()->dropCount(), i + 1);
            QCOMPARE(f.lastDiagnosticsDetail("7_ws_dropped"), QStringLiteral("fails=%1").arg(i + 1));
            const int before = f.attempts();
            // Stopping one millisecond early proves that the attempt is not made too soon; the
            // next millisecond must start it.
            f.clock.advance(wait - 1);
            QCOMPARE(f.attempts(), before);
            f.clock.advance(1);
            QCOMPARE(f.attempts(), before + 1);
            failAttempt();
        }
        // Rows that reach a socket must also close it after the failure, or each retry would leave
        // a connection behind. The last socket is left out, and an entry may be null once its
        // socket has been deleted.
        if (how != "connect" && !how.contains("ticket")) {
            QVERIFY(f.connector->sockets.size() > socketsBefore);
            for (int i = 0; i < f.connector->sockets.size() - 1; ++i)
                QVERIFY(!f.connector->sockets[i] || f.connector->sockets[i]->closedByClient);
        }

        // A success resets the back-off: the next drop waits 1 s again.
        f.reply("POST /ws/ticket", 200, {{"ticket", "t-ok"}});
        f.connector->mode = FakeRealtimeConnector::Mode::Accept;
        // One failure before the loop and five in it make six in a row, so this attempt is due
        // after the capped wait of 8 s. The ticket and the connector must be put right before the
        // clock moves.
        f.clock.advance(8000);
        f.hello();
        QVERIFY(f.social->session()->socketConnected());
        QCOMPARE(f.social->session()->dropCount(), 0);
        QCOMPARE(f.social->session()->reconnectAttempt(), 0);
        // The session was live, so this loss counts as the first and the wait is 1 s; had the
        // count been kept, it would be 8 s.
        f.socket()->failFromServer();
        const int before = f.attempts();
        f.clock.advance(999);
        QCOMPARE(f.attempts(), before);
        f.clock.advance(1);
        QCOMPARE(f.attempts(), before + 1);
    }

    // A ping or resume probe finds the socket no longer open: nothing is sent and the session
    // waits for the socket's end, which drops it once.
    void probesOnAClosedSocketWaitForItsEnd_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::newRow("ping tick") << false;
        QTest::newRow("resume probe") << true;
    }
    void probesOnAClosedSocketWaitForItsEnd()
    {
        QFETCH(bool, resume);
        RealtimeFixture f;
        f.connectLive();
        QPointer<FakeRealtimeSocket> socket = f.socket();
        // Frames from connecting are cleared so that the list can only fill with a probe.
        socket->sent.clear();
        // The socket is no longer open but has not reported its end yet, which is the gap this
        // test is about.
        socket->loseQuietly();
        if (resume) {
            // The probe belongs to a return from the background, so the app has to be paused
            // first.
            f.social->handleAppPaused();
            spawn(f.social->handleAppResumed());
        } else {
            f.clock.advance(20'000);
        }
        QVERIFY(socket->sent.isEmpty());
        // Dropping here and again when the end arrives would count one loss twice and lengthen the
        // back-off. The count stays at 0 until the end is reported and is then 1.
        QCOMPARE(f.social->session()->dropCount(), 0);
        QVERIFY(f.social->session()->socketConnected());

        socket->endFromServer();
        QCOMPARE(f.social->session()->dropCount(), 1);
        QVERIFY(!f.social->session()->socketConnected());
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
        // Sends must fail before the first tick, since the ping itself is what uncovers the broken
        // socket.
        if (answer == "send fails")
            socket->failSends = true;
        f.clock.advance(20'000);
        if (answer != "send fails") {
            QCOMPARE(socket->sent, QList<QString>{R"({"type":"ping"})"});
            QVERIFY(f.social->session()->pingSentAt());
        }
        if (answer == "pong")
            socket->deliver({{"type", "pong"}});
        else if (answer == "other")
            socket->deliver({{"type", "something_new"}});
        else if (answer == "binary")
            socket->deliverBinary();
        // A failed send drops the session at the first tick. In the other rows a ping is merely
        // waiting for its answer, so the session is still up and the verdict comes at the second
        // tick, after 40 s.
        if (answer != "send fails") {
            QVERIFY(f.social->session()->socketConnected());
            f.clock.advance(20'000);
        }
        QCOMPARE(f.social->session()->socketConnected(), !dropped);
        QCOMPARE(f.social->session()->dropCount(), dropped ? 1 : 0);
        // The dropped socket is closed but its object is still there, because deletion waits for
        // the event loop. The closing flag can therefore still be read.
        QVERIFY(socket);
        QCOMPARE(socket->closedByClient, dropped);
        QCOMPARE(f.social->reconnectPending(), dropped);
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
        QVERIFY(!f.social->session()->inForeground());
        f.socket()->sent.clear();
        const int syncsBefore = f.syncRequests();
        auto resumed = observe(f.social->handleAppResumed());
        // Resuming finishes without waiting for the pong: the check on the socket goes on by
        // itself, and a sync starts straight away to fetch what was missed.
        QVERIFY(resumed->done && f.social->session()->inForeground());
        QCOMPARE(f.socket()->sent, QList<QString>{R"({"type":"ping"})"});
        QCOMPARE(f.syncRequests(), syncsBefore + 1);
        // A pong after 2999 ms is still in time. Without one the next millisecond completes the 3
        // s and ends the session.
        f.clock.advance(2999);
        if (answered)
            f.socket()->deliver({{"type", "pong"}});
        f.clock.advance(1);
        QCOMPARE(f.social->session()->socketConnected(), answered);
        if (!answered) {
            QCOMPARE(f.social->session()->dropCount(), 1);
            const int before = f.attempts();
            // The failed probe is an ordinary loss, the first in a row, so the reconnect follows
            // after 1 s.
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
        // The app goes to the background before the first attempt, so all five losses count
        // towards the limit.
        f.social->handleAppPaused();
        spawn(f.social->startRealtime());
        QCOMPARE(f.attempts(), 1);
        // The sum is the four waits between five attempts: 15 s in all. The fifth loss then
        // schedules nothing, where the foreground would wait another 8 s.
        f.clock.advance(1000 + 2000 + 4000 + 8000);
        QCOMPARE(f.attempts(), 5);
        QCOMPARE(f.social->session()->dropCount(), 5);
        QVERIFY(!f.social->reconnectPending());
        f.clock.advance(60'000); // catch-up ticks do not connect either
        QCOMPARE(f.attempts(), 5);
        QVERIFY(f.syncRequests() > 10); // while the sync keeps running

        f.connector->mode = FakeRealtimeConnector::Mode::Accept;
        auto resumed = observe(f.social->handleAppResumed());
        // The sixth attempt comes without the clock moving, so resuming neither waits for a
        // back-off nor is stopped by the limit.
        QCOMPARE(f.attempts(), 6);
        f.hello();
        QVERIFY(resumed->done && f.social->session()->socketConnected());
    }

    // The banner shows after 2.5 s without a live session and goes only with an accepted one.
    void offlineBanner()
    {
        RealtimeFixture f;
        // The attempt is kept open, which shows that the banner depends on the time without a live
        // session and not on a failure.
        f.connector->mode = FakeRealtimeConnector::Mode::Hold;
        spawn(f.social->connectSocket());
        f.clock.advance(2499);
        QVERIFY(!f.social->session()->showOfflineBanner());
        f.clock.advance(1);
        QVERIFY(f.social->session()->showOfflineBanner());
        f.connector->failHeld();
        QVERIFY(f.social->session()->showOfflineBanner()); // a failed attempt keeps it
        f.connector->mode = FakeRealtimeConnector::Mode::Accept;
        // This is the 1 s back-off after the failed attempt. The new socket opens, but without a
        // hello the banner has to stay.
        f.clock.advance(1000);
        QVERIFY(f.social->session()->showOfflineBanner());
        f.hello();
        QVERIFY(!f.social->session()->showOfflineBanner());

        // A drop arms it again; a quick reconnect never shows it.
        f.socket()->endFromServer();
        f.clock.advance(1000);
        f.hello();
        // Waiting well past 2.5 s shows that the hello cancelled the timer armed by the drop
        // instead of leaving it to fire later.
        f.clock.advance(5000);
        QVERIFY(!f.social->session()->showOfflineBanner());
        f.socket()->endFromServer();
        // The new attempt after 1 s does not restart the banner timer: 1000 + 1499 + 1 ms adds up
        // to the 2500 ms counted from the drop.
        f.clock.advance(1000);
        f.clock.advance(1499);
        QVERIFY(!f.social->session()->showOfflineBanner());
        f.clock.advance(1);
        QVERIFY(f.social->session()->showOfflineBanner());
    }

    // Frames and ends of a replaced socket do nothing to the new session.
    void staleGenerationIgnored()
    {
        RealtimeFixture f;
        f.connectLive();
        QPointer<FakeRealtimeSocket> old = f.socket();
        old->endFromServer();
        // The back-off of 1 s passes and a second socket takes over, while the old object can
        // still emit frames.
        f.clock.advance(1000);
        QVERIFY(f.socket() != old.data());
        QVERIFY(old); // still alive until the event loop deletes it

        // This hello would be accepted on the current socket. Taking it from the old one would
        // mark a session live that has not been authenticated.
        old->deliver({{"type", "hello"}, {"auth", "ticket"}});
        QVERIFY(!f.social->session()->socketConnected()); // the new attempt needs its own hello
        f.hello();
        QVERIFY(f.social->session()->socketConnected());

        const quint64 generation = f.social->session()->socketGeneration();
        const int listsBefore = f.sent("GET /friends");
        // An ended call reloads the lists when it comes from the live socket, so the unchanged
        // request count proves that this frame was ignored.
        old->deliver({{"type", "call_ended"}, {"call_id", "k1"}});
        // Both ways of ending are tried on the old socket. Either would raise the drop count of
        // the new session if it were not told apart by its generation.
        old->failFromServer();
        old->endFromServer();
        QVERIFY(f.social->session()->socketConnected());
        QCOMPARE(f.social->session()->socketGeneration(), generation);
        QCOMPARE(f.social->session()->dropCount(), 0);
        QCOMPARE(f.sent("GET /friends"), listsBefore);
    }

    // A call ended or refused by the other side reloads the lists and the open thread, whatever
    // the reason and whichever call (no call is held on this side until calls exist).
    void callEndedByPeer_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("reason");
        QTest::addColumn<QJsonValue>("eventCall");
        // A null value in a column means that the key is left out of the frame, not that null is
        // sent.
        QTest::newRow("rejected") << "call_rejected" << QJsonValue() << QJsonValue("k1");
        QTest::newRow("timeout") << "call_ended" << QJsonValue("timeout") << QJsonValue("k1");
        QTest::newRow("cancel") << "call_ended" << QJsonValue("cancel") << QJsonValue("k1");
        QTest::newRow("hangup") << "call_ended" << QJsonValue("hangup") << QJsonValue("k1");
        QTest::newRow("no reason, no call id") << "call_ended" << QJsonValue() << QJsonValue();
        QTest::newRow("reason of another type") << "call_ended" << QJsonValue(3) << QJsonValue("k1");
        QTest::newRow("another call") << "call_ended" << QJsonValue("cancel") << QJsonValue("k2");
    }
    void callEndedByPeer()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, reason);
        QFETCH(QJsonValue, eventCall);
        RealtimeFixture f;
        f.reply("GET /conversations/c1/messages?limit=30", 200, {{"messages", QJsonArray()}});
        f.social->setOpenConversationId("c1");
        f.connectLive();
        QJsonObject frame{{"type", type}};
        if (!reason.isNull())
            frame.insert("reason", reason);
        if (!eventCall.isNull())
            frame.insert("call_id", eventCall);
        const int listsBefore = f.sent("GET /friends");
        f.socket()->deliver(frame);
        QCOMPARE(f.sent("GET /friends"), listsBefore + 1);
        // This is the total since the start of the test, so the one read of the thread was caused
        // by the frame and not by opening or connecting.
        QCOMPARE(f.sent("GET /conversations/c1/messages?limit=30"), 1);
        QVERIFY(f.social->session()->socketConnected());
    }

    // An accepted call only asks for its signals, which nothing holds yet: nothing reloads.
    void callAcceptedByPeer()
    {
        RealtimeFixture f;
        f.connectLive();
        const int listsBefore = f.sent("GET /friends");
        f.socket()->deliver({{"type", "call_accepted"}, {"call_id", "k1"}});
        QCOMPARE(f.sent("GET /friends"), listsBefore);
        QVERIFY(f.social->session()->socketConnected());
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
        // This one is an object, but its type is a number and not a string, so it selects no
        // handler either.
        f.socket()->deliverText(R"({"type":7})");
        f.socket()->deliverBinary();
        QCOMPARE(f.sent("GET /friends"), listsBefore);
        // Not even a change signal is sent, so such frames do not wake any bindings.
        QCOMPARE(f.socialChanges->size(), changesBefore);
        QVERIFY(f.social->session()->socketConnected());
    }

    // A preference change from another device applies at once unless the held one is newer.
    void preferencesFrame_data()
    {
        QTest::addColumn<QString>("eventUpdatedAt");
        QTest::addColumn<bool>("pinned");
        // The three timestamps differ by single microseconds: the held one ends in 2, these in 3
        // and 1. A comparison in milliseconds would see them as equal and could not decide the
        // rows.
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
        // Without a pin the later activity comes first, so c2 leads; c1 can only get there by
        // being pinned.
        QCOMPARE(f.social->lists()->conversations().first().id(), "c2");
        // With the reload held open, no server list can replace the result, and the order checked
        // below comes from the frame alone.
        f.hold("GET /friends"); // the list reload that follows stays open
        f.connectLive();
        f.socket()->deliver({{"type", "conversation_preferences_changed"},
                             {"conversation_id", "c1"},
                             {"preferences", QJsonObject{{"is_pinned", true}, {"updated_at", eventUpdatedAt}}}});
        QFETCH(bool, pinned);
        // The newer change pins c1 and moves it above c2 at once. The older one is dropped and the
        // order stays.
        QCOMPARE(f.social->lists()->conversations().first().id(), pinned ? "c1" : "c2");
        QCOMPARE(f.social->lists()->chatList()->rowCount(), 2);
        // The mark is set even when the frame was applied or found to be older, and it remains
        // because the reload that would clear it has not been answered.
        QVERIFY(f.social->lists()->preferencesStale());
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
        // The count is taken after dispose, so anything sent from here on comes from a timer or
        // handler that survived it.
        const int requests = int(f.transport->requests().size());
        socket->endFromServer();
        // Two minutes cover many 20 s ping ticks and the longest back-off of 8 s, and the socket's
        // end just before would normally have started a reconnect.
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
        // Inactive is read against the current side: a visible app that loses focus stays in the
        // foreground, while a hidden one that becomes inactive is visible again and resumes.
        QTest::newRow("focus lost") << true << AppLifecycleState::Inactive << ForegroundStep::Stay;
        QTest::newRow("minimised") << true << AppLifecycleState::Hidden << ForegroundStep::Pause;
        QTest::newRow("hidden to tray") << true << AppLifecycleState::Paused << ForegroundStep::Pause;
        QTest::newRow("restored with focus") << false << AppLifecycleState::Resumed << ForegroundStep::Resume;
        QTest::newRow("restored without focus") << false << AppLifecycleState::Inactive << ForegroundStep::Resume;
        QTest::newRow("focus back") << true << AppLifecycleState::Resumed << ForegroundStep::Stay;
        QTest::newRow("still hidden") << false << AppLifecycleState::Paused << ForegroundStep::Stay;
        // Detached does not count as going to the background, so closing the app starts no pause.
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
        // Losing focus alone must not pause the session, or switching windows would change which
        // messages are notified.
        lifecycle.setState(AppLifecycleState::Inactive);
        QVERIFY(f.social->session()->inForeground());
        lifecycle.setState(AppLifecycleState::Hidden);
        QVERIFY(!f.social->session()->inForeground());
        // Frames from connecting are removed, so the single ping found below can only come from
        // the resume.
        f.socket()->sent.clear();
        // The window comes back without focus, so the state never passes through Resumed; the link
        // must resume on Inactive all the same.
        lifecycle.setState(AppLifecycleState::Inactive);
        QVERIFY(f.social->session()->inForeground());
        QCOMPARE(f.socket()->sent, QList<QString>{R"({"type":"ping"})"}); // the resume probe
    }
};

QTEST_GUILESS_MAIN(TestSocialRealtime)
#include "tst_social_realtime.moc"
