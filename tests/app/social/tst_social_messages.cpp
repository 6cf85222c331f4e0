/*
 * Checks the message side of the social controller: paging a thread, sending and retrying, drafts,
 * read receipts, message actions, chat preferences, and opening or switching chats. A test usually
 * opens a conversation through the fixture, sets or holds the next replies, calls the controller
 * and then compares the thread, the drafts and the posted bodies. The client request id links a
 * local unsent copy with the server's message, so many tests read it from the thread or from the
 * last posted body. Steps that overlap, such as a reload during a send, are put in order by
 * holding one request and answering it later.
 */
#include "messages_fixture.h"

#include <QDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const QString kSendRoute = "POST /conversations/c1/messages";

// The first page of c1 now holds m1..m3 and "s4", the server's copy of "hi" sent as `requestId`.
void replyPageWithServerCopy(MessagesFixture &f, const QString &requestId)
{
    // The server's copy differs from the local one in its message id, so the request id is what
    // ties the two together. The new reply replaces the page set by open().
    QJsonArray items = pageJson(1, 3)["messages"].toArray();
    items.append(messageJson("s4", 4, {{"client_request_id", requestId}, {"body", "hi"}}));
    f.reply(pageKey("c1"), 200, {{"messages", items}});
}

// A local copy gets its message id from its request id: "r2" appears in the thread as
// "pending-r2".
ChatMessage localCopy(const QString &requestId, const QString &conversationId = "c1")
{
    return ChatMessage::pending("x", requestId, conversationId, "u1", Instant::fromMicros(0));
}

// The server's copy of the one held send to c1.
HttpResponse deliveredCopy(MessagesFixture &f, const QString &id, qint64 seq)
{
    // The controller makes the request id while sending, so it can only be read from the posted
    // body. Call this after the send, as constLast() needs at least one request.
    const QJsonObject body = f.bodyOf(f.requestsTo("/conversations/c1/messages").constLast());
    return FakeTransport::json(201, messageJson(id, seq, {{"client_request_id", body["client_request_id"]}}));
}

} // namespace

class TestSocialMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstPageSize_data()
    {
        // Pages hold up to 30 messages. Opening with 11 to 40 gives a full page of 30, so older
        // ones may exist; 12 to 40 gives 29, which means the start has been reached.
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("30") << 11 << true;
        QTest::newRow("29") << 12 << false;
    }
    void firstPageSize()
    {
        QFETCH(int, first);
        MessagesFixture f;
        f.open("c1", first, 40);
        QTEST(f.social->thread()->hasMore(), "hasMore");
        QCOMPARE(f.social->thread()->messages().size(), 41 - first);
        QVERIFY(!f.social->thread()->openingConversation());

        // Without more, an older page is not even asked for.
        observe(f.social->loadMessages(first));
        QCOMPARE(f.sent(pageKey("c1", first)), f.social->thread()->hasMore() ? 1 : 0);
    }

    void olderPagesGoInFrontOnce()
    {
        MessagesFixture f;
        f.open("c1", 11, 40);
        // Held so that the second call arrives while the first is running; it must end at once
        // without a request of its own.
        f.hold(pageKey("c1", 11));
        auto older = observe(f.social->loadMessages(11));
        auto again = observe(f.social->loadMessages(11));
        QVERIFY(f.social->thread()->loadingOlder() && again->done);
        QCOMPARE(f.sent(pageKey("c1", 11)), 1);

        // The page overlaps the held ones by two messages.
        f.transport->answer(0, FakeTransport::json(200, pageJson(1, 12)));
        QVERIFY(older->done && !f.social->thread()->loadingOlder());
        QStringList expected;
        for (int seq = 1; seq <= 40; ++seq)
            expected << QStringLiteral("m%1").arg(seq);
        // 30 held messages and 12 from the page, less the two in both, make 40. Comparing the
        // whole id list checks the order and that m11 and m12 appear once.
        QCOMPARE(idsOf(f.social->thread()->messages()), expected);
        // The older page brought 12 messages, fewer than a full 30, so nothing is left to ask for.
        QVERIFY(!f.social->thread()->hasMore());
    }

    void firstPageKeepsUnsentCopies()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        // Two copies the server has not confirmed: the coming page contains r1 as s4 and knows
        // nothing of r2.
        f.social->thread()->setMessages(f.social->thread()->messages() + QList<ChatMessage>{
            localCopy("r1"), localCopy("r2").copyWith(MessageDelivery::Failed, QStringLiteral("boom"))});
        QJsonObject page = pageJson(1, 3);
        QJsonArray items = page["messages"].toArray();
        items.append(messageJson("s4", 4, {{"client_request_id", "r1"}}));
        f.reply(pageKey("c1"), 200, {{"messages", items}});

        observe(f.social->loadMessages());
        // A first page replaces the held messages, but s4 takes the place of r1, and r2 stays at
        // the end with its failed state. Dropping r2 would lose text the user wrote.
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2", "m3", "s4", "pending-r2"}));
        QCOMPARE(f.social->thread()->messages().constLast().delivery(), MessageDelivery::Failed);
        QVERIFY(f.social->thread()->knownMessageIds().contains("s4"));
    }

    void readReceipts()
    {
        MessagesFixture f;
        f.open("c1", 1, 40);
        observe(f.social->loadMessages()); // nothing new
        f.reply(pageKey("c1"), 200, pageJson(1, 41));
        observe(f.social->loadMessages());
        // Three loads gave two receipts: opening reported 40, the unchanged page sent nothing, and
        // the page up to 41 reported 41.
        QCOMPARE(f.bodiesTo("/conversations/c1/read"),
                 QList<QJsonObject>({{{"last_read_seq", 40}}, {{"last_read_seq", 41}}}));

        // A refused receipt is reported, and its seq is not sent again.
        f.reply("POST /conversations/c1/read", 500, apiError("server_error"));
        f.reply(pageKey("c1"), 200, pageJson(1, 42));
        observe(f.social->loadMessages());
        QVERIFY(!f.social->errorText().isNull());
        observe(f.social->loadMessages());
        // The third receipt is the refused one for 42; the load after it added none.
        QCOMPARE(f.bodiesTo("/conversations/c1/read").size(), 3);
        // The seq is kept as read even though the server refused it, so the next load finds
        // nothing newer to report.
        QCOMPARE(f.social->thread()->readSeqs().value("c1"), 42);
    }

    void sendFailures_data()
    {
        // Each row leaves a failed copy in the thread. Time-outs, lost connections and 503 also
        // put it in the retry queue, while 400 and 409 do not, so those are not posted again by
        // themselves.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("queued");
        QTest::newRow("time-out") << "timeout" << true;
        QTest::newRow("network") << "network" << true;
        QTest::newRow("503") << "503" << true;
        QTest::newRow("400") << "400" << false;
        QTest::newRow("409") << "409" << false;
    }
    void sendFailures()
    {
        QFETCH(QString, how);
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->saveDraft("c1", "hi");
        if (how == "timeout" || how == "network")
            f.hold(kSendRoute);
        else
            f.reply(kSendRoute, how.toInt(), apiError("refused"));

        // The spaces around the text are removed before sending, so the copy below holds "hi".
        auto sent = observe(f.social->send("  hi  "));
        if (how == "timeout")
            f.clock.advance(ApiClient::kRequestTimeoutMs);
        if (how == "network")
            f.transport->fail(0, "connection reset");

        // Unlike a list reload, a failed send passes its error to the caller, besides putting the
        // same text on the copy and in errorText().
        QVERIFY(sent->done && sent->error);
        const ChatMessage &copy = f.social->thread()->messages().constLast();
        QCOMPARE(copy.delivery(), MessageDelivery::Failed);
        QCOMPARE(copy.body(), "hi");
        QVERIFY(!copy.errorText().isEmpty());
        QCOMPARE(copy.errorText(), f.social->errorText());
        if (how == "timeout")
            QCOMPARE(copy.errorText(), SocialController::kNetworkFailure);
        QTEST(f.social->thread()->retryQueue().contains(copy.clientRequestId()), "queued");
        // The draft outlives the failure, so the text is still there for the composer.
        QVERIFY(f.social->drafts().hasDraft("c1"));
    }

    // The server took a message whose reply was lost: when a reload shows it delivered, the
    // composer must not still hold its text, but keeps whatever the user has typed since.
    void reloadFindingAFailedSendDeliveredClearsItsDraft_data()
    {
        // Spaces around the text do not count when the draft is compared with the message: " hi "
        // still matches "hi" and is cleared. A draft that merely begins with the text, like "hi
        // there", is kept.
        QTest::addColumn<QString>("draftMeanwhile");
        QTest::addColumn<QString>("draftAfter");
        QTest::newRow("still its text") << " hi " << "";
        QTest::newRow("typed on") << "hi there" << "hi there";
    }
    void reloadFindingAFailedSendDeliveredClearsItsDraft()
    {
        QFETCH(QString, draftMeanwhile);
        QFETCH(QString, draftAfter);
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->saveDraft("c1", "hi");
        f.reply(kSendRoute, 503, apiError("server_error"));
        auto sent = observe(f.social->send("hi"));
        QVERIFY(sent->done && sent->error);
        // The id has to be taken now, from the failed copy; after the reload that copy is gone.
        const QString requestId = f.social->thread()->messages().constLast().clientRequestId();
        f.social->saveDraft("c1", draftMeanwhile);

        replyPageWithServerCopy(f, requestId);
        observe(f.social->loadMessages());
        // The server's copy takes the place of the failed one; without the match by request id the
        // message would appear twice.
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2", "m3", "s4"}));
        QCOMPARE(f.social->loadDraft("c1"), draftAfter);
    }

    // A post that times out after a reload already showed its message delivered leaves the
    // delivered copy alone: it is neither shown as failed nor queued for a second post.
    void postFailingAfterAReloadFoundItDelivered()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->saveDraft("c1", "hi");
        f.hold(kSendRoute);
        auto sent = observe(f.social->send("hi"));
        const QString requestId = f.social->thread()->messages().constLast().clientRequestId();

        // The order matters: the reload has to show the message delivered while the post is still
        // open, and only then may the clock run past the time limit.
        replyPageWithServerCopy(f, requestId);
        observe(f.social->loadMessages());
        f.clock.advance(ApiClient::kRequestTimeoutMs);

        // The time-out is not passed on as an error, because the message is already known to be
        // delivered.
        QVERIFY(sent->done && !sent->error);
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2", "m3", "s4"}));
        QCOMPARE(f.social->thread()->messages().constLast().delivery(), MessageDelivery::Sent);
        QVERIFY(f.social->thread()->retryQueue().isEmpty());
        QVERIFY(!f.social->drafts().hasDraft("c1"));
    }

    void sendSuccess()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->saveDraft("c1", "hello");
        f.social->setReply(f.social->thread()->messages().at(1));
        auto sent = observe(f.social->send("  hello  ", QStringLiteral("m2")));
        QVERIFY(sent->done && !sent->error);

        const QJsonObject body = f.bodiesTo("/conversations/c1/messages").constLast();
        QCOMPARE(body["body"], "hello");
        QCOMPARE(body["reply_to_id"], "m2");
        QCOMPARE(body["client_request_id"].toString().size(), 36);
        // The server's copy s100 replaces the local one in its place, so no pending id is left in
        // the thread.
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2", "m3", "s100"}));
        QVERIFY(!f.social->thread()->replyTarget() && f.social->errorText().isNull());
        QVERIFY(f.social->thread()->knownMessageIds().contains("s100"));
        QVERIFY(!f.social->drafts().hasDraft("c1"));
        // The file itself must go, not just its text, or the draft could come back when the drafts
        // are next read from disk.
        QVERIFY(!QFile::exists(f.social->drafts()._file("c1")));
        QCOMPARE(f.sent("GET /conversations"), 2); // the list reload after the send

        observe(f.social->send("plain"));
        // Without a reply the key is left out altogether rather than sent as null, and the target
        // of the send before does not carry over.
        QVERIFY(!f.bodiesTo("/conversations/c1/messages").constLast().contains("reply_to_id"));
    }

    // The message went out: a draft file that cannot be removed is no reason to report a
    // failure (the thread page would keep the text and invite a second send).
    void sendSucceedsWhenTheDraftFileStays()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->saveDraft("c1", "hello");
        const QString path = f.social->drafts()._file("c1");
        QVERIFY(QFile::remove(path) && QDir().mkpath(path + "/blocker")); // a folder cannot be removed as a file

        auto sent = observe(f.social->send("hello"));
        QVERIFY(sent->done && !sent->error);
        QCOMPARE(f.social->thread()->messages().constLast().delivery(), MessageDelivery::Sent);
        // A folder still stands at the draft's path, yet the draft counts as gone.
        QVERIFY(!f.social->drafts().hasDraft("c1"));
    }

    // A resent message that is delivered takes its draft along only while the draft still
    // holds that text.
    void resentMessageClearsItsDraft_data()
    {
        // The queued rows resend through syncOnce() and the others through retryMessage(). Both
        // must apply the same rule, in which " hello " with its spaces still matches "hello".
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("retry, same text") << false << " hello " << true;
        QTest::newRow("retry, text changed") << false << "hello again" << false;
        QTest::newRow("queued, same text") << true << "hello" << true;
        QTest::newRow("queued, text changed") << true << "hello again" << false;
    }
    void resentMessageClearsItsDraft()
    {
        QFETCH(bool, queued);
        QFETCH(QString, draft);
        MessagesFixture f;
        f.open("c1");
        // A 503 is the kind of failure that queues the message, which the queued rows depend on.
        f.reply("POST /conversations/c1/messages", 503, apiError("unavailable"));
        QVERIFY(observe(f.social->send(" hello "))->error);
        f.social->saveDraft("c1", draft);

        f.acceptSends("c1");
        if (queued) {
            // The sync brings no events, so the delivery checked below comes from the retry queue
            // and not from a message in the sync reply.
            f.reply("GET /sync?after=0", 200, {{"events", QJsonArray()}});
            QVERIFY(observe(f.social->syncOnce())->done);
        } else {
            QVERIFY(observe(f.social->retryMessage(f.social->thread()->messages().constLast()))->done);
        }
        QCOMPARE(f.social->thread()->messages().constLast().delivery(), MessageDelivery::Sent);
        QTEST(f.social->loadDraft("c1").isEmpty(), "cleared");
    }

    void retryGuards()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.reply(kSendRoute, 503, apiError("server_error"));
        observe(f.social->send("hi"));
        const ChatMessage failed = f.social->thread()->messages().constLast();
        QVERIFY(f.social->thread()->retryQueue().contains(failed.clientRequestId()));

        // The route is held from here on, so a retry that does get through stays open and can be
        // seen while it runs.
        f.hold(kSendRoute);
        const ChatMessage noRequestId =
            ChatMessage::fromMap(messageJson("x", 5)).copyWith(MessageDelivery::Failed, QStringLiteral("e"));
        // A retry of these ends without a post to c1: m1 has not failed, the second has no request
        // id, and the third belongs to another conversation.
        for (const ChatMessage &m :
             {f.social->thread()->messages().first(), noRequestId, localCopy("r9", "c2").copyWith(MessageDelivery::Failed, {})})
            QVERIFY(observe(f.social->retryMessage(m))->done);
        QCOMPARE(f.sent(kSendRoute), 1);

        // A second tap while the first retry runs finds the copy sending.
        auto first = observe(f.social->retryMessage(failed));
        // The test's own value still says Failed, so the guard has to look at the copy in the
        // thread, which is already Sending. Going by the argument would post the message twice.
        auto second = observe(f.social->retryMessage(failed));
        QVERIFY(second->done);
        QCOMPARE(f.sent(kSendRoute), 2);
        QCOMPARE(f.social->thread()->messages().constLast().delivery(), MessageDelivery::Sending);

        // The answer carries the request id of the retry's own post, so s9 replaces the failed
        // copy and the retry queue ends up empty.
        f.transport->answer(0, deliveredCopy(f, "s9", 9));
        QVERIFY(first->done && !first->error);
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2", "m3", "s9"}));
        QVERIFY(f.social->thread()->retryQueue().isEmpty());
    }

    void messageActions()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.reply("POST /messages/m2/retract", 200, {});
        f.reply("POST /messages/m3/hide", 403, apiError("forbidden"));
        f.reply("POST /conversations/direct", 200, {{"conversation_id", "c2"}});

        // A successful retract posts an empty object and then loads the first page again, which
        // brings its count from 1 to 2.
        observe(f.social->retract("m2"));
        QCOMPARE(f.bodiesTo("/messages/m2/retract"), QList<QJsonObject>({QJsonObject()}));
        QCOMPARE(f.sent(pageKey("c1")), 2);

        // A refused hide sets the error text and does not reload, so the count stays at 2.
        observe(f.social->hide("m3"));
        QVERIFY(!f.social->errorText().isNull());
        QCOMPARE(f.sent(pageKey("c1")), 2);

        // Forwarding takes two requests: the first gets the direct conversation with bob, here c2,
        // and the second posts there with an empty body and the id of the source message. It also
        // leaves no trace of the earlier error text.
        auto forwarded = observe(f.social->forward("m1", "bob"));
        QVERIFY(forwarded->done && f.social->errorText().isNull());
        const QJsonObject body = f.bodiesTo("/conversations/c2/messages").constLast();
        QCOMPARE(body["forward_from_id"], "m1");
        QCOMPARE(body["body"], "");
        QCOMPARE(f.bodiesTo("/conversations/direct").constLast()["public_id"], "bob");
        QCOMPARE(f.social->thread()->messages().size(), 3); // it arrives through the reload or the sync
    }

    void preferenceReplies_data()
    {
        // Status 200 alone does not confirm a change: the reply must contain preferences of the
        // right types, so "yes" for a flag counts as unconfirmed. An empty error column asks for
        // some text without fixing which.
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("confirmed") << 200
                                   << QJsonObject{{"preferences", QJsonObject{{"is_pinned", true}, {"notifications_muted", false}}}}
                                   << true << QString();
        QTest::newRow("malformed") << 200 << QJsonObject{{"preferences", QJsonObject{{"is_pinned", "yes"}}}} << false
                                   << "服务未确认偏好设置";
        QTest::newRow("no preferences") << 200 << QJsonObject() << false << "服务未确认偏好设置";
        QTest::newRow("refused") << 403 << apiError("forbidden") << false << "";
    }
    void preferenceReplies()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        MessagesFixture f;
        f.hold("PATCH /conversations/c2/preferences");
        auto update = observe(f.social->updateConversationPreferences("c2", true, std::nullopt, std::nullopt));
        QVERIFY(f.social->lists()->updatingPreferences("c2"));
        // While one update of a chat runs, another for the same chat returns false at once and
        // sends nothing.
        auto busy = observe(f.social->updateConversationPreferences("c2", true, std::nullopt, std::nullopt));
        QVERIFY(busy->done && busy->value == false);
        // Options passed as nullopt are left out of the body, so the server is asked to change the
        // pin and nothing else.
        QCOMPARE(f.bodiesTo("/conversations/c2/preferences"), QList<QJsonObject>({{{"is_pinned", true}}}));

        f.transport->answer(0, FakeTransport::json(status, reply));
        QVERIFY(update->done);
        QTEST(*update->value, "ok");
        QVERIFY(!f.social->lists()->updatingPreferences("c2"));
        // A confirmed pin moves c2 to the front. In the other rows g1 still leads, so an
        // unconfirmed change does not alter the order.
        QCOMPARE(f.social->lists()->conversations().first().id(), *update->value ? "c2" : "g1"); // pinned goes first
        if (*update->value)
            QVERIFY(f.social->errorText().isNull());
        else if (!error.isEmpty())
            QCOMPARE(f.social->errorText(), error);
        else
            QVERIFY(!f.social->errorText().isNull());
    }

    void preferencesNeedServerSupport()
    {
        MessagesFixture f;
        // This is turned down before any request goes out, with a result of false and a fixed
        // text.
        auto update = observe(f.social->updateConversationPreferences("g1", true, std::nullopt, std::nullopt));
        QVERIFY(update->done && update->value == false);
        QCOMPARE(f.social->errorText(), "当前服务尚未启用会话偏好");
        QCOMPARE(f.sent("PATCH /conversations/g1/preferences"), 0);
    }

    void deletingTheOpenChatClosesIt()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        // The reply has to contain both flags, since one without preferences would count as
        // unconfirmed and the chat would stay open.
        f.reply("PATCH /conversations/c1/preferences", 200,
                {{"preferences", QJsonObject{{"is_pinned", false}, {"notifications_muted", false}}}});
        f.replyConversations({withPreferences(conversationJson("c2"))});
        auto update = observe(f.social->updateConversationPreferences("c1", std::nullopt, std::nullopt, std::nullopt, true));
        QVERIFY(update->done && update->value == true);
        QCOMPARE(f.bodiesTo("/conversations/c1/preferences"), QList<QJsonObject>({{{"delete_chat", true}}}));
        QVERIFY(f.social->thread()->messages().isEmpty());
        QVERIFY(f.social->thread()->openConversationId().isNull());
        QCOMPARE(f.social->lists()->conversations().size(), 1);
    }

    void ensureMessageLoaded_data()
    {
        // The opened page holds 971 to 1000. Going back 30 at a time gives 941 to 970, 911 to 940
        // and 881 to 910, so m900 is found on the third page.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("pages");
        QTest::newRow("three pages back") << "m900" << true << 3;
        // The search gives up after 24 pages, at message 251. The loop in the test prepares 33, so
        // it is the controller's limit that ends it and not a lack of replies.
        QTest::newRow("never") << "nope" << false << 24;
        QTest::newRow("already held") << "m990" << true << 0;
    }
    void ensureMessageLoaded()
    {
        QFETCH(QString, id);
        MessagesFixture f;
        f.open("c1", 971, 1000);
        for (qint64 before = 971; before > 0; before -= 30)
            f.reply(pageKey("c1", before), 200, pageJson(before - 30, before - 1));
        auto found = observe(f.social->ensureMessageLoaded(id));
        QVERIFY(found->done);
        QTEST(*found->value, "found");
        int pages = 0;
        // Requests for older pages are known by before_seq in the query; the first page is asked
        // for without it.
        for (const auto &r : f.transport->requests())
            pages += r.url.query().contains("before_seq");
        QTEST(pages, "pages");
    }

    void ensureMessageLoadedStopsAtTheStart()
    {
        MessagesFixture f;
        // Exactly 30 messages look like a full page, so the controller must ask once more. The
        // empty reply then ends the search, which would otherwise keep asking for the same page.
        f.open("c1", 1, 30);
        f.reply(pageKey("c1", 1), 200, {{"messages", QJsonArray()}});
        auto found = observe(f.social->ensureMessageLoaded("nope"));
        QVERIFY(found->done && found->value == false);
        QCOMPARE(f.sent(pageKey("c1", 1)), 1);
    }

    // Ids go into paths as single segments; the search text is a query component.
    void requestEncoding()
    {
        MessagesFixture f;
        f.social->setOpenConversationId(QStringLiteral("a/b c"));
        // The slash becomes %2F so that the id stays one path segment, and the space becomes %20.
        f.reply("GET /conversations/a%2Fb%20c/messages?limit=30", 200, pageJson(1, 2));
        // In the query a space becomes a plus sign, and the & and = of the text are escaped so
        // they cannot split it into further parameters. The bare 7 is not a message and is
        // skipped, which leaves one result.
        f.reply("GET /conversations/a%2Fb%20c/search?q=hello+world%26x%3Dy", 200,
                {{"messages", QJsonArray{messageJson("m1", 1), 7}}});
        observe(f.social->loadMessages());
        QCOMPARE(f.social->thread()->messages().size(), 2);
        auto found = observe(f.social->searchMessages("hello world&x=y"));
        QVERIFY(found->done && !found->error);
        QCOMPARE(found->value->size(), 1);

        f.social->setOpenConversationId(QString());
        // With no conversation open the search finishes with an empty result.
        auto none = observe(f.social->searchMessages("x"));
        QVERIFY(none->done && none->value->isEmpty());
    }

    // A send that completes after the user switched conversations leaves the new thread alone.
    void lateSendLeavesTheNewThreadAlone()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->saveDraft("c1", "hi");
        f.hold(kSendRoute);
        auto sent = observe(f.social->send("hi"));
        f.open("c2", 1, 2);
        // A successful send normally clears the reply target, so this one shows whether the late
        // send touches the thread of c2.
        f.social->setReply(f.social->thread()->messages().first());

        f.transport->answer(0, deliveredCopy(f, "s7", 7));
        QVERIFY(sent->done && !sent->error);
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2"}));
        QVERIFY(f.social->thread()->replyTarget());
        // The id is still noted as known although s7 is not shown here, and the draft of c1 is
        // cleared as after any delivered send.
        QVERIFY(f.social->thread()->knownMessageIds().contains("s7"));
        QVERIFY(!f.social->drafts().hasDraft("c1"));
    }

    // A page for a conversation that is no longer open is dropped, first or older.
    void latePagesAreDropped()
    {
        MessagesFixture f;
        f.hold(pageKey("c1"));
        // Called directly on the controller, because the page is held and the opening has to stay
        // unfinished.
        auto opening = observe(f.social->openConversation("c1", "title c1"));
        f.open("c2", 1, 2);
        f.transport->answer(0, FakeTransport::json(200, pageJson(1, 40)));
        QVERIFY(opening->done);
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2"}));
        // The dropped page must not count as read either, since the user never saw its messages in
        // this thread.
        QVERIFY(!f.social->thread()->readSeqs().contains("c1"));
        QCOMPARE(f.sent("POST /conversations/c1/read"), 0);
        QVERIFY(!f.social->thread()->openingConversation());

        // A full page of 30 is needed here, as an older page is not asked for once the start is
        // known.
        f.open("c1", 1, 30);
        f.hold(pageKey("c1", 1));
        observe(f.social->loadMessages(1));
        QVERIFY(f.social->thread()->loadingOlder());
        f.open("c2", 1, 2);
        // Switching chats ends the loading state at once; it does not wait for the old request to
        // be answered.
        QVERIFY(!f.social->thread()->loadingOlder());
        // Seqs -29 to 0 lie just before the held messages, so a page wrongly accepted would appear
        // in front of m1.
        f.transport->answer(0, FakeTransport::json(200, pageJson(-29, 0)));
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList({"m1", "m2"}));
    }

    // The official badge of a direct chat opened by public id does not follow into other chats.
    void officialFlagIsPerOpen()
    {
        MessagesFixture f;
        f.reply("POST /conversations/direct", 200, {{"conversation_id", "d9"}, {"peer", QJsonObject{{"official", true}}}});
        f.reply(pageKey("d9"), 200, pageJson(1, 2));
        f.reply(pageKey("d8"), 200, pageJson(1, 2));
        // Noted before opening, so that the test can check that one open raises the generation by
        // exactly one.
        const int generation = f.social->thread()->openGeneration();

        observe(f.social->openDirect("bot"));
        QCOMPARE(f.social->thread()->openConversationId(), "d9");
        // This reply has no title, and the public id is shown in its place.
        QCOMPARE(f.social->thread()->openTitle(), "bot");
        QCOMPARE(f.social->thread()->openGeneration(), generation + 1);
        QVERIFY(f.social->openOfficial());

        f.open("g1");
        QCOMPARE(f.social->thread()->groupInfo()->value("title"), "Group");
        QVERIFY(!f.social->openOfficial());

        observe(f.social->openDirect("bot"));
        // The conversation id is given here. The direct route would still answer with d9 and the
        // official flag, so ending up in d8 shows that the given id is used.
        observe(f.social->openDirect("carol", QStringLiteral("d8")));
        QCOMPARE(f.social->thread()->openConversationId(), "d8");
        QVERIFY(!f.social->openOfficial());
    }

    void openDirectFailureChangesNothing()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.reply("POST /conversations/direct", 404, apiError("not_found"));
        auto opened = observe(f.social->openDirect("ghost"));
        // The failure shows up in errorText() and not as an error of the call, and the open thread
        // keeps its id and messages.
        QVERIFY(opened->done && !opened->error);
        QVERIFY(!f.social->errorText().isNull());
        QCOMPARE(f.social->thread()->openConversationId(), "c1");
        QCOMPARE(f.social->thread()->messages().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSocialMessages)
#include "tst_social_messages.moc"
