/*
 * Runs three account flows from form to socket and back: a form's submit() calls the
 * AuthController, which posts to the FakeServer, and the reply moves the form to its code step or
 * makes it emit finished. Each test sets its POST routes first, binds the form to the controller,
 * then submits twice, waiting for codeStep() between the two. The request bodies recorded by the
 * server show that the second submit carried the challenge id from the first reply.
 */
#include "api/http_factory.h"
#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "screens/auth_screens.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// An upper limit, not a delay: the QTRY macros run the event loop and go on as soon as the
// condition holds.
constexpr int kReplyWaitMs = 10'000;

// A full sign-in reply, used as the answer to both code-confirming requests, so that either one
// ends with signedIn() true.
QJsonObject tokens()
{
    return QJsonObject{{"access_token", "acc-1"},
                       {"refresh_token", "ref-1"},
                       {"account", QJsonObject{{"id", "u1"}, {"public_id", "alice"}}},
                       {"device", QJsonObject{{"id", "dev-1"}}},
                       {"device_relogin_secret", "relogin-1"}};
}

// The account controller as the product builds it: the platform HTTP client against a
// server on loopback, so every reply arrives on a later turn of the event loop and each
// awaiting coroutine really suspends (a fake transport that answers at once never does).
struct WireFixture {
    QTemporaryDir home;
    ManualClock clock;
    StartupDiagnostics diagnostics{&clock};
    FakeServer server;
    // Declared last so that it is destroyed first: the controller is given pointers to the clock
    // and the diagnostics and talks to the server above.
    std::unique_ptr<AuthController> auth;

    WireFixture()
    {
        // Set before the controller is built, so that these paths already point into the temporary
        // folder.
        qputenv("LOCALAPPDATA", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("TAVRO_STATUS_FILE", (home.path() + "/status/acceptance-status.txt").toUtf8());
        server.route("GET", "/auth/me", [](const RecordedRequest &) {
            return FakeReply::json(200, QJsonObject{{"id", "u1"}, {"public_id", "alice"}, {"device_id", "dev-1"}});
        });
        server.route("GET", "/auth/profile", [](const RecordedRequest &) {
            return FakeReply::json(200, QJsonObject{{"display_name", "Alice"}, {"revision", "r1"}});
        });
        auth = std::make_unique<AuthController>(AuthController::Dependencies{
            server.apiBase(), createHttpClient(), &clock, nullptr, &diagnostics});
    }

    void reply(const QString &path, const QJsonObject &body)
    {
        // The body is captured by copy because the handler runs later, when the caller's object
        // may be gone.
        server.route("POST", path, [body](const RecordedRequest &) { return FakeReply::json(200, body); });
    }
    QJsonObject bodySentTo(const QString &path) const
    {
        const auto sent = server.requestsTo(path);
        // With no request recorded the result is an empty object, so a comparison fails on an
        // empty value instead of constLast() running on an empty list.
        return sent.isEmpty() ? QJsonObject() : sent.constLast().json().toObject();
    }
};

} // namespace

// Registration, the new-device code step and password reset, driven through the forms the
// screens use, over a real socket.
class TestAuthFlowsWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registrationSignsIn()
    {
        WireFixture f;
        f.reply("/auth/register/start", {{"challenge_id", "reg-ch"}});
        f.reply("/auth/register/confirm", tokens());
        RegisterForm form;
        form.setAuth(f.auth.get());
        QSignalSpy finished(&form, &AuthForm::finished);

        form.setPublicId("alice_01");
        form.setPassword("Secret123");
        form.setContact("alice@example.com");
        form.submit();
        // The next submit() confirms the code only if the form has reached its code step, which
        // needs the reply to the first.
        QTRY_VERIFY_WITH_TIMEOUT(form.codeStep(), kReplyWaitMs);

        form.setCode("123456");
        form.submit();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kReplyWaitMs);
        QVERIFY(f.auth->signedIn());
        const QJsonObject confirm = f.bodySentTo("/auth/register/confirm");
        QCOMPARE(confirm.value("challenge_id").toString(), QStringLiteral("reg-ch"));
        QCOMPARE(confirm.value("code").toString(), QStringLiteral("123456"));
    }

    void newDeviceCodeSignsIn()
    {
        WireFixture f;
        f.reply("/auth/login", {{"requires_device_verification", true}, {"challenge_id", "dev-ch"}});
        f.reply("/auth/login/verify-device", tokens());
        LoginForm form;
        form.setAuth(f.auth.get());
        QSignalSpy finished(&form, &AuthForm::finished);

        form.setPublicId("alice_01");
        form.setPassword("Secret123");
        form.submit();
        QTRY_VERIFY_WITH_TIMEOUT(form.codeStep(), kReplyWaitMs);
        // The login reply has no tokens, so the form must wait for the code and not report success
        // yet.
        QCOMPARE(finished.count(), 0);

        form.setDeviceCode("654321");
        form.submit();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kReplyWaitMs);
        QVERIFY(f.auth->signedIn());
        QCOMPARE(f.bodySentTo("/auth/login/verify-device").value("challenge_id").toString(), QStringLiteral("dev-ch"));
    }

    void passwordResetFinishes()
    {
        WireFixture f;
        f.reply("/auth/password/forgot", {{"challenge_id", "reset-ch"}});
        // An empty JSON object is enough here: this flow ends without tokens, and the form still
        // finishes.
        f.reply("/auth/password/reset", {});
        ForgotForm form;
        form.setAuth(f.auth.get());
        QSignalSpy finished(&form, &AuthForm::finished);

        form.setContact("alice@example.com");
        form.submit();
        QTRY_VERIFY_WITH_TIMEOUT(form.codeStep(), kReplyWaitMs);

        form.setCode("112233");
        form.setNewPassword("NewSecret456");
        form.submit();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kReplyWaitMs);
        const QJsonObject reset = f.bodySentTo("/auth/password/reset");
        QCOMPARE(reset.value("challenge_id").toString(), QStringLiteral("reset-ch"));
        QCOMPARE(reset.value("new_password").toString(), QStringLiteral("NewSecret456"));
    }
};

QTEST_MAIN(TestAuthFlowsWire)
#include "tst_auth_flows_wire.moc"
