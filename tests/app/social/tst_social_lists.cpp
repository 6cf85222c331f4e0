/*
 * Runs a social controller against a fake transport and a hand-moved clock, and checks its list
 * reload, its token refresh and how it is disposed of. A test sets replies for routes, calls the
 * controller through observe, then compares its state with the requests, change signals and
 * diagnostics the fixture recorded. A held route leaves its request open, so the state midway can
 * be checked before an answer, a failure or a clock advance ends it. Replies have to be set before
 * the call that asks for them. Each test builds its own fixture, so no state passes between tests.
 */
#include "social_fixture.h"

#include <QPointer>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

// Qt Test runs each private slot as a test. One with a _data twin runs once per row, and QFETCH
// and QTEST find a row's values by column name, so the names must match exactly.
class TestSocialLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoCallersShareOneReload()
    {
        SocialFixture f;
        f.hold("GET /friends");
        // The friends request is still open when the second call comes, so that call finds a
        // reload running and has to join it.
        auto first = observe(f.social->refreshLists());
        auto second = observe(f.social->refreshLists());
        QVERIFY(!first->done && !second->done);
        f.transport->answer(0, FakeTransport::json(200, {{"friends", QJsonArray{QJsonObject{{"id", "f1"}}, 7}}}));
        QVERIFY(first->done && second->done);
        // Two callers waited, yet each route was asked once; a second reload would make these
        // counts 2.
        for (const QString &route : SocialFixture::kListRoutes)
            QCOMPARE(f.sent(route), 1);
        QCOMPARE(f.social->friends().size(), 1); // the number in the list is skipped
        QVERIFY(f.social->listsOk() && f.social->listsLoaded());
        QCOMPARE(f.diagnostics.events().constLast().name(), "6_home_lists_done");
        QCOMPARE(f.diagnostics.events().constLast().detail(), "ok");

        // The next call starts a new reload (its friends request is held again).
        auto next = observe(f.social->refreshLists());
        // The count goes from 1 to 2: a finished reload is not handed out again as a cached
        // result.
        QCOMPARE(f.sent("GET /friends"), 2);
        QVERIFY(!next->done);
    }

    // A failure in the four main requests or their conversion fails the reload; the later
    // ones keep their old value on their own.
    void failures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("friendsAfter");
        QTest::addColumn<QString>("blocksAfter");
        // The friends request itself succeeds here with two entries, but the list stays at 1:
        // friends are not taken over when another main request fails.
        QTest::newRow("inbox refused") << "GET /friends/requests?box=inbox" << "500" << true << "api" << 1 << "b1";
        QTest::newRow("count times out") << "GET /friends/requests/unread-count" << "hold" << true << "network" << 1 << "b1";
        // Here the requests succeed and the conversion of the conversations fails. Friends have
        // been replaced by then (2), while the blocks stay at b1.
        QTest::newRow("entry of wrong types") << "GET /conversations" << "types" << true << "network" << 2 << "b1";
        QTest::newRow("blocks refused") << "GET /blocks" << "500" << false << "" << 2 << "b1";
        // The blocks do move on to b2, so one failing later request does not hold back another.
        QTest::newRow("announcements unreachable") << "GET /auth/announcements" << "transport" << false << "" << 2 << "b2";
    }
    void failures()
    {
        QFETCH(QString, route);
        QFETCH(QString, how);
        SocialFixture f;
        // The first reload sets the old state: one friend, block b1, one chat. The replies set
        // after it differ in all three, so an old value can be told from a new one.
        f.reply("GET /friends", 200, {{"friends", QJsonArray{QJsonObject{{"id", "f1"}}}}});
        f.reply("GET /blocks", 200, {{"blocks", QJsonArray{QJsonObject{{"id", "b1"}}}}});
        f.replyConversations({conversationJson("c1")});
        f.reload();

        f.reply("GET /friends", 200, {{"friends", QJsonArray{QJsonObject{{"id", "f1"}}, QJsonObject{{"id", "f2"}}}}});
        f.reply("GET /blocks", 200, {{"blocks", QJsonArray{QJsonObject{{"id", "b2"}}}}});
        f.replyConversations({conversationJson("c1"), conversationJson("c2")});
        // The failure replaces the reply of one route and leaves the others offering their new
        // values. In the "types" case the route is the conversations list, where c2 comes with its
        // unread count as the string "3".
        if (how == "500")
            f.reply(route, 500, apiError("server_error"));
        else if (how == "hold")
            f.hold(route);
        else if (how == "types")
            f.replyConversations({conversationJson("c1"), QJsonObject{{"id", "c2"}, {"unread", "3"}}});
        else
            f.routes[route] = [](const HttpRequest &) -> std::optional<HttpResponse> { return std::nullopt; };
        // With no entry for the route the request stays open in the transport, which the open
        // count of 1 below confirms, so the test can break its connection by hand.
        if (how == "transport")
            f.routes.remove(route);

        // The first reload has already signalled changes, so the test counts from here. The second
        // may add just one signal, however many lists it replaces.
        const auto changesBefore = f.socialChanges->size();
        auto done = observe(f.social->refreshLists());
        // Moving the clock by the full request limit makes the held request time out without any
        // real waiting.
        if (how == "hold")
            f.clock.advance(ApiClient::kRequestTimeoutMs);
        if (how == "transport") {
            QCOMPARE(f.transport->openCount(), 1);
            f.transport->fail(0, "connection reset");
        }
        // A failed reload still finishes without an error for its caller. The failure has to be
        // read from listsFailed() and errorText().
        QVERIFY(done->done && !done->error);

        QTEST(f.social->listsFailed(), "failed");
        QCOMPARE(f.social->listsOk(), !f.social->listsFailed());
        QVERIFY(f.social->listsLoaded());
        QCOMPARE(f.socialChanges->size(), changesBefore + 1);
        QFETCH(QString, error);
        // A reload that counts as good leaves no text, even when blocks were refused. A time-out
        // or a failed conversion gives the fixed network text, and a refusal by the server gives
        // some other text.
        if (error.isEmpty())
            QVERIFY(!f.social->errorText());
        else if (error == "network")
            QCOMPARE(f.social->errorText(), SocialController::kNetworkFailure);
        else
            QVERIFY(f.social->errorText() && *f.social->errorText() != SocialController::kNetworkFailure);
        QTEST(int(f.social->friends().size()), "friendsAfter");
        QTEST(f.social->blocks().constFirst().value("id").toString(), "blocksAfter");
        QCOMPARE(f.social->conversations().size(), f.social->listsFailed() ? 1 : 2);
        QCOMPARE(f.social->chatList()->rowCount(), f.social->conversations().size());
        const auto &last = f.diagnostics.events().constLast();
        QCOMPARE(last.detail(), f.social->listsFailed() ? "failed" : "ok");
        QCOMPARE(last.isError(), f.social->listsFailed());
    }

    // A local preference change that the server has not reflected yet survives a reload.
    void preferenceCarryOver_data()
    {
        // The held preferences carry the time ...000002Z, so the rows lie one microsecond before,
        // at and after it. On equal times the server's value wins.
        QTest::addColumn<QJsonValue>("serverUpdatedAt");
        QTest::addColumn<bool>("pinned");
        QTest::newRow("server older") << QJsonValue("2024-01-01T00:00:00.000001Z") << true;
        // An empty QJsonValue is null, so updated_at is present but holds no time; such an entry
        // does not override the held one.
        QTest::newRow("server without time") << QJsonValue() << true;
        QTest::newRow("server same time") << QJsonValue("2024-01-01T00:00:00.000002Z") << false;
        QTest::newRow("server newer") << QJsonValue("2024-01-01T00:00:00.000003Z") << false;
    }
    void preferenceCarryOver()
    {
        QFETCH(QJsonValue, serverUpdatedAt);
        SocialFixture f;
        // This reload takes the place of a local change: it leaves c1 held as pinned, with a time
        // the next reply is compared with.
        f.replyConversations({conversationJson(
            "c1", {}, QJsonObject{{"is_pinned", true}, {"updated_at", "2024-01-01T00:00:00.000002Z"}})});
        f.reload();
        QVERIFY(f.social->conversations().first().isPinned());

        f.replyConversations({conversationJson("c1", {}, QJsonObject{{"is_pinned", false}, {"updated_at", serverUpdatedAt}}),
                              conversationJson("c2")});
        f.reload();
        // Looked up by id because the second reply adds c2, and the place in the list can depend
        // on pinning.
        const auto c1 = std::find_if(f.social->conversations().begin(), f.social->conversations().end(),
                                     [](const ConversationSummary &c) { return c.id() == "c1"; });
        QTEST(c1->isPinned(), "pinned");
        QVERIFY(c1->hasPreferences());
    }

    void reloadRefreshesTheOpenTitle()
    {
        SocialFixture f;
        // This sets the open id without opening the conversation, so the title can only come from
        // the reloaded list.
        f.probe().openConversationId() = "c2";
        f.replyConversations({conversationJson("c1"), conversationJson("c2")});
        f.reload();
        QCOMPARE(f.social->openTitle(), "title c2");
    }

    void requestRefreshesTokenOnce_data()
    {
        // A refresh follows a 401 or the code token_expired, even with status 400. A 403, or a 400
        // with another code, goes to the caller after one send.
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QString>("firstCode");
        QTest::addColumn<bool>("refreshWorks");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("failureStatus"); // 0: success
        QTest::newRow("401 refreshed") << 401 << "unauthenticated" << true << 200 << 2 << 1 << 0;
        QTest::newRow("token_expired refreshed") << 400 << "token_expired" << true << 200 << 2 << 1 << 0;
        // The second status is not reached: when the refresh is refused, the request is not sent
        // again.
        QTest::newRow("refresh fails") << 401 << "unauthenticated" << false << 200 << 1 << 1 << 401;
        // The second 401 is final. Refreshing again here could go on without end.
        QTest::newRow("401 again") << 401 << "unauthenticated" << true << 401 << 2 << 1 << 401;
        QTest::newRow("403") << 403 << "forbidden" << true << 200 << 1 << 0 << 403;
        QTest::newRow("invalid_credentials") << 400 << "invalid_credentials" << true << 200 << 1 << 0 << 400;
    }
    void requestRefreshesTokenOnce()
    {
        QFETCH(int, firstStatus);
        QFETCH(QString, firstCode);
        QFETCH(bool, refreshWorks);
        QFETCH(int, secondStatus);
        SocialFixture f;
        int sends = 0;
        QStringList tokens;
        // The handler answers by counting sends and notes the token of each one, so the test can
        // see which token the repeated request carried.
        f.routes["GET /blocks"] = [&](const HttpRequest &r) {
            tokens << QString::fromLatin1(r.header("Authorization").value_or(""));
            return ++sends == 1 ? FakeTransport::json(firstStatus, apiError(firstCode))
                                : FakeTransport::json(secondStatus, secondStatus == 200 ? QJsonObject{{"ok", true}}
                                                                                        : apiError("unauthenticated"));
        };
        f.reply("POST /auth/token/refresh", refreshWorks ? 200 : 401,
                refreshWorks ? QJsonObject{{"access_token", "acc-2"}, {"refresh_token", "ref-2"}} : apiError("invalid_token"));

        auto out = observe(f.social->_api(HttpMethod::Get, "/blocks"));
        QVERIFY(out->done);
        QTEST(sends, "sends");
        QTEST(f.sent("POST /auth/token/refresh"), "refreshes");
        QFETCH(int, failureStatus);
        if (failureStatus == 0) {
            QCOMPARE(out->value->value("ok"), true);
            // The repeat must read the token anew; sending the first request again unchanged would
            // show acc-1 twice.
            QCOMPARE(tokens, QStringList({"Bearer acc-1", "Bearer acc-2"}));
        } else {
            const auto e = exceptionAs<ApiException>(out->error);
            QVERIFY(e);
            QCOMPARE(e->status(), failureStatus);
        }
    }

    void twoExpiredRequestsShareOneRefresh()
    {
        SocialFixture f;
        QSet<QByteArray> refreshed;
        // The reply depends on the token and not on a count, so both requests fail with the old
        // one, whatever their order.
        f.routes["GET /blocks"] = [&](const HttpRequest &r) {
            const QByteArray token = r.header("Authorization").value_or("");
            return token == "Bearer acc-2" ? FakeTransport::json(200, {}) : FakeTransport::json(401, apiError("token_expired"));
        };
        f.hold("POST /auth/token/refresh");
        auto a = observe(f.social->_api(HttpMethod::Get, "/blocks"));
        auto b = observe(f.social->_api(HttpMethod::Get, "/blocks"));
        QCOMPARE(f.sent("POST /auth/token/refresh"), 1);
        f.transport->answer(0, FakeTransport::json(200, {{"access_token", "acc-2"}, {"refresh_token", "ref-2"}}));
        QVERIFY(a->done && b->done && !a->error && !b->error);
        // Two requests, each sent once with the old token and once with acc-2, make four.
        QCOMPARE(f.sent("GET /blocks"), 4);
    }

    void disposeLeavesNoTimerAndNotifiesNobody()
    {
        SocialFixture f;
        f.hold("GET /conversations");
        auto done = observe(f.social->refreshLists());
        f.social->dispose();
        QCOMPARE(f.clock.pendingTimers(), 1); // only the held request's own time limit
        // This sets the reply for later requests; the one already open still needs its own answer
        // below.
        f.replyConversations({conversationJson("c1")});
        f.transport->answer(0, FakeTransport::json(200, {{"conversations", QJsonArray{conversationJson("c1")}}}));
        QVERIFY(done->done);
        // The running reload still stores what it received after disposal. What stops is the
        // change signal and the follow-up requests.
        QVERIFY(f.social->listsLoaded());
        QCOMPARE(f.social->conversations().size(), 1);
        QCOMPARE(f.socialChanges->size(), 0);
        QCOMPARE(f.sent("GET /chat/retention"), 0); // no new work after disposal
        QCOMPARE(f.clock.pendingTimers(), 0);
    }

    // A released controller lives on, disposed, until the work that was waiting ends, and is
    // deleted on the next turn of the event loop after that.
    void releaseWaitsForRunningWork()
    {
        SocialFixture f;
        // This release() gives up the fixture's ownership without deleting; social->release()
        // below is the controller's own method. The QPointer turns null when the object is
        // destroyed, which makes the deletion visible.
        QPointer<SocialController> social = f.social.release();
        f.hold("GET /conversations");
        auto done = observe(social->refreshLists());
        social->release();
        // Carries out deferred deletions already posted. Had release() posted one while the reload
        // was waiting, the pointer would be null on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(social);
        QVERIFY(social->disposed());

        f.transport->answer(0, FakeTransport::json(200, {{"conversations", QJsonArray{conversationJson("c1")}}}));
        QVERIFY(done->done && !done->error);
        QTRY_VERIFY(!social);

        // With nothing running it goes at once.
        QPointer<SocialController> idle = f.makeController().release();
        idle->release();
        QTRY_VERIFY(!idle);
    }
};

// Runs the tests under a QCoreApplication, without a window system. The .moc include after it is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSocialLists)
#include "tst_social_lists.moc"
