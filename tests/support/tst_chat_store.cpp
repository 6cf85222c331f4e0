// The chat service of the development server: the code steps of sign-in, registration and
// reset, token expiry and refresh; then, through the client's own controllers so that client
// and service are shown to agree, the seeded chat, friends and groups, the request id as an
// idempotency key; and the server program itself.

#include "api/api_exception.h"
#include "api/http_factory.h"
#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "demo_seed.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// One client of the service: the account controller and, once signed in, the social one.
struct Client {
    ManualClock &clock;
    StartupDiagnostics diagnostics{&clock};
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<SocialController> social;

    Client(ManualClock &clock, const QString &apiBase)
        : clock(clock)
    {
        auth = std::make_unique<AuthController>(
            AuthController::Dependencies{apiBase, createHttpClient(), &clock, nullptr, &diagnostics});
    }

    ~Client() { QVERIFY2(releaseAndDrain(social), "the social controller still waits for something"); }

    bool login(const QString &publicId, const QString &password)
    {
        return QCoro::waitFor(auth->login(publicId, password));
    }

    SocialController &startSocial(const QString &folder)
    {
        social = std::make_unique<SocialController>(
            *auth, nullptr, SocialController::Dependencies{&clock, folder + "/drafts", folder, &diagnostics});
        QCoro::waitFor(social->refreshLists());
        return *social;
    }
};

// Requests straight to the service, without a socket in between.
struct Service {
    FakeChatStore &store;

    std::pair<int, QJsonObject> ask(const QByteArray &method, const QString &path, const QJsonObject &body,
                                    const QString &token = {})
    {
        RecordedRequest request{method, path, {}, {}, QJsonDocument(body).toJson()};
        if (!token.isEmpty())
            request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        const FakeReply reply = store.handle(request);
        return {reply.status, QJsonDocument::fromJson(reply.body).object()};
    }

    static QString errorOf(const std::pair<int, QJsonObject> &reply)
    {
        return reply.second["error"]["code"].toString();
    }
};

const ConversationSummary *entry(const SocialController &social, const QString &id)
{
    for (const ConversationSummary &c : social.lists().conversations()) {
        if (c.id() == id)
            return &c;
    }
    return nullptr;
}

} // namespace

class TestChatStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
    }

    // The code steps of sign-in from a new device, registration and reset, asked of the
    // service directly: the account controller's own code steps are covered by its tests.
    void codeSteps()
    {
        ManualClock clock;
        FakeServer server;
        FakeChatStore store(server, ChatStoreOptions{&clock, false, 0, true, {}});
        seedDemo(store);
        Service service{store};

        QCOMPARE(service.errorOf(service.ask("POST", "/auth/login", {{"public_id", "alice"}, {"password", "x"}})),
                 QStringLiteral("invalid_credentials"));
        const QJsonObject login{{"public_id", "ALICE"}, {"password", "tavro123"}, {"platform", "windows"}};
        const auto challenge = service.ask("POST", "/auth/login", login);
        QVERIFY(challenge.second["requires_device_verification"].toBool());
        const QString id = challenge.second["challenge_id"].toString();
        QString wrong = store.lastCode();
        wrong[0] = wrong[0] == u'9' ? u'0' : QChar(wrong[0].unicode() + 1);
        QCOMPARE(service.errorOf(service.ask("POST", "/auth/login/verify-device", {{"challenge_id", id}, {"code", wrong}})),
                 QStringLiteral("verification_failed"));
        const auto verified = service.ask("POST", "/auth/login/verify-device", {{"challenge_id", id}, {"code", store.lastCode()}});
        QCOMPARE(verified.first, 200);
        QVERIFY(!verified.second["access_token"].toString().isEmpty());
        // The device it was given signs in without a code from now on.
        QJsonObject known = login;
        known.insert("device_id", verified.second["device"]["id"]);
        known.insert("device_relogin_secret", verified.second["device_relogin_secret"]);
        const QString codeBefore = store.lastCode();
        QVERIFY(!service.ask("POST", "/auth/login", known).second["access_token"].toString().isEmpty());
        QCOMPARE(store.lastCode(), codeBefore);

        const QJsonObject carol{{"public_id", "carol"}, {"password", "carolpass1"}, {"email", "carol@example.com"}};
        QCOMPARE(service.errorOf(service.ask("POST", "/auth/register/start", {{"public_id", "Alice"}, {"password", "carolpass1"}})),
                 QStringLiteral("register_conflict"));
        const QString registration = service.ask("POST", "/auth/register/start", carol).second["challenge_id"].toString();
        const auto registered = service.ask("POST", "/auth/register/confirm", {{"challenge_id", registration}, {"code", store.lastCode()}});
        QCOMPARE(registered.second["account"]["public_id"].toString(), QStringLiteral("carol"));
        QCOMPARE(service.errorOf(service.ask("POST", "/auth/register/confirm", {{"challenge_id", registration}, {"code", store.lastCode()}})),
                 QStringLiteral("verification_failed")); // a code is good once

        const QString unknownCode = store.lastCode();
        QCOMPARE(service.ask("POST", "/auth/password/forgot", {{"email", "nobody@example.com"}}).first, 200);
        QCOMPARE(store.lastCode(), unknownCode); // the same answer, but no code goes out
        const QString reset = service.ask("POST", "/auth/password/forgot", {{"email", "CAROL@example.com"}}).second["challenge_id"].toString();
        QCOMPARE(service.ask("POST", "/auth/password/reset", {{"challenge_id", reset}, {"code", store.lastCode()}, {"new_password", "carolpass2"}}).first, 200);
        QCOMPARE(service.errorOf(service.ask("POST", "/auth/login", {{"public_id", "carol"}, {"password", "carolpass1"}})),
                 QStringLiteral("invalid_credentials"));
        QCOMPARE(service.ask("POST", "/auth/login", {{"public_id", "carol"}, {"password", "carolpass2"}}).first, 200);
    }

    // An access token dies after its lifetime; the refresh token brings a new pair once.
    void tokenExpiryAndRefresh()
    {
        ManualClock clock;
        FakeServer server;
        FakeChatStore store(server, ChatStoreOptions{&clock, false, 60'000, false, {}});
        seedDemo(store);
        Service service{store};

        const auto [status, tokens] = service.ask("POST", "/auth/login", {{"public_id", "alice"}, {"password", "tavro123"}});
        QCOMPARE(status, 200);
        QCOMPARE(service.ask("GET", "/auth/me", {}, tokens["access_token"].toString()).first, 200);
        clock.setWallMicros(clock.nowMicros() + 61'000'000);
        const auto expired = service.ask("GET", "/auth/me", {}, tokens["access_token"].toString());
        QCOMPARE(expired.first, 401);
        QCOMPARE(service.errorOf(expired), QStringLiteral("token_expired"));

        const QJsonObject refresh{{"refresh_token", tokens["refresh_token"]}};
        const auto renewed = service.ask("POST", "/auth/token/refresh", refresh);
        QCOMPARE(renewed.second["account"]["public_id"].toString(), QStringLiteral("alice"));
        QCOMPARE(service.ask("GET", "/auth/me", {}, renewed.second["access_token"].toString()).first, 200);
        QCOMPARE(service.errorOf(service.ask("POST", "/auth/token/refresh", refresh)), QStringLiteral("invalid_token"));
    }

    // The service's HTTP: requests one after another on a connection, bodies cut anywhere on
    // the way, the interim reply to "Expect: 100-continue", and refusals of what it does not
    // take (a chunked body), which close the connection.
    void serviceSpeaksHttp11()
    {
        FakeServer server;
        const auto echo = [](const RecordedRequest &r) {
            return FakeReply::json(200, QJsonObject{{"method", QString::fromLatin1(r.method)}, {"body", QString::fromLatin1(r.body)}});
        };
        server.route("POST", "/a", echo);
        server.route("GET", "/b", echo);
        server.route("PUT", "/c", echo);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray received;
        const auto waitFor = [&](const QByteArray &text) {
            return QTest::qWaitFor([&] {
                received += socket.readAll();
                return received.contains(text);
            }, 5000);
        };

        socket.write("POST /api/a HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
        socket.flush();
        QCoreApplication::processEvents(); // the service reads this piece before the next comes
        socket.write("cdeGET /api/b HTTP/1.1\r\nContent-Len");
        socket.flush();
        QCoreApplication::processEvents();
        socket.write("gth: 0\r\n\r\n");
        QVERIFY(waitFor(R"({"body":"","method":"GET"})"));
        QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(received.indexOf(R"({"body":"abcde","method":"POST"})") < received.indexOf(R"("method":"GET")"));

        received.clear();
        socket.write("PUT /api/c HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
        QVERIFY(waitFor("HTTP/1.1 100 Continue\r\n\r\n"));
        socket.write("xy");
        QVERIFY(waitFor(R"({"body":"xy","method":"PUT"})"));

        received.clear();
        socket.write("POST /api/a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n");
        QVERIFY(waitFor("HTTP/1.1 400 Bad Request\r\n"));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server.requests().size(), 3);
    }

    // Chunks are hashed as they arrive in order; a chunk sent again or out of order makes
    // completion hash the whole content, so the check never depends on the order.
    void uploadChecksumWhateverTheChunkOrder_data()
    {
        QTest::addColumn<QList<int>>("order"); // chunk indexes as sent; -1 sends chunk 1 spoiled
        QTest::addColumn<bool>("accepted");
        QTest::newRow("in order") << QList<int>{0, 1, 2} << true;
        QTest::newRow("out of order") << QList<int>{1, 0, 2} << true;
        QTest::newRow("first chunk again") << QList<int>{0, 0, 1, 2} << true;
        QTest::newRow("spoiled chunk sent again right") << QList<int>{0, -1, 1, 2} << true;
        QTest::newRow("spoiled chunk last") << QList<int>{0, 1, -1, 2} << false;
        QTest::newRow("spoiled after the rest") << QList<int>{0, 1, 2, -1} << false;
    }
    void uploadChecksumWhateverTheChunkOrder()
    {
        QFETCH(QList<int>, order);
        QFETCH(bool, accepted);
        ManualClock clock;
        FakeServer server;
        ChatStoreOptions options{&clock};
        options.uploadChunkSize = 4;
        FakeChatStore store(server, options);
        seedDemo(store);
        Service service{store};
        const QString token = service.ask("POST", "/auth/login", {{"public_id", "alice"}, {"password", "tavro123"}})
                                  .second["access_token"].toString();
        const QByteArray content = "0123456789";
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        const auto created = service.ask("POST", "/storage/uploads",
                                         {{"filename", "a.bin"}, {"mime", "application/octet-stream"}, {"kind", "file"},
                                          {"size", content.size()}, {"sha256", sha}}, token);
        const QString id = created.second["upload_id"].toString();
        for (const int index : order) {
            const int chunk = index < 0 ? 1 : index;
            QByteArray bytes = content.mid(chunk * 4, 4);
            if (index < 0)
                bytes[0] = 'x';
            RecordedRequest put{"PUT", QStringLiteral("/storage/uploads/%1/chunks/%2").arg(id).arg(chunk), {}, {}, bytes};
            put.headers = {{"Content-Type", "application/octet-stream"}, {"Authorization", "Bearer " + token.toUtf8()}};
            QCOMPARE(store.handle(put).status, 200);
        }
        const auto completed = service.ask("POST", QStringLiteral("/storage/uploads/%1/complete").arg(id), {}, token);
        QCOMPARE(completed.first, accepted ? 200 : 409);
        if (!accepted)
            QCOMPARE(service.errorOf(completed), QStringLiteral("checksum_mismatch"));
    }

    // The seeded chat reads as the chat list and thread expect it; a friend request and a new
    // group go the whole way between two clients.
    void seededChatFriendsAndGroups()
    {
        ManualClock clock;
        FakeServer server;
        FakeChatStore store(server, ChatStoreOptions{&clock, false, 0, false, {}});
        seedDemo(store, 3);
        store.addUser("carol", "carolpass1", "Carol");

        Client alice(clock, server.apiBase());
        QVERIFY(alice.login("alice", "tavro123"));
        SocialController &a = alice.startSocial(_home.path() + "/alice");
        QVERIFY(!a.lists()->listsFailed());
        QCOMPARE(a.lists()->conversations().size(), 4);
        const ConversationSummary *demo = entry(a, "demo");
        QVERIFY(demo);
        QCOMPARE(a.lists()->conversations().first().id(), QStringLiteral("demo")); // newest activity first
        QCOMPARE(demo->title(), QStringLiteral("Brian"));
        QCOMPARE(demo->unread(), 2);
        QVERIFY(demo->lastMessage());
        QCOMPARE(demo->lastMessage()->body(), QStringLiteral("好啊，周六早上八点见。"));
        QCOMPARE(a.contacts()->relationOf("brian"), FriendRelation::Friend);

        QCoro::waitFor(a.openConversation("demo", "Brian"));
        QCOMPARE(a.thread()->messages().size(), 4);
        QVERIFY(a.thread()->messages().first().isMine(QStringLiteral("u-alice")));
        QCoro::waitFor(a.refreshLists());
        QCOMPARE(entry(a, "demo")->unread(), 0); // the read receipt of the open thread

        QVERIFY(QCoro::waitFor(a.sendFriendRequest("carol")).ok);
        QCOMPARE(QCoro::waitFor(a.sendFriendRequest("carol")).message, QStringLiteral("已有待处理的好友申请。"));
        Client carol(clock, server.apiBase());
        QVERIFY(carol.login("carol", "carolpass1"));
        SocialController &c = carol.startSocial(_home.path() + "/carol");
        QCOMPARE(c.contacts()->relationOf("alice"), FriendRelation::IncomingPending);
        QCOMPARE(c.contacts()->unreadRequestCount(), 1);
        const QString request = c.contacts()->pendingRequestId("alice", true);
        QVERIFY(!request.isEmpty());
        QVERIFY(QCoro::waitFor(c.respondToFriendRequest(request, true)).ok);
        QCOMPARE(c.contacts()->relationOf("alice"), FriendRelation::Friend);
        QCOMPARE(c.lists()->conversations().size(), 1); // the direct chat with the new friend

        QCoro::waitFor(c.createGroup("周末", {"alice", "brian"}));
        QVERIFY(c.thread()->isOpen());
        QCoro::waitFor(a.refreshLists());
        const ConversationSummary *group = entry(a, c.thread()->openConversationId());
        QVERIFY(group);
        QCOMPARE(group->kind(), QStringLiteral("group"));
        QCOMPARE(group->title(), QStringLiteral("周末"));
    }

    // A send whose answer is lost is resent with the same request id; the service answers with
    // the message it already stored, so the chat holds it once.
    void repeatedPostYieldsTheStoredMessage()
    {
        ManualClock clock;
        FakeServer server;
        FakeChatStore store(server);
        seedDemo(store);
        int posts = 0;
        server.route("POST", "/conversations/demo/messages", [&](const RecordedRequest &r) {
            const FakeReply reply = store.handle(r);
            return ++posts == 1 ? FakeReply::json(503, QJsonObject()) : reply;
        });

        Client alice(clock, server.apiBase());
        QVERIFY(alice.login("alice", "tavro123"));
        SocialController &a = alice.startSocial(_home.path() + "/alice-resend");
        QCoro::waitFor(a.openConversation("demo", "Brian"));
        const auto sent = observe(a.send("到了吗？"));
        QTRY_VERIFY(sent->done);
        QVERIFY(exceptionAs<ApiException>(sent->error));
        QCOMPARE(store.messages("demo").size(), 5); // stored, though the answer was lost
        const ChatMessage failed = a.thread()->messages().last();
        QCOMPARE(failed.delivery(), MessageDelivery::Failed);
        QVERIFY(a.thread()->retryQueue().contains(failed.clientRequestId()));

        QCoro::waitFor(a.retryMessage(failed));
        QCOMPARE(posts, 2);
        QStringList requestIds;
        for (const RecordedRequest &r : server.requestsTo("/conversations/demo/messages")) {
            if (r.method == "POST")
                requestIds.append(r.json()["client_request_id"].toString());
        }
        QCOMPARE(requestIds, QStringList(2, failed.clientRequestId()));
        QCOMPARE(store.messages("demo").size(), 5);
        QCOMPARE(a.thread()->messages().size(), 5);
        QCOMPARE(a.thread()->messages().last().id(), store.messages("demo").last().value("id").toString());
        QCOMPARE(a.thread()->messages().last().delivery(), MessageDelivery::Sent);
    }

    // The program listens on loopback, prints its address and the demo accounts, and serves
    // the seeded chat with as many extra conversations as asked.
    // Who may do what with a call: only its two sides see it, one live call per user, and an
    // ended call takes no more signals but still tells its end to a late poll.
    void callRelayRefusals()
    {
        FakeServer server;
        FakeChatStore store(server);
        for (const char *id : {"alice", "bob", "carol"})
            store.addUser(id);
        store.addConversation("c1", "alice", "bob");
        store.addConversation("c2", "carol", "bob");
        store.addGroup("g1", "team", {"alice", "bob", "carol"});
        Service service{store};
        const QString alice = "token-alice", bob = "token-bob", carol = "token-carol";

        QCOMPARE(service.ask("POST", "/calls", {{"conversation_id", "g1"}, {"media", "audio"}}, alice).first, 400);
        QCOMPARE(service.ask("POST", "/calls", {{"conversation_id", "c2"}, {"media", "audio"}}, alice).first, 403);
        const auto placed = service.ask("POST", "/calls", {{"conversation_id", "c1"}, {"media", "video"}}, alice);
        QCOMPARE(placed.first, 200);
        const QString id = placed.second["call_id"].toString();
        QCOMPARE(Service::errorOf(service.ask("POST", "/calls", {{"conversation_id", "c2"}, {"media", "audio"}}, carol)), "busy");

        // Both sides list it; a stranger neither sees nor touches it.
        QCOMPARE(service.ask("GET", "/calls/pending", {}, alice).second["calls"][0]["is_caller"].toBool(), true);
        QCOMPARE(service.ask("GET", "/calls/pending", {}, bob).second["calls"][0]["peer_state"].toString(), "invited");
        QCOMPARE(service.ask("GET", "/calls/pending", {}, carol).second["calls"].toArray().size(), 0);
        QCOMPARE(service.ask("GET", "/calls/" + id + "/ice", {}, carol).first, 404);
        QCOMPARE(service.ask("POST", "/calls/" + id + "/signal", {{"type", "ice"}, {"candidate", "x"}}, carol).first, 404);
        QCOMPARE(service.ask("POST", "/calls/" + id + "/answer", {{"accept", true}}, alice).first, 404); // not the callee

        QCOMPARE(service.ask("POST", "/calls/" + id + "/signal", {{"type", "offer"}, {"sdp", "o"}}, alice).first, 200);
        QCOMPARE(service.ask("POST", "/calls/" + id + "/answer", {{"accept", false}}, bob).second["status"].toString(), "rejected");
        QCOMPARE(service.ask("POST", "/calls/" + id + "/signal", {{"type", "ice"}, {"candidate", "x"}}, alice).first, 409);
        const auto late = service.ask("GET", "/calls/" + id + "/signals", {}, alice);
        QCOMPARE(late.second["call_status"].toString(), "rejected");
        QCOMPARE(late.second["signals"].toArray().size(), 0); // one's own signals are not echoed
        QCOMPARE(service.ask("GET", "/calls/pending", {}, bob).second["calls"].toArray().size(), 0);
    }

    void devServerProgram()
    {
        QProcess server;
        server.start(QStringLiteral(TAVRO_DEV_SERVER), {"--seed", "5"});
        QVERIFY(server.waitForStarted());
        QString output;
        QVERIFY(QTest::qWaitFor([&] {
            output += QString::fromUtf8(server.readAllStandardOutput());
            return output.contains("brian /");
        }, 10000));
        const QString base = output.section('\n', 0, 0).section('=', 1);
        QVERIFY2(base.startsWith("http://127.0.0.1:") && base.endsWith("/api"), qPrintable(base));
        QVERIFY(output.contains("demo account: alice / tavro123"));

        ManualClock clock;
        Client brian(clock, base);
        QVERIFY(brian.login("brian", "tavro123"));
        SocialController &b = brian.startSocial(_home.path() + "/brian");
        QCOMPARE(b.lists()->conversations().size(), 6);

        QCoro::waitFor(brian.auth->registerStart("", "davidpass1", "+8613800000000", "david"));
        QVERIFY(brian.auth->hasChallenge());
        QTRY_VERIFY((output += QString::fromUtf8(server.readAllStandardOutput())).contains("注册验证码（david）"));

        server.terminate();
        QVERIFY(server.waitForFinished());

        QProcess refused;
        refused.start(QStringLiteral(TAVRO_DEV_SERVER), {"7"}); // a count without --seed
        QVERIFY(refused.waitForFinished());
        QCOMPARE(refused.exitCode(), 2);
    }

private:
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(TestChatStore)
#include "tst_chat_store.moc"
