/*
 * Drives the social controller through user lookup, friend codes, friend requests, blocks, account
 * closing and group actions, and checks what it sends, what it stores and which text it shows.
 * Most tests build a fresh fixture, script replies by route or leave a request open, start the
 * action under observe(), then answer, drop or time out the request by hand. Nothing waits for
 * real time, since time-outs come from moving the fixture's clock. The relation and request-id
 * tests skip the network and fill a Contacts object directly. Route strings carry the escaped path
 * and query, so they also pin how ids are encoded.
 */
#include "contacts_fixture.h"

#include "validation/field_validators.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;


namespace {

// Shown when a friend action, the close check or closing the account times out.
const QString kNetwork = SocialController::kNetworkFailure;
// A lookup that times out has its own wording, so a time-out row of lookup() can't use kNetwork.
const QString kLookupNetwork = QStringLiteral("网络连接异常，请检查网络后重试。");
// A dropped connection reads the same for lookups and friend requests, unlike a time-out.
const QString kUnreachable = QStringLiteral("无法连接服务器（https://chat.example.test/api）");

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. Every test builds its own fixture or Contacts object, so no state passes from
// one test or row to the next.
class TestSocialContacts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- user lookup ---

    void lookup_data()
    {
        // The column order must match the order of the streamed values in each row, and the names
        // and types must match the QFETCH lines in lookup().
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("route"); // empty: nothing may be sent
        QTest::addColumn<QString>("how");   // a status, "hold" (time-out) or "drop" (network)
        QTest::addColumn<QString>("code");
        QTest::addColumn<FriendSearchStatus>("status");
        QTest::addColumn<QString>("message"); // searchMessage and errorText; empty: none

        const QString bob = "GET /users/lookup?public_id=bob_1";
        // Blanks around the query, the product prefix and its full-width colon are all cut, so
        // only bob_1 reaches the route. lookup() also compares the stored query with the
        // normalised form.
        QTest::newRow("found, product prefix cut") << " Tavro ： bob_1 " << bob << "200" << "" << FriendSearchStatus::Found << "";
        // Two characters fall below the minimum of four, so the lookup ends as Invalid without a
        // request; the empty route makes lookup() expect an empty list of sent keys.
        QTest::newRow("two letters") << "ab" << "" << "" << "" << FriendSearchStatus::Invalid << "Tavro ID 至少 4 个字符";
        QTest::newRow("blank inside") << "bob 1" << "" << "" << "" << FriendSearchStatus::Invalid
                                      << "Tavro ID 只能包含字母、数字和下划线";
        QTest::newRow("404") << "bob_1" << bob << "404" << "" << FriendSearchStatus::NotFound
                             << "未找到该用户，请核对 Tavro ID 后重试。";
        // The error code counts as well as the status: a 400 with not_found gives the same result
        // and text as a plain 404. The next row shows that another refusal, 403 forbidden, is an
        // Error with its own text.
        QTest::newRow("not_found code") << "bob_1" << bob << "400" << "not_found" << FriendSearchStatus::NotFound
                                        << "未找到该用户，请核对 Tavro ID 后重试。";
        QTest::newRow("refused") << "bob_1" << bob << "403" << "forbidden" << FriendSearchStatus::Error << "无权访问该资源。";
        QTest::newRow("time-out") << "bob_1" << bob << "hold" << "" << FriendSearchStatus::Error << kLookupNetwork;
        // Unlike the time-out row, the request here fails at once, and the message names the
        // server instead of asking the user to check the network.
        QTest::newRow("unreachable") << "bob_1" << bob << "drop" << "" << FriendSearchStatus::Error << kUnreachable;
        // The id travels as a query component.
        QTest::newRow("dots and dashes") << "a.b-c" << "GET /users/lookup?public_id=a.b-c" << "200" << ""
                                         << FriendSearchStatus::Found << "";
    }
    // Runs one row through the same path: script a reply if there is one, search, then force the
    // time-out or the drop. The how text picks the branch, and an empty one means that the query
    // must be refused before anything is sent.
    void lookup()
    {
        QFETCH(QString, query);
        QFETCH(QString, route);
        QFETCH(QString, how);
        QFETCH(QString, code);
        QFETCH(FriendSearchStatus, status);
        QFETCH(QString, message);
        ContactsFixture f;
        const QJsonObject user{{"public_id", "bob_1"}, {"display_name", "Bob"}};
        // Replies are set before the search starts. For "hold" and "drop" none is set, which
        // leaves the request open so that the clock or the transport can end it below.
        if (how == "200")
            f.reply(route, 200, user);
        else if (!how.isEmpty() && how != "hold" && how != "drop")
            f.reply(route, how.toInt(), apiError(code.isEmpty() ? "whatever" : code));
        // Taken just before the search, so that keysSince(mark) lists only the requests this
        // search makes.
        const auto mark = f.transport->requests().size();

        auto done = observe(f.social->search(query));
        // Moving the clock by exactly the request time-out is enough to end the held request.
        if (how == "hold")
            f.clock.advance(ApiClient::kRequestTimeoutMs);
        if (how == "drop")
            f.transport->fail(0, "connection reset");
        // Refusals, time-outs and drops all end the search normally; callers read the outcome from
        // the contacts state, not from an exception.
        QVERIFY(done->done && !done->error);

        QCOMPARE(f.keysSince(mark), route.isEmpty() ? QStringList() : QStringList{route});
        QCOMPARE(f.social->contacts()->searchStatus(), status);
        QVERIFY(!f.social->contacts()->searching());
        // The whole reply object is kept as the result. In the "dots and dashes" row the reply
        // still describes bob_1, so this compares with what the server sent and not with the id
        // asked for.
        QCOMPARE(f.social->contacts()->searchResult(), how == "200" ? std::optional(user) : std::nullopt);
        QCOMPARE(f.social->contacts()->searchMessage(), message);
        // For an Invalid query only searchMessage is checked, so these rows say nothing about
        // errorText.
        if (status != FriendSearchStatus::Invalid)
            QCOMPARE(f.social->errorText(), message);
        QCOMPARE(f.social->contacts()->searchQuery(), FieldValidators::normalizeFriendQuery(query));
    }

    // Both requests stay open side by side, since a new search doesn't wait for the old one. The
    // state must follow the query typed last, whatever order the replies come in.
    void overlappingLookupsApplyOnlyTheLast()
    {
        ContactsFixture f;
        auto first = observe(f.social->search("first"));
        auto second = observe(f.social->search("second"));
        QCOMPARE(f.transport->openCount(), 2);

        // The first reply arrives late: it changes nothing, and the lookup still runs.
        f.transport->answer(0, FakeTransport::json(200, {{"public_id", "first"}}));
        QVERIFY(first->done);
        QVERIFY(f.social->contacts()->searching());
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Loading);
        QCOMPARE(f.social->contacts()->searchResult(), std::nullopt);
        QCOMPARE(f.social->contacts()->searchQuery(), "second");

        // Answered requests leave the open list, so the second lookup has moved up to index 0.
        f.transport->answer(0, FakeTransport::json(404, apiError("not_found")));
        QVERIFY(second->done);
        QVERIFY(!f.social->contacts()->searching());
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::NotFound);
    }

    // Covers three starting points: nothing to clear, a lookup still running, and a finished
    // Invalid search. The false argument resets the state without a change signal, so a caller
    // that uses it has to announce the change itself if views need it.
    void clearSearch()
    {
        ContactsFixture f;
        f.social->clearSearch();
        f.social->clearSearch(false);
        QCOMPARE(f.socialChanges->size(), 0); // idle and empty: nothing changed

        // Clearing drops a running lookup; its reply changes nothing.
        auto running = observe(f.social->search("bob_1"));
        // Counted after the search began, because starting a lookup may signal a change of its
        // own; only the signals from clearing matter here.
        const auto changes = f.socialChanges->size();
        f.social->clearSearch(false);
        QCOMPARE(f.socialChanges->size(), changes);
        QVERIFY(!f.social->contacts()->searching());
        QCOMPARE(f.social->contacts()->searchQuery(), "");
        // The request itself is still open after clearing and can be answered. Its task then
        // finishes, but the status stays Idle and no result appears.
        f.transport->answer(0, FakeTransport::json(200, {{"public_id", "bob_1"}}));
        QVERIFY(running->done);
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Idle);
        QCOMPARE(f.social->contacts()->searchResult(), std::nullopt);

        observe(f.social->search("ab")); // invalid
        const auto beforeClear = f.socialChanges->size();
        f.social->clearSearch();
        // Without an argument, clearing a search that holds something signals exactly once, in
        // contrast to the idle case at the top.
        QCOMPARE(f.socialChanges->size(), beforeClear + 1);
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Idle);
        QVERIFY(f.social->contacts()->searchMessage().isNull());
    }

    // --- friend codes ---

    void previewFriendQr_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The fixture's user is alice, so ALICE must count as the same id: the check for one's own
        // id ignores case.
        QTest::newRow("own id in capitals") << "tavro:add:ALICE" << "不能添加自己为好友。";
        // The id before the question mark would be valid by itself; it's the token parameter that
        // gets the whole code refused.
        QTest::newRow("credential-like") << "tavro:add:bob_1?token=abc" << "二维码包含敏感信息，已拒绝。";
        // Matching ignores case and covers the id too: SeCrEt_1 has only allowed characters and is
        // long enough, yet it is refused for the word in it.
        QTest::newRow("secret in the id") << "tavro:add:SeCrEt_1" << "二维码包含敏感信息，已拒绝。";
        // Three characters are below the minimum of four. The text is the general one for a bad
        // code, not the length hint that search() gives for "ab".
        QTest::newRow("short id") << "tavro:add:abc" << "二维码无效。";
        QTest::newRow("web address") << "https://example.com/u/bob_1" << "无法识别该二维码。";
        QTest::newRow("blank") << "  " << "请扫描或粘贴添加好友二维码。";
    }
    // Every row is a code refused locally. The task must end with the value false rather than an
    // exception, and the message lands both in the search state and in errorText, with a single
    // change signal for the two.
    void previewFriendQr()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        ContactsFixture f;
        const auto mark = f.transport->requests().size();
        auto found = observe(f.social->previewFriendQr(code));
        // An absent value wouldn't equal false, so this also checks that the task really returned
        // an answer.
        QVERIFY(found->done && found->value == false);
        QCOMPARE(f.keysSince(mark), QStringList()); // a refused code is never sent anywhere
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Invalid);
        QCOMPARE(f.social->contacts()->searchMessage(), QString(message));
        QCOMPARE(f.social->errorText(), QString(message));
        QCOMPARE(f.socialChanges->size(), 1);
    }

    // A valid code goes on to the same lookup route as a typed query, and the returned bool says
    // whether a user was found. Blanks around the code and after the last colon are cut, so "
    // bob_1 " is looked up as bob_1.
    void previewFriendQrLooksTheIdUp()
    {
        ContactsFixture f;
        f.reply("GET /users/lookup?public_id=bob_1", 200, {{"public_id", "bob_1"}});
        auto found = observe(f.social->previewFriendQr("  tavro:add: bob_1 "));
        QVERIFY(found->done && found->value == true);
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Found);

        f.reply("GET /users/lookup?public_id=carol", 404, apiError("not_found"));
        auto missing = observe(f.social->previewFriendQr("tavro:add:carol"));
        QVERIFY(missing->done && missing->value == false);
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::NotFound);
    }

    // The newest action decides: a code whose lookup was overtaken by another lookup found
    // nobody, and a rejected code ends a lookup still running.
    void previewFriendQrYieldsToNewerActions()
    {
        ContactsFixture f;
        auto scanned = observe(f.social->previewFriendQr("tavro:add:bob_1"));
        auto typed = observe(f.social->search("carol"));
        QCOMPARE(f.transport->openCount(), 2);
        // Index 1 is the newer lookup, for carol. It is answered first, which leaves the scanned
        // one at index 0.
        f.transport->answer(1, FakeTransport::json(200, {{"public_id", "carol"}}));
        QVERIFY(typed->done);
        f.transport->answer(0, FakeTransport::json(200, {{"public_id", "bob_1"}}));
        QVERIFY(scanned->done);
        // The server did return bob_1, but the result on show belongs to carol. Answering true
        // here would make the caller act on the wrong user.
        QVERIFY(scanned->value == false);
        QCOMPARE(f.social->contacts()->searchResult(), std::optional(QJsonObject{{"public_id", "carol"}}));

        auto running = observe(f.social->search("dave"));
        // This code is refused before any request, so the only open request is still the one for
        // dave, and index 0 below answers it.
        auto rejected = observe(f.social->previewFriendQr("https://example.com/u/dave"));
        QVERIFY(rejected->done && rejected->value == false);
        QVERIFY(!f.social->contacts()->searching());
        f.transport->answer(0, FakeTransport::json(200, {{"public_id", "dave"}}));
        QVERIFY(running->done);
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Invalid);
        QCOMPARE(f.social->contacts()->searchMessage(), "无法识别该二维码。");
        QCOMPARE(f.social->contacts()->searchResult(), std::nullopt);
    }

    // Tells apart replies that mean "no code" from those that are merely unusable. A payload of
    // the wrong type (42) or a server error keeps the last good code, while an explicit null or a
    // missing key clears it.
    void loadQrKeepsTheLastGoodCode()
    {
        ContactsFixture f;
        auto load = [&](int status, const QJsonObject &body) {
            f.reply("GET /users/me/qr", status, body);
            QVERIFY(observe(f.social->loadQr())->done);
        };
        load(200, {{"payload", "tavro:add:alice"}});
        QCOMPARE(f.social->contacts()->myQrPayload(), QString("tavro:add:alice"));
        load(200, {{"payload", 42}});
        QCOMPARE(f.social->contacts()->myQrPayload(), QString("tavro:add:alice"));
        load(500, apiError("server_error"));
        QCOMPARE(f.social->contacts()->myQrPayload(), QString("tavro:add:alice"));
        load(200, {{"payload", QJsonValue()}});
        // The good code is loaded again first; otherwise the payload would already be null and the
        // missing key would prove nothing.
        QVERIFY(f.social->contacts()->myQrPayload().isNull());
        // A reply without the key has no code either.
        load(200, {{"payload", "tavro:add:alice"}});
        load(200, {});
        QVERIFY(f.social->contacts()->myQrPayload().isNull());
    }

    // --- relations ---

    void relationOf_data()
    {
        QTest::addColumn<QString>("publicId");
        QTest::addColumn<FriendRelation>("relation");
        QTest::newRow("own id, other case") << "  ALICE " << FriendRelation::Self;
        // The id both is in the block list and in the friend list, so this row fixes the order in
        // which the lists are consulted.
        QTest::newRow("blocked beats friend") << "both" << FriendRelation::Blocked;
        QTest::newRow("friend, blanks around") << " Fred\t" << FriendRelation::Friend;
        QTest::newRow("friend under user") << "nested" << FriendRelation::Friend;
        QTest::newRow("numeric id") << "12345" << FriendRelation::Friend;
        QTest::newRow("incoming") << "inny" << FriendRelation::IncomingPending;
        QTest::newRow("outgoing") << "outy" << FriendRelation::OutgoingPending;
        QTest::newRow("stranger") << "nobody" << FriendRelation::None;
        // Entries without an id never match an empty id.
        QTest::newRow("empty") << " " << FriendRelation::None;
    }
    // All rows query the same filled lists. Ids are compared after trimming and without regard to
    // case, on either side: the lists hold "Both" and "OUTY", while the rows ask for both and
    // outy.
    void relationOf()
    {
        QFETCH(QString, publicId);
        QFETCH(FriendRelation, relation);
        // Contacts gets the signed-in id through a callback, which makes the Self row possible
        // without a controller or a login.
        Contacts contacts([] { return QStringLiteral("alice"); });
        // The second block has no public_id. The blank query becomes an empty id, and if a missing
        // id were read as empty text, that query would come back as Blocked.
        contacts.setBlocks({userEntry("Both"), QJsonObject{{"id", "no-public-id"}}});
        // Friend entries come in several shapes: the id in the entry itself, under user when
        // public_id is null, or as a number, which has to match the text "12345".
        contacts.setFriends({userEntry("both"), userEntry("fred"),
                             QJsonObject{{"public_id", QJsonValue()}, {"user", userEntry("Nested")}},
                             QJsonObject{{"public_id", 12345}}});
        contacts.setIncomingRequests({requestEntry("r1", userEntry("inny"))});
        contacts.setOutgoingRequests({requestEntry("r2", userEntry("OUTY"))});
        QCOMPARE(contacts.relationOf(publicId), relation);
    }

    void pendingRequestId_data()
    {
        QTest::addColumn<QString>("publicId");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QString>("id"); // "-" for none
        QTest::newRow("incoming, other case, blanks") << " BOB " << true << "r1";
        QTest::newRow("first match wins") << "dup" << true << "r3";
        QTest::newRow("other box") << "bob" << false << "-";
        QTest::newRow("outgoing") << "carol" << false << "r5";
        QTest::newRow("entry's own public_id is ignored") << "top" << true << "-";
        QTest::newRow("id not a text") << "numid" << false << "-";
    }
    // Finds the request to answer or cancel for a given user. Only the box chosen by incoming is
    // searched: bob has the incoming request r1, so asking for an outgoing one finds none.
    void pendingRequestId()
    {
        QFETCH(QString, publicId);
        QFETCH(bool, incoming);
        QFETCH(QString, id);
        Contacts contacts([] { return QStringLiteral("alice"); });
        // Entries that can't match come first, so the search has to pass over them: r0 has a text
        // where the user object belongs, and r-top has an id only on the entry itself. For dup,
        // both r3 and r4 fit and r3 is returned.
        contacts.setIncomingRequests({requestEntry("r0", "not an object"), QJsonObject{{"id", "r-top"}, {"public_id", "top"}},
                                      requestEntry("r1", userEntry("Bob")), requestEntry("r3", userEntry("dup")),
                                      requestEntry("r4", userEntry("dup"))});
        // The user of the second entry matches, but its id is the number 6, and a request id that
        // isn't text counts as none.
        contacts.setOutgoingRequests({requestEntry("r5", userEntry("carol")),
                                      QJsonObject{{"id", 6}, {"user", userEntry("numid")}}});
        QCOMPARE(contacts.pendingRequestId(publicId, incoming), id == "-" ? QString() : id);
    }

    // --- friend requests ---

    void friendRequestsSucceed()
    {
        // Request ids are escaped as one path segment: "r 1" becomes r%201 and "r/2" becomes
        // r%2F2. An unescaped slash would split the id into two segments and address another
        // route.
        ContactsFixture f;
        f.reply("POST /friends/requests", 200, {});
        f.reply("POST /friends/requests/r%201/accept", 200, {});
        f.reply("POST /friends/requests/r%201/reject", 200, {});
        f.reply("POST /friends/requests/r%2F2/cancel", 200, {});

        auto sent = observe(f.social->sendFriendRequest("Bob_1"));
        QVERIFY(sent->done);
        QCOMPARE(sent->value->message, "好友申请已发送，等待对方同意");
        QVERIFY(sent->value->ok);
        // The id goes out with the case the user typed, although the busy key for the same action
        // is lower-cased.
        QCOMPARE(f.bodySentTo("POST /friends/requests"), QJsonObject({{"public_id", "Bob_1"}}));
        QCOMPARE(f.sent("GET /friends"), 1); // the lists were reloaded
        QVERIFY(f.social->contacts()->pendingFriendActions().isEmpty());

        auto accepted = observe(f.social->respondToFriendRequest("r 1", true));
        QCOMPARE(accepted->value->message, "已同意，现在可以聊天了");
        QCOMPARE(f.bodySentTo("POST /friends/requests/r%201/accept"), QJsonObject());
        auto rejected = observe(f.social->respondToFriendRequest("r 1", false));
        QCOMPARE(rejected->value->message, "已拒绝该申请");
        auto cancelled = observe(f.social->cancelFriendRequest("r/2"));
        QCOMPARE(cancelled->value->message, "已撤回好友申请");
        QVERIFY(accepted->value->ok && rejected->value->ok && cancelled->value->ok);
        // One reload for each of the four successful actions: send, accept, reject and cancel.
        QCOMPARE(f.sent("GET /friends"), 4);
    }

    // No replies are scripted, so the first two requests stay open and hold their keys. A repeat
    // is answered at once with a "please wait" text, and it neither sends a request nor signals a
    // change.
    void busyKeysRefuseARepeat()
    {
        ContactsFixture f;
        auto first = observe(f.social->sendFriendRequest("bob_1"));
        auto respond = observe(f.social->respondToFriendRequest("r1", true));
        // A key joins the kind of action and the id. Accepting and rejecting share "respond:", so
        // a user can't reject a request while its acceptance is still on the way.
        QCOMPARE(f.social->contacts()->pendingFriendActions(), QSet<QString>({"send:bob_1", "respond:r1"}));
        const auto mark = f.transport->requests().size();
        const auto changes = f.socialChanges->size();

        // BOB_1 maps to the key send:bob_1 as well, so a change of case doesn't get past the
        // guard.
        auto again = observe(f.social->sendFriendRequest("BOB_1"));
        auto respondAgain = observe(f.social->respondToFriendRequest("r1", false));
        QVERIFY(again->done && respondAgain->done);
        QCOMPARE(again->value->message, "正在发送，请稍候");
        QCOMPARE(respondAgain->value->message, "正在处理，请稍候");
        QVERIFY(!again->value->ok && !respondAgain->value->ok);
        QCOMPARE(f.transport->requests().size(), mark);
        QCOMPARE(f.socialChanges->size(), changes);

        // Another key runs side by side.
        auto cancel = observe(f.social->cancelFriendRequest("r1"));
        QCOMPARE(f.keysSince(mark), QStringList{"POST /friends/requests/r1/cancel"});

        // Index 0 is the oldest open request, the one to bob_1. Its end frees only its own key;
        // the other two actions go on waiting.
        f.transport->answer(0, FakeTransport::json(200, {}));
        QVERIFY(first->done && first->value->ok);
        QVERIFY(!f.social->contacts()->pendingFriendActions().contains("send:bob_1"));
        QVERIFY(!respond->done && !cancel->done);
    }

    // Refusals that mean the held lists are out of date reload them; the others do not.
    void refusalsReloadStaleLists_data()
    {
        QTest::addColumn<QString>("action");
        // Zero stands for a time-out and a negative value for a dropped connection; positive
        // values are the HTTP status of the scripted refusal.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("reloads");
        QTest::addColumn<QString>("message");
        QTest::newRow("send, already friends") << "send" << 409 << "already_friends" << true << "已经是好友。";
        QTest::newRow("send, request exists") << "send" << 409 << "request_exists" << true << "已有待处理的好友申请。";
        // The same 404 reloads the lists for accept and cancel, where it concerns a request the
        // client still shows, but not for send, where it concerns the user being asked.
        QTest::newRow("send, 404 elsewhere") << "send" << 404 << "not_found" << false << "未找到。";
        QTest::newRow("accept withdrawn") << "accept" << 404 << "not_found" << true << "未找到。";
        // A 409 reloads even with an unfamiliar code, and the message then comes from the reply,
        // as there is no text for that code.
        QTest::newRow("reject, conflict") << "reject" << 409 << "whatever" << true << "refused: whatever";
        QTest::newRow("cancel, forbidden") << "cancel" << 403 << "forbidden" << false << "无权访问该资源。";
        QTest::newRow("cancel, 404") << "cancel" << 404 << "not_found" << true << "未找到。";
        QTest::newRow("accept, time-out") << "accept" << 0 << "" << false << kNetwork;
        QTest::newRow("send, unreachable") << "send" << -1 << "" << false << kUnreachable;
    }
    void refusalsReloadStaleLists()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, reloads);
        QFETCH(QString, message);
        ContactsFixture f;
        const QString route = action == "send" ? "POST /friends/requests" : "POST /friends/requests/r1/" + action;
        if (status > 0)
            f.reply(route, status, apiError(code));

        // One lambda serves all three actions, which works because every branch returns the same
        // type; C++ deduces a single return type for it.
        auto run = [&] {
            if (action == "send")
                return observe(f.social->sendFriendRequest("bob_1"));
            if (action == "cancel")
                return observe(f.social->cancelFriendRequest("r1"));
            return observe(f.social->respondToFriendRequest("r1", action == "accept"));
        };
        auto result = run();
        if (status == 0)
            f.clock.advance(ApiClient::kRequestTimeoutMs);
        if (status < 0)
            f.transport->fail(0, "connection reset");
        // Failed friend actions are reported through ok and message, not as exceptions, and the
        // busy key must be gone afterwards or the user could not try again.
        QVERIFY(result->done && !result->error);
        QVERIFY(!result->value->ok);
        QCOMPARE(result->value->message, message);
        QCOMPARE(f.sent("GET /friends"), reloads ? 1 : 0);
        QVERIFY(f.social->contacts()->pendingFriendActions().isEmpty());
    }

    // --- friends, blocks, reports ---

    void removeBlockUnblockThenReload()
    {
        // Ids with path or query characters must stay data: "a/../b" and "b?x=1" are escaped, so
        // they can neither climb to another path nor start a query string.
        ContactsFixture f;
        f.reply("POST /friends/a%2F..%2Fb/remove", 200, {});
        f.reply("POST /blocks", 200, {});
        f.reply("POST /blocks/b%3Fx%3D1/remove", 200, {});
        QVERIFY(observe(f.social->removeFriend("a/../b"))->value);
        QVERIFY(observe(f.social->blockUser("Bob"))->value);
        QVERIFY(observe(f.social->unblockUser("b?x=1"))->value);
        QCOMPARE(f.bodySentTo("POST /friends/a%2F..%2Fb/remove"), QJsonObject());
        QCOMPARE(f.bodySentTo("POST /blocks"), QJsonObject({{"public_id", "Bob"}}));
        // One reload each for remove, block and unblock. The count must still be 3 after the
        // refused block below.
        QCOMPARE(f.sent("GET /friends"), 3);

        // A refusal reaches the caller, and the lists stay as they are.
        f.reply("POST /blocks", 403, apiError("forbidden"));
        // In contrast to friend requests, a refused block is thrown to the caller as an
        // ApiException. The 403 set above replaces the earlier 200 for the same route.
        auto refused = observe(f.social->blockUser("Bob"));
        QCOMPARE(exceptionAs<ApiException>(refused->error)->message(), "无权访问该资源。");
        QCOMPARE(f.sent("GET /friends"), 3);

        f.reply("POST /auth/reports", 200, {});
        QVERIFY(observe(f.social->reportUser("bob_1", "spam"))->value);
        QCOMPARE(f.bodySentTo("POST /auth/reports"), QJsonObject({{"target_public_id", "bob_1"}, {"reason", "spam"}}));
    }

    // --- account ---

    void closeCheckAnswersWithAText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("allowed") << 200 << "可以注销：当前不是任何群的群主。";
        QTest::newRow("owner") << 409 << "注销前必须先转让群主，群不会自动解散。";
        QTest::newRow("time-out") << 0 << kNetwork;
    }
    // The result is always a text to show. Being refused as a group owner and a time-out both come
    // back as values, so a caller needs no error handling for these two.
    void closeCheckAnswersWithAText()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        ContactsFixture f;
        if (status)
            f.reply("POST /auth/close-check", status, status == 200 ? QJsonObject() : apiError("owner_transfer_required"));
        auto check = observe(f.social->closeCheck());
        if (!status)
            f.clock.advance(ApiClient::kRequestTimeoutMs);
        QVERIFY(check->done && !check->error);
        QCOMPARE(*check->value, text);
    }

    // Closing sends the password with an explicit confirm flag. Once the server agrees, the client
    // signs out as well, which is why a logout reply is scripted too.
    void closeAccountSignsOut()
    {
        ContactsFixture f;
        f.reply("POST /auth/close", 200, {});
        f.reply("POST /auth/logout", 200, {});
        auto closed = observe(f.social->closeAccount("pw secret"));
        QVERIFY(closed->done && closed->value == true);
        QCOMPARE(f.bodySentTo("POST /auth/close"), QJsonObject({{"password", "pw secret"}, {"confirm", true}}));
        QVERIFY(!f.auth->signedIn());
        QVERIFY(f.social->errorText().isNull());
    }

    void closeAccountFailurePassesOn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong password") << 403 << "账号或密码不正确。";
        QTest::newRow("time-out") << 0 << kNetwork;
    }
    // A failed close must leave the account usable: the user stays signed in and no logout is
    // sent. The error is both stored in errorText, with one change signal, and thrown, as
    // ApiException for a refusal and TimeoutError for a time-out.
    void closeAccountFailurePassesOn()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        ContactsFixture f;
        if (status)
            f.reply("POST /auth/close", status, apiError("invalid_credentials"));
        auto closed = observe(f.social->closeAccount("wrong"));
        if (!status)
            f.clock.advance(ApiClient::kRequestTimeoutMs);
        QVERIFY(closed->done);
        QCOMPARE(errorIs<ApiException>(closed->error), status != 0);
        QCOMPARE(errorIs<TimeoutError>(closed->error), status == 0);
        QCOMPARE(f.social->errorText(), QString(text));
        QCOMPARE(f.socialChanges->size(), 1);
        QVERIFY(f.auth->signedIn());
        QCOMPARE(f.sent("POST /auth/logout"), 0);
    }

    // --- groups ---

    void groupOperationsNeedAnOpenConversation()
    {
        ContactsFixture f;
        const auto mark = f.transport->requests().size();
        auto link = observe(f.social->inviteLink());
        QVERIFY(link->done);
        QVERIFY(link->value->isNull());
        QVERIFY(observe(f.social->kickMember("bob_1"))->done);
        QVERIFY(observe(f.social->transferOwner("bob_1"))->done);
        QVERIFY(observe(f.social->muteMember("bob_1"))->done);
        QCOMPARE(f.keysSince(mark), QStringList());
        QCOMPARE(f.socialChanges->size(), 0);
    }

    // A created or joined group is opened once the lists know it.
    void newGroupIsOpened_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("title");
        QTest::newRow("create") << true << "POST /groups"
                                << QJsonObject{{"title", "Team"}, {"member_public_ids", QJsonArray{"bob_1", "carol"}}} << "Team";
        // Joining knows only the code, so the thread opens under a generic title, while a created
        // group keeps the title it was given.
        QTest::newRow("join") << false << "POST /groups/join" << QJsonObject{{"code", "JOIN-42"}} << "群聊";
    }
    // Follows the whole chain for both ways in: post the request, reload the lists, then open the
    // conversation named in the reply.
    void newGroupIsOpened()
    {
        QFETCH(bool, create);
        QFETCH(QString, route);
        QFETCH(QJsonObject, body);
        QFETCH(QString, title);
        ContactsFixture f;
        f.reply(route, 200, {{"conversation_id", "g 1"}});
        // Opening fetches the newest messages and the group details, so both routes need a reply.
        // The id "g 1" has a blank, which checks the escaping here as well.
        f.reply("GET /conversations/g%201/messages?limit=30", 200, {{"messages", QJsonArray()}});
        f.reply("GET /groups/g%201", 200, {{"id", "g 1"}, {"owner_public_id", "alice"}});
        const int generation = f.social->thread()->openGeneration();

        auto done = create ? observe(f.social->createGroup("Team", {"bob_1", "carol"}))
                           : observe(f.social->joinGroup("JOIN-42"));
        QVERIFY(done->done && !done->error);
        QCOMPARE(f.bodySentTo(route), body);
        QCOMPARE(f.sent("GET /friends"), 1);
        QCOMPARE(f.social->thread()->openConversationId(), QString("g 1"));
        QCOMPARE(f.social->thread()->openTitle(), QString(title));
        QVERIFY(f.social->thread()->groupInfo().has_value());
        // The generation grows by one per open, so this shows that the group was opened exactly
        // once.
        QCOMPARE(f.social->thread()->openGeneration(), generation + 1);
    }

    void newGroupFailures()
    {
        ContactsFixture f;
        // A refused request changes nothing.
        f.reply("POST /groups/join", 404, apiError("not_found"));
        auto refused = observe(f.social->joinGroup("nope"));
        QVERIFY(exceptionAs<ApiException>(refused->error));
        QCOMPARE(f.sent("GET /friends"), 0);

        // A reply without a text id fails after the lists were reloaded; nothing is opened.
        f.reply("POST /groups/join", 200, {{"conversation_id", 7}});
        auto malformed = observe(f.social->joinGroup("JOIN-42"));
        QVERIFY(exceptionAs<StateError>(malformed->error));
        QCOMPARE(f.sent("GET /friends"), 1);
        QVERIFY(f.social->thread()->openConversationId().isNull());
        QCOMPARE(f.social->thread()->openGeneration(), 0);
    }

    void memberActionsReloadTheGroup_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("kick") << "kick" << QJsonObject{{"public_id", "bob_1"}};
        QTest::newRow("transfer") << "transfer" << QJsonObject{{"public_id", "bob_1"}};
        // run() passes only the user id to muteMember, so the ten minutes in the body are its
        // default.
        QTest::newRow("mute, ten minutes") << "mute" << QJsonObject{{"public_id", "bob_1"}, {"minutes", 10}};
    }
    // Runs each action twice against the same group, first refused and then accepted. The group is
    // fetched only after success, so the final count of 1 comes from the second run alone.
    void memberActionsReloadTheGroup()
    {
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        ContactsFixture f;
        // Marks the group as open without loading it, which keeps the later count of group
        // requests at what the action itself causes.
        f.social->setOpenConversationId("g/1");
        const QString route = "POST /groups/g%2F1/" + action;
        auto run = [&] {
            if (action == "kick")
                return observe(f.social->kickMember("bob_1"));
            if (action == "transfer")
                return observe(f.social->transferOwner("bob_1"));
            return observe(f.social->muteMember("bob_1"));
        };

        // A refusal reaches the caller and the group is not reloaded.
        f.reply(route, 403, apiError("forbidden"));
        QVERIFY(exceptionAs<ApiException>(run()->error));
        QCOMPARE(f.sent("GET /groups/g%2F1"), 0);

        f.reply(route, 200, {});
        f.reply("GET /groups/g%2F1", 200, {{"id", "g/1"}, {"members", QJsonArray()}});
        auto done = run();
        QVERIFY(done->done && !done->error);
        QCOMPARE(f.bodySentTo(route), body);
        QCOMPARE(f.sent("GET /groups/g%2F1"), 1);
        QCOMPARE(f.social->thread()->groupInfo(), std::optional<QJsonObject>(QJsonObject{{"id", "g/1"}, {"members", QJsonArray()}}));
    }

    // The code is taken only if it is text; the number 42 gives a null link instead of "42".
    void inviteLinkReadsTheCode()
    {
        ContactsFixture f;
        f.social->setOpenConversationId("g/1");
        f.reply("POST /groups/g%2F1/invite-link", 200, {{"code", "JOIN-42"}});
        QCOMPARE(*observe(f.social->inviteLink())->value, "JOIN-42");
        f.reply("POST /groups/g%2F1/invite-link", 200, {{"code", 42}});
        QVERIFY(observe(f.social->inviteLink())->value->isNull());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestSocialContacts)
#include "tst_social_contacts.moc"
