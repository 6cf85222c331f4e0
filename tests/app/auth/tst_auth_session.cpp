/*
 * Drives the AuthController through sign-in, the device code step, restore, token refresh and
 * sign-out, with a fake transport, a manual clock and a store that can be made unreadable or made
 * to lie. A token reply is stored and read back before the user counts as signed in; restore
 * starts from the stored tokens, reads /auth/me and tries a refresh when the access token has
 * expired. A request without a route stays open until the test answers it by index. Several tests
 * use this to answer an old request after something newer has happened, and show that the late
 * reply changes nothing.
 */
#include "auth_fixture.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

// Sign-in, restore, refresh and sign-out of the account controller.
class TestAuthSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginTable_data()
    {
        QTest::addColumn<QString>("storedDevice");   // "" none, else "id" / "id+secret"
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("sendsDeviceKeys");

        QTest::newRow("direct") << "" << AuthFixture::tokens() << true << true << "" << false;
        QTest::newRow("device keys when both are stored")
            << "id+secret" << AuthFixture::tokens() << true << true << "" << true;
        QTest::newRow("no device keys with only the id stored")
            << "id" << AuthFixture::tokens() << true << true << "" << false;
        // A device challenge is not a failure: login() returns false, but with no error text.
        QTest::newRow("device code step")
            << "" << QJsonObject{{"requires_device_verification", true}, {"challenge_id", "ch-9"}} << false << false
            << "" << false;
        // Both tokens are required. An empty refresh token counts as missing, and no access token
        // is stored.
        QTest::newRow("empty refresh token")
            << "" << AuthFixture::tokens("acc", "") << false << false << "登录未完成" << false;
        QTest::newRow("no access token")
            << "" << QJsonObject{{"refresh_token", "r"}} << false << false << "登录未完成" << false;
    }
    void loginTable()
    {
        QFETCH(QString, storedDevice);
        QFETCH(QJsonObject, reply);
        QFETCH(bool, result);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(bool, sendsDeviceKeys);

        AuthFixture f;
        // Device values from an earlier session. clearSession() below removes the tokens but keeps
        // these, which is how a known device can log in again.
        if (!storedDevice.isEmpty())
            f.store->saveSession("old", "old", "", QStringLiteral("dev-0"),
                                 storedDevice.contains("secret") ? std::optional<QString>("sec-0") : std::nullopt);
        f.store->clearSession();
        f.reply("POST /auth/login", 200, reply);
        auto out = observe(f.auth->login("alice", "pw"));
        QVERIFY(out->done);
        QCOMPARE(*out->value, result);
        QCOMPARE(f.auth->signedIn(), signedIn);
        QCOMPARE(f.auth->errorMessage(), error);
        QVERIFY(!f.auth->busy());

        const QJsonObject body = AuthFixture::bodyOf(f.requestsTo("/auth/login").first());
        QCOMPARE(body.value("public_id").toString(), QStringLiteral("alice"));
        QCOMPARE(body.value("platform").toString(), QStringLiteral("windows"));
        // The id and the secret travel together or not at all: with only dev-0 stored, the login
        // goes out as if from a new device.
        QCOMPARE(body.contains("device_id"), sendsDeviceKeys);
        QCOMPARE(body.contains("device_relogin_secret"), sendsDeviceKeys);

        if (signedIn) {
            QCOMPARE(f.auth->status(), AuthController::Status::Ready);
            QCOMPARE(f.store->readKey("access"), QStringLiteral("acc-1"));
            QCOMPARE(f.store->readKey("deviceRelogin"), QStringLiteral("relogin-1"));
            QCOMPARE(f.statusFile(), QByteArray("signed_in=1\npublic_id=alice\nstatus=ready\n"));
        } else {
            QVERIFY(!f.store->readKey("access")); // nothing stored
        }
        if (reply.contains("requires_device_verification")) {
            QVERIFY(f.auth->awaitingDeviceCode());
            QCOMPARE(f.auth->deviceChallengeId(), QStringLiteral("ch-9"));
        }
    }

    void busyGuardSendsNothingTwice()
    {
        AuthFixture f;
        auto first = observe(f.auth->login("alice", "pw")); // held open
        QVERIFY(f.auth->busy());
        // The second call ends at once with false; it neither waits for the first nor shares its
        // result.
        auto second = observe(f.auth->login("alice", "pw"));
        QCOMPARE(second->value, false);
        QCOMPARE(f.requestsTo("/auth/login").size(), 1);
        QVERIFY(!first->done);
    }

    void deviceCodeStepSendsItsOwnChallengeAndCanBeLeft()
    {
        AuthFixture f;
        f.reply("POST /auth/login", 200, {{"requires_device_verification", true}, {"challenge_id", "dev-ch"}});
        observe(f.auth->login("alice", "pw"));
        // Starting a registration meanwhile must not replace the device challenge.
        f.reply("POST /auth/register/start", 200, {{"challenge_id", "reg-ch"}});
        observe(f.auth->registerStart("a@b.c", "pw", "", "alice"));
        // Two separate challenges are held: this one is for the registration, while the device
        // step keeps dev-ch and sends it below.
        QCOMPARE(f.auth->challengeId(), QStringLiteral("reg-ch"));

        f.reply("POST /auth/login/verify-device", 200, AuthFixture::tokens());
        auto ok = observe(f.auth->verifyDevice("123456"));
        QCOMPARE(ok->value, true);
        QCOMPARE(AuthFixture::bodyOf(f.requestsTo("/auth/login/verify-device").first()).value("challenge_id").toString(),
                 QStringLiteral("dev-ch"));
        QVERIFY(!f.auth->awaitingDeviceCode());

        // Going back from the code step leaves nothing that a later verify could send.
        AuthFixture g;
        g.reply("POST /auth/login", 200, {{"requires_device_verification", true}, {"challenge_id", "dev-ch"}});
        observe(g.auth->login("alice", "pw"));
        g.auth->cancelDeviceVerification();
        QVERIFY(!g.auth->awaitingDeviceCode());
        // With the challenge gone, verifyDevice() returns false without sending the code.
        auto refused = observe(g.auth->verifyDevice("123456"));
        QCOMPARE(refused->value, false);
        QVERIFY(g.requestsTo("/auth/login/verify-device").isEmpty());
    }

    void unreadableDeviceValueLogsInAsNewDevice()
    {
        AuthFixture f;
        f.store->saveSession("a", "r", "alice", QStringLiteral("dev-0"), QStringLiteral("sec-0"));
        // The device id itself can still be read, but without its secret it is left out too, and
        // the login goes on instead of failing.
        f.store->unreadable.insert("deviceRelogin");
        f.reply("POST /auth/login", 200, AuthFixture::tokens());
        auto ok = observe(f.auth->login("alice", "pw"));
        QCOMPARE(ok->value, true);
        QVERIFY(!AuthFixture::bodyOf(f.requestsTo("/auth/login").first()).contains("device_id"));
        f.store->unreadable.clear();
        QCOMPARE(f.store->readKey("deviceId"), QStringLiteral("dev-1")); // trust renewed from the reply
    }

    void readBackComparesWhatWasWritten()
    {
        // A token reply without an account writes "" as the public id; reading "" back is fine.
        AuthFixture f;
        QJsonObject reply = AuthFixture::tokens();
        reply.remove("account");
        f.reply("POST /auth/login", 200, reply);
        QCOMPARE(observe(f.auth->login("alice", "pw"))->value, true);
        QCOMPARE(f.statusFile(), QByteArray("signed_in=1\npublic_id=\nstatus=ready\n"));

        // A public id that does not read back fails the sign-in.
        AuthFixture g;
        // The store now returns mallory for the public id although alice was written, so the
        // read-back comparison fails.
        g.store->lies.insert("publicId", "mallory");
        g.reply("POST /auth/login", 200, AuthFixture::tokens());
        QCOMPARE(observe(g.auth->login("alice", "pw"))->value, false);
        QCOMPARE(g.auth->errorMessage(), QStringLiteral("会话未能安全保存。"));
        QVERIFY(!g.auth->signedIn());
    }

    void restoreOutcomes_data()
    {
        QTest::addColumn<QString>("storedAccess"); // "-" none
        QTest::addColumn<int>("meStatus");
        QTest::addColumn<QJsonObject>("meBody");
        QTest::addColumn<bool>("refreshWorks");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("requests");

        const auto err = [](const char *code) { return QJsonObject{{"error", QJsonObject{{"code", code}}}}; };
        QTest::newRow("nothing stored") << "-" << 0 << QJsonObject{} << false << false << "signed_out" << "" << 0;
        // Two requests: /auth/me, then the profile.
        QTest::newRow("account read works") << "acc" << 200 << AuthFixture::me() << false << true << "ready" << "" << 2;
        // Four requests: /auth/me is refused, the token is refreshed, /auth/me works with acc-2,
        // and the profile is read.
        QTest::newRow("expired, refresh works")
            << "acc" << 401 << err("token_expired") << true << true << "ready" << "" << 4;
        QTest::newRow("expired, refresh fails")
            << "acc" << 401 << err("invalid_token") << false << false << "signed_out" << "" << 2;
        // A revoked token ends the session after one request: a refresh is tried for an expired or
        // invalid token, not for this code.
        QTest::newRow("revoked") << "acc" << 401 << err("token_revoked") << false << false << "signed_out" << "" << 1;
        // A server error says nothing about the session, so the user stays signed in with the
        // status network_error.
        QTest::newRow("server error") << "acc" << 500 << QJsonObject{} << false << true << "network_error"
                                      << "请求失败。" << 1;
    }
    void restoreOutcomes()
    {
        QFETCH(QString, storedAccess);
        QFETCH(int, meStatus);
        QFETCH(QJsonObject, meBody);
        QFETCH(bool, refreshWorks);
        QFETCH(bool, signedIn);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(int, requests);

        AuthFixture f;
        if (storedAccess != "-")
            f.store->saveSession(storedAccess, "ref", "alice", QStringLiteral("dev-1"), std::nullopt);
        bool refreshed = false;
        f.routes["GET /auth/me"] = [&](const HttpRequest &r) {
            // The stored token gets the row's answer; acc-2, which only the refresh hands out,
            // gets a good one. This is how the route tells the first read from the repeated one.
            const bool fresh = r.header("Authorization") == "Bearer acc-2";
            return FakeTransport::json(fresh ? 200 : meStatus, fresh ? AuthFixture::me() : meBody);
        };
        f.routes["POST /auth/token/refresh"] = [&](const HttpRequest &) {
            refreshed = true;
            return refreshWorks ? FakeTransport::json(200, {{"access_token", "acc-2"}, {"refresh_token", "ref-2"}})
                                : FakeTransport::json(401, {{"error", QJsonObject{{"code", "invalid_token"}}}});
        };
        f.reply("GET /auth/profile", 200, AuthFixture::profile("Alice", "r1"));

        auto done = observe(f.auth->restore());
        QVERIFY(done->done);
        QCOMPARE(f.auth->signedIn(), signedIn);
        QCOMPARE(statusWireName(f.auth->status()), status); // the status file's word
        QCOMPARE(f.auth->errorMessage(), error);
        QCOMPARE(f.transport->requests().size(), requests);
        // The id stays in the file even when the user ends signed out, as long as a session was
        // stored.
        QCOMPARE(f.statusFile(), QStringLiteral("signed_in=%1\npublic_id=%2\nstatus=%3\n")
                                     .arg(signedIn ? "1" : "0", storedAccess == "-" ? "" : "alice", status)
                                     .toUtf8());
        // The start event comes first in each row, even when nothing is stored and no request
        // follows.
        QCOMPARE(f.diagnostics.events().first().name(), QStringLiteral("5_auth_restore_start"));
        QCOMPARE(f.diagnostics.events().first().detail(), QStringLiteral("cookie=false quiet=false"));
        if (meStatus == 401 && meBody.value("error").toObject().value("code") != "token_revoked")
            QVERIFY(refreshed);
        if (!signedIn && storedAccess != "-")
            QVERIFY(f.store->readKey("access")); // the files stay for the next login to replace
    }

    void unreadableSessionEndsSignedOutNotLoading()
    {
        AuthFixture f;
        f.store->saveSession("acc", "ref", "alice", std::nullopt, std::nullopt);
        // An unreadable token is not the same as none: both end signed out without a request, but
        // here the user also gets an error text.
        f.store->unreadable.insert("access");
        observe(f.auth->restore());
        QCOMPARE(f.auth->status(), AuthController::Status::SignedOut);
        QVERIFY(!f.auth->signedIn());
        QVERIFY(!f.auth->errorMessage().isEmpty());
        QVERIFY(f.transport->requests().isEmpty());
    }

    void restoreTimeouts()
    {
        // Full restore: the start-up fails with its own text after 12 s.
        AuthFixture f;
        f.store->saveSession("acc", "ref", "alice", std::nullopt, std::nullopt);
        // /auth/me has no route here, so only the clock can end this restore.
        auto full = observe(f.auth->restore());
        QCOMPARE(f.auth->status(), AuthController::Status::Loading);
        // The limit is exactly 12,000 ms: still running at 11,999, finished 1 ms later.
        f.clock.advance(11'999);
        QVERIFY(!full->done);
        f.clock.advance(1);
        // The timeout ends the task normally; callers learn of it from the status and the error
        // text, not from an exception.
        QVERIFY(full->done && !full->error);
        QCOMPARE(f.auth->status(), AuthController::Status::StartupTimeout);
        QCOMPARE(f.auth->errorMessage(),
                 QStringLiteral("登录状态恢复超时（阶段：5_auth_restore），请检查网络后点击重试。"));
        QCOMPARE(f.diagnostics.bootStatus(), QStringLiteral("failed"));
        QCOMPARE(f.diagnostics.failureCategory(), QStringLiteral("auth_timeout"));
        QCOMPARE(f.statusFile(), QByteArray("signed_in=0\npublic_id=alice\nstatus=startup_timeout\n"));
        // The late answer changes nothing.
        f.transport->answer(0, FakeTransport::json(200, AuthFixture::me()));
        QCOMPARE(f.auth->status(), AuthController::Status::StartupTimeout);

        // Quiet restore of a signed-in user: stays signed in, says the network is slow.
        AuthFixture g;
        g.signIn();
        const QByteArray statusBefore = g.statusFile();
        auto quiet = observe(g.auth->restore(true));
        // A second quiet restore joins the running one, so both finish together after a single
        // /auth/me request.
        auto joined = observe(g.auth->restore(true));
        g.clock.advance(12'000);
        QVERIFY(quiet->done && joined->done);
        QCOMPARE(g.requestsTo("/auth/me").size(), 1);
        QVERIFY(g.auth->signedIn());
        QCOMPARE(g.auth->status(), AuthController::Status::Ready);
        QCOMPARE(g.auth->errorMessage(), QStringLiteral("网络超时，请稍后重试。"));
        // A quiet timeout leaves the status file untouched, unlike the full restore above, which
        // writes startup_timeout.
        QCOMPARE(g.statusFile(), statusBefore);
    }

    void fullRestoreSupersedesRunningOne()
    {
        AuthFixture f;
        f.store->saveSession("acc", "ref", "alice", std::nullopt, std::nullopt);
        auto first = observe(f.auth->restore());
        // A full restore does not join a running one as quiet restores do: it sends its own read,
        // which gives two open requests.
        auto second = observe(f.auth->restore());
        QCOMPARE(f.transport->openCount(), 2);
        // The newer run settles first; the older one's late failure applies nothing.
        f.transport->answer(1, FakeTransport::json(200, AuthFixture::me()));
        QCOMPARE(f.auth->status(), AuthController::Status::Ready);
        // If the older run could still apply its result, this 500 would turn Ready into
        // network_error and set an error text.
        f.transport->answer(0, FakeTransport::json(500, QJsonObject{}));
        QVERIFY(first->done && second->done);
        QCOMPARE(f.auth->status(), AuthController::Status::Ready);
        QVERIFY(f.auth->errorMessage().isEmpty());
    }

    void concurrentRefreshesShareOneRequest()
    {
        AuthFixture f;
        f.signIn();
        auto a = observe(f.auth->_tryRefresh());
        // Joins the refresh already under way. Two requests would both send ref-1, and the later
        // reply could overwrite the tokens from the earlier one.
        auto b = observe(f.auth->_tryRefresh());
        QCOMPARE(f.requestsTo("/auth/token/refresh").size(), 1);
        QCOMPARE(AuthFixture::bodyOf(f.requestsTo("/auth/token/refresh").first()).value("refresh_token").toString(),
                 QStringLiteral("ref-1"));
        // The refresh token goes in the body, and the old access token is not sent along.
        QVERIFY(!f.requestsTo("/auth/token/refresh").first().header("Authorization"));
        f.reply("GET /auth/me", 200, AuthFixture::me());
        f.transport->answer(0, FakeTransport::json(200, {{"access_token", "acc-2"}}));
        QVERIFY(a->done && b->done);
        QCOMPARE(a->value, true);
        QCOMPARE(b->value, true);
        QCOMPARE(f.auth->_access(), QStringLiteral("acc-2"));
        QCOMPARE(f.store->readKey("refresh"), QStringLiteral("ref-1")); // kept when the reply has none
    }

    void loginDuringRefreshDropsTheRefresh()
    {
        AuthFixture f;
        f.signIn();
        auto refresh = observe(f.auth->_tryRefresh());
        f.reply("POST /auth/login", 200, AuthFixture::tokens("acc-new", "ref-new"));
        QVERIFY(observe(f.auth->login("alice", "pw"))->value == true);
        // This answer belongs to the session before the login. Applying it would put acc-stale
        // over acc-new in memory and x over ref-new in the store.
        f.transport->answer(0, FakeTransport::json(200, {{"access_token", "acc-stale"}, {"refresh_token", "x"}}));
        QCOMPARE(refresh->value, false);
        QCOMPARE(f.auth->_access(), QStringLiteral("acc-new"));
        QCOMPARE(f.store->readKey("refresh"), QStringLiteral("ref-new"));
    }

    void refreshAuthFailureClearsTheTokenInMemory()
    {
        AuthFixture f;
        f.signIn();
        f.reply("POST /auth/token/refresh", 401, {{"error", QJsonObject{{"code", "token_revoked"}}}});
        QCOMPARE(observe(f.auth->_tryRefresh())->value, false);
        QVERIFY(!f.auth->accessToken());
        // A 503 is no refusal of the token, yet _tryRefresh() reports it to the caller in the same
        // way, as false.
        f.reply("POST /auth/token/refresh", 503, {});
        QCOMPARE(observe(f.auth->_tryRefresh())->value, false);
    }

    void logoutSignsOutEvenWhenEverythingFails()
    {
        AuthFixture f;
        f.signIn();
        bool hookRan = false;
        // The hook must be a coroutine: its co_return is never reached, but without it the lambda
        // would be a plain function that throws at the call instead of into its task.
        f.auth->setOnLogout([&hookRan]() -> QCoro::Task<void> {
            hookRan = true;
            throw StateError(QStringLiteral("push"));
            co_return;
        });
        // The server refuses as well, so neither the hook nor the request succeeds, and the local
        // sign-out must still happen.
        f.reply("POST /auth/logout", 500, {});
        // Cleared here to count only what logout() emits: listeners are told once, not once per
        // cleared field.
        f.changes->clear();
        auto done = observe(f.auth->logout());
        QVERIFY(done->done && !done->error);
        QVERIFY(hookRan);
        QCOMPARE(f.changes->count(), 1);
        // The request still carries the access token, so the token has to be taken before the
        // session is cleared.
        QCOMPARE(f.requestsTo("/auth/logout").first().header("Authorization"), QByteArray("Bearer acc-1"));
        QVERIFY(!f.auth->signedIn());
        QVERIFY(f.auth->publicId().isNull() && f.auth->userId().isNull() && f.auth->displayName().isNull());
        QVERIFY(!f.store->readKey("access"));
        QCOMPARE(f.store->readKey("deviceId"), QStringLiteral("dev-1")); // the device stays known
        // The status file still names alice, although publicId() is null by now.
        QCOMPARE(f.statusFile(), QByteArray("signed_in=0\npublic_id=alice\nstatus=signed_out\n"));
    }

    void authorizedNeedsAToken()
    {
        AuthFixture f;
        auto out = observe(f.auth->authorized(HttpMethod::Get, "/admin-api/r3w8n/overview"));
        const auto e = exceptionAs<ApiException>(out->error);
        QVERIFY(e);
        QCOMPARE(e->code(), QStringLiteral("unauthenticated"));
        // There is no status because the error is raised locally, without an HTTP answer.
        QVERIFY(!e->status());
        QVERIFY(f.transport->requests().isEmpty());
    }

    void disposedControllerIsSilent()
    {
        AuthFixture f;
        f.store->saveSession("acc", "ref", "alice", std::nullopt, std::nullopt);
        auto run = observe(f.auth->restore());
        f.changes->clear();
        // The read is still open when the controller is disposed. Its answer then arrives, but
        // emits no change and leaves the status at Loading.
        f.auth->dispose();
        f.transport->answer(0, FakeTransport::json(200, AuthFixture::me()));
        QCOMPARE(f.changes->count(), 0);
        QCOMPARE(f.auth->status(), AuthController::Status::Loading);
    }
};

QTEST_GUILESS_MAIN(TestAuthSession)
#include "tst_auth_session.moc"
