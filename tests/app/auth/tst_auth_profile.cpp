/*
 * Checks how the AuthController keeps a profile save from being lost or applied twice, and how it
 * handles account flags and devices. A save sends the base revision together with a mutation id;
 * an answer whose revision equals that id confirms it, while a lost connection, a 408, a 503 or a
 * foreign revision leaves it pending until a profile read settles it. Replies come from the
 * fixture's route table or are held open, and time passes through f.clock.advance().
 */
#include "auth_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using State = AuthController::ProfileSaveState;

// The account controller's profile save and read, the account flags and the devices.
class TestAuthProfile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveTable_data()
    {
        QTest::addColumn<int>("status");     // 0: the connection fails
        QTest::addColumn<QString>("answer"); // "echo": the profile the save asked for; "other": another revision
        QTest::addColumn<AuthController::ProfileSaveState>("state");
        QTest::addColumn<bool>("pendingKept");
        QTest::addColumn<QString>("profileError");

        const QString uncertain = QStringLiteral("提交结果尚未确认；连接恢复后将读取核对，不会自动重复保存");
        QTest::newRow("confirmed") << 200 << "echo" << State::Confirmed << false << "";
        QTest::newRow("connection lost") << 0 << "" << State::Uncertain << true << uncertain;
        QTest::newRow("408") << 408 << "" << State::Uncertain << true << uncertain;
        QTest::newRow("503") << 503 << "" << State::Uncertain << true << uncertain;
        // 409 and 400 are definite refusals, so nothing is left pending. In the uncertain rows
        // above, the server may have applied the change before the answer was lost.
        QTest::newRow("409") << 409 << "" << State::Conflict << false << "请求失败。";
        QTest::newRow("400") << 400 << "" << State::Rejected << false << "请求失败。";
        // Status 200 alone is not enough: r7 is not the mutation id that was sent, so the outcome
        // counts as unknown.
        QTest::newRow("answer with another revision") << 200 << "other" << State::Uncertain << true << uncertain;
    }
    void saveTable()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(AuthController::ProfileSaveState, state);
        QFETCH(bool, pendingKept);
        QFETCH(QString, profileError);

        AuthFixture f;
        f.signIn();
        // Sign-in leaves no revision to build on, so this read must come first; it gives r1, the
        // base that the PATCH has to name.
        observe(f.auth->reloadProfile());
        QCOMPARE(f.auth->revision(), QStringLiteral("r1"));

        f.routes["PATCH /auth/profile"] = [&](const HttpRequest &r) -> std::optional<HttpResponse> {
            const QJsonObject body = AuthFixture::bodyOf(r);
            if (status == 0)
                return std::nullopt; // held, failed below
            if (status != 200)
                return FakeTransport::json(status, QJsonObject{});
            // An echo uses the sent mutation id as the new revision, which the controller takes as
            // proof that this very save was applied.
            const QString rev = answer == "echo" ? body.value("mutation_id").toString() : QStringLiteral("r7");
            return FakeTransport::json(200, AuthFixture::profile(body.value("display_name").toString(), rev,
                                                                 body.value("avatar_png")));
        };
        auto save = observe(f.auth->saveProfile("Alicia", QStringLiteral("UE5H")));
        // The profile read was answered already, so the held PATCH is the open request with index
        // 0.
        if (status == 0)
            f.transport->fail(0, "reset");
        QVERIFY(save->done);
        // Each outcome except Confirmed also reaches the caller as an error, besides the state
        // kept in the controller.
        QCOMPARE(bool(save->error), state != State::Confirmed);
        QCOMPARE(f.auth->profileSaveState(), state);
        QCOMPARE(bool(f.auth->pendingProfile()), pendingKept);
        QCOMPARE(f.auth->profileError(), profileError);
        QVERIFY(!f.auth->saving());

        const QJsonObject sent = AuthFixture::bodyOf(f.requestsTo("/auth/profile").last());
        QCOMPARE(sent.value("revision").toString(), QStringLiteral("r1"));
        QCOMPARE(sent.value("mutation_id").toString().size(), 36);
        QCOMPARE(sent.value("avatar_png").toString(), QStringLiteral("UE5H"));
        if (state == State::Confirmed) {
            QCOMPARE(f.auth->displayName(), QStringLiteral("Alicia"));
            QCOMPARE(f.auth->revision(), sent.value("mutation_id").toString());
        }
    }

    void uncertainSaveIsRepeatedUnchangedAndSettledByARead()
    {
        AuthFixture f;
        f.signIn();
        observe(f.auth->reloadProfile());
        f.reply("PATCH /auth/profile", 503, {});
        QVERIFY(observe(f.auth->saveProfile("Alicia", std::nullopt))->error);
        const QJsonObject firstBody = AuthFixture::bodyOf(f.requestsTo("/auth/profile").last());

        // The same save again sends the identical body.
        QVERIFY(observe(f.auth->saveProfile("Alicia", std::nullopt))->error);
        // Equal bodies mean that the mutation id is reused too, so a server that did apply the
        // first request can recognise the second as the same change.
        QCOMPARE(AuthFixture::bodyOf(f.requestsTo("/auth/profile").last()), firstBody);

        // Another name is refused until the outcome is known.
        auto other = observe(f.auth->saveProfile("Bob", std::nullopt));
        QCOMPARE(errorText(other->error), QStringLiteral("Bad state: 上次提交结果尚未确认，请先重新加载资料"));

        // A read at the base revision: the save did not happen.
        f.reply("GET /auth/profile", 200, AuthFixture::profile("Alice", "r1"));
        // r1 is still the revision the save started from. The save becomes Retryable and is not
        // dropped, so the next read can still confirm it.
        observe(f.auth->reloadProfile());
        QCOMPARE(f.auth->profileSaveState(), State::Retryable);
        // A read showing the mutation id: it did.
        f.reply("GET /auth/profile", 200, AuthFixture::profile("Alicia", firstBody.value("mutation_id").toString()));
        observe(f.auth->reloadProfile());
        QCOMPARE(f.auth->profileSaveState(), State::Confirmed);
        QVERIFY(!f.auth->pendingProfile());
    }

    void saveGuards()
    {
        AuthFixture f;
        f.signIn();
        // No profile has been read, so there is no base revision; the calls below pass r0 as the
        // third argument instead.
        auto noBase = observe(f.auth->saveProfile("A", std::nullopt));
        QCOMPARE(errorText(noBase->error), QStringLiteral("Bad state: 请先重新加载个人资料"));
        // PATCH has no route here, so the request stays open and the save keeps running.
        auto held = observe(f.auth->saveProfile("A", std::nullopt, QStringLiteral("r0")));
        auto twice = observe(f.auth->saveProfile("A", std::nullopt, QStringLiteral("r0")));
        QCOMPARE(errorText(twice->error), QStringLiteral("Bad state: 正在保存，请勿重复提交"));
        // No read while the save runs.
        const int before = f.transport->requests().size();
        // A read during the save returns without sending anything, so it can't settle or overwrite
        // a state that is still in flight.
        observe(f.auth->reloadProfile());
        QCOMPARE(f.transport->requests().size(), before);
        QVERIFY(!held->done);
    }

    void incompleteProfileReply()
    {
        AuthFixture f;
        f.signIn();
        // The reply has a name but no revision, and is reported as incomplete.
        f.reply("GET /auth/profile", 200, {{"display_name", "A"}});
        observe(f.auth->reloadProfile());
        QCOMPARE(f.auth->profileError(), QStringLiteral("Bad state: 资料响应不完整，请更新测试服务"));
        f.hold("GET /auth/profile");
        auto slow = observe(f.auth->reloadProfile());
        // The held read gets no answer; it ends with its own timeout text once 12 s have passed on
        // the manual clock.
        f.clock.advance(12'000);
        QVERIFY(slow->done);
        QCOMPARE(f.auth->profileError(), QStringLiteral("读取个人资料超时，请重试"));
    }

    void checkProfileIsThrottled()
    {
        AuthFixture f;
        f.signIn();
        f.reply("GET /auth/profile", 200, AuthFixture::profile("Alice", "r1"));
        observe(f.auth->checkProfile());
        f.clock.advance(10'000);
        observe(f.auth->checkProfile());
        QCOMPARE(f.requestsTo("/auth/profile").size(), 1);
        // Passing true skips the throttle and restarts its interval: the next check is still
        // refused 14,999 ms after this read, though almost 25 s after the first one, and is
        // allowed at 15,000.
        observe(f.auth->checkProfile(true));
        QCOMPARE(f.requestsTo("/auth/profile").size(), 2);
        f.clock.advance(14'999);
        observe(f.auth->checkProfile());
        QCOMPARE(f.requestsTo("/auth/profile").size(), 2);
        f.clock.advance(1);
        observe(f.auth->checkProfile());
        QCOMPARE(f.requestsTo("/auth/profile").size(), 3);
    }

    void accountFlagsFromAuthMe()
    {
        AuthFixture f;
        f.signIn();
        f.reply("GET /auth/me", 200, {{"id", "u1"}, {"admin_role", "ops"}, {"official", true}});
        observe(f.auth->refreshAccountFlags());
        QCOMPARE(f.auth->adminRole(), QStringLiteral("ops"));
        QVERIFY(f.auth->official());
        // A reply for another account is ignored.
        f.reply("GET /auth/me", 200, {{"id", "u2"}, {"admin_role", "super"}});
        observe(f.auth->refreshAccountFlags());
        QCOMPARE(f.auth->adminRole(), QStringLiteral("ops"));
        // Losing the role.
        f.reply("GET /auth/me", 200, {{"id", "u1"}, {"official", 1}});
        // A missing admin_role clears the role, and official needs the JSON value true: the number
        // 1 gives false.
        observe(f.auth->refreshAccountFlags());
        QVERIFY(f.auth->adminRole().isNull());
        QVERIFY(!f.auth->official());
    }

    void devicesRefreshOnceThenSignOut()
    {
        AuthFixture f;
        f.signIn();
        // The answer depends on the token: the first call gets a 401, the refresh hands out acc-2,
        // and the repeated call succeeds, which makes the two /devices requests counted below.
        f.routes["GET /devices"] = [](const HttpRequest &r) {
            if (r.header("Authorization") == "Bearer acc-2")
            {
                // The entry 5 is not an object and is skipped, so two devices remain of three.
                const QJsonArray list{QJsonObject{{"id", "d1"}}, QJsonValue(5), QJsonObject{{"id", "d2"}}};
                return FakeTransport::json(200, QJsonObject{{"devices", list}});
            }
            return FakeTransport::json(401, {{"error", QJsonObject{{"code", "token_expired"}}}});
        };
        f.reply("POST /auth/token/refresh", 200, {{"access_token", "acc-2"}});
        f.reply("GET /auth/me", 200, AuthFixture::me());
        auto list = observe(f.auth->devices());
        QVERIFY(list->value);
        QCOMPARE(list->value->size(), 2);
        QCOMPARE(f.requestsTo("/devices").size(), 2);

        // Expired again and the refresh is refused: the session is over.
        f.reply("GET /devices", 401, {{"error", QJsonObject{{"code", "token_expired"}}}});
        f.reply("POST /auth/token/refresh", 401, {{"error", QJsonObject{{"code", "token_revoked"}}}});
        auto failed = observe(f.auth->devices());
        const auto e = exceptionAs<ApiException>(failed->error);
        QVERIFY(e);
        // The caller sees the error of the device request, not token_revoked from the failed
        // refresh.
        QCOMPARE(e->code(), QStringLiteral("token_expired"));
        QCOMPARE(f.requestsTo("/auth/token/refresh").size(), 2);
        QVERIFY(!f.auth->signedIn());
        QCOMPARE(f.auth->status(), AuthController::Status::SignedOut);
    }

    void signOutForgetsTheAccountProfile()
    {
        AuthFixture f;
        f.signIn();
        f.reply("GET /auth/me", 200, {{"id", "u1"}, {"admin_role", "admin"}});
        observe(f.auth->refreshAccountFlags());
        QCOMPARE(f.auth->displayName(), QStringLiteral("Alice"));
        f.reply("POST /devices/dev-1/revoke", 200, {});
        // Revoking this session's own device signs out and, unlike logout(), also forgets the
        // stored device id.
        observe(f.auth->revokeDevice("dev-1"));
        QVERIFY(!f.auth->signedIn());
        QVERIFY(f.auth->displayName().isNull() && f.auth->adminRole().isNull() && !f.auth->revision() && !f.auth->avatarPng());
        QCOMPARE(f.auth->errorMessage(), QStringLiteral("已退出当前设备，请重新登录。"));
        QVERIFY(!f.store->readKey("deviceId"));
    }

    void revokingAnotherDeviceKeepsTheSession()
    {
        AuthFixture f;
        f.signIn();
        // The id is percent-encoded into one path segment: a bare / would split it and a bare ?
        // would start the query.
        f.routes["POST /devices/a%2Fb%3F/revoke"] = [](const HttpRequest &) { return FakeTransport::json(200, {}); };
        auto done = observe(f.auth->revokeDevice("a/b?"));
        QVERIFY(done->done && !done->error);
        QCOMPARE(f.transport->lastRequest().url.toEncoded(),
                 QByteArray("https://chat.example.test/api/devices/a%2Fb%3F/revoke"));
        QVERIFY(f.auth->signedIn());
        QCOMPARE(f.store->readKey("deviceId"), QStringLiteral("dev-1"));
        // Percent-encoding leaves dots alone, and a .. segment means the parent folder in a URL,
        // so this id ends in an error.
        auto dots = observe(f.auth->revokeDevice(".."));
        QVERIFY(dots->error);
    }
};

QTEST_GUILESS_MAIN(TestAuthProfile)
#include "tst_auth_profile.moc"
