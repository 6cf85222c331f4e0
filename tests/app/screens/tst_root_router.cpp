/*
 * Checks which screen the application root shows as the version check, the session restore and the
 * chosen signed-out page change, with HTTP answered by a fake transport and time moved by hand.
 * The cases that run the router build a fresh RouterFixture, prepare a reply, a failure or a held
 * request, and then call start(). They read the result from the router's phase, screen and
 * messages, the account status and the recorded diagnostics events. A version request with nothing
 * prepared for it stays open until the case answers it, fails it or lets the clock run out.
 */
#include "auth_fixture.h"
#include "screens/root_router.h"

#include <fenra/app_context.h>

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using fenra::AppLifecycleState;
using Screen = RootRouter::Screen;
using Phase = RootRouter::VersionPhase;
using Page = RootRouter::AuthPage;
using Status = AuthController::Status;

namespace {

// The method and path together form the key under which replies and holds are registered, while
// requestsTo() takes the path alone.
const QString kVersion = QStringLiteral("GET /app/version");

// The router over an account controller on the fake transport and the manual clock.
struct RouterFixture {
    // The router is given raw pointers to the controller, the lifecycle and the diagnostics.
    // Members are destroyed in reverse order, so keeping the router last makes it go first, while
    // those pointers are still valid.
    AuthFixture f;
    fenra::AppLifecycle lifecycle;
    std::unique_ptr<RootRouter> router;

    RouterFixture()
    {
        router = std::make_unique<RootRouter>(RootRouter::Dependencies{f.auth.get(), &lifecycle, &f.diagnostics});
    }
    int versionRequests() const { return f.requestsTo("/app/version").size(); }
    // Flattens each event to one string so that a case can use contains(). The detail is put in
    // brackets only when there is one, as in "4_version_check_done(ok)" against plain
    // "app_resumed".
    QStringList events() const
    {
        QStringList names;
        for (const auto &e : f.diagnostics.events())
            names << e.name() + (e.detail().isEmpty() ? QString() : "(" + e.detail() + ")");
        return names;
    }
    // Passes the gate and lets the restore settle on the login screen.
    void passGate()
    {
        // The reply has to be in place before start(), which sends the request. A body without
        // update_required passes the gate like one that has it false.
        f.reply(kVersion, 200, QJsonObject{});
        router->start();
        // A failure here returns from this helper only, and the calling case carries on with its
        // next line.
        QTRY_COMPARE(router->screen(), Screen::Login);
    }
};

} // namespace

class TstRootRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix an order of precedence: a version phase other than Ok decides alone, then the
    // account status, and the page counts only when signed out. "checking wins" shows it: Ready
    // and signed in would be Home, yet the spinner is expected.
    void screenTable_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<AuthController::Status>("status");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Page>("page");
        QTest::addColumn<Screen>("screen");
        QTest::newRow("checking wins") << Phase::Checking << Status::Ready << true << Page::SignIn << Screen::VersionSpinner;
        QTest::newRow("failed") << Phase::Failed << Status::Loading << false << Page::Registration << Screen::VersionFailed;
        QTest::newRow("required") << Phase::Required << Status::Ready << true << Page::SignIn << Screen::ForceUpdate;
        QTest::newRow("restoring") << Phase::Ok << Status::Loading << true << Page::SignIn << Screen::StartupSpinner;
        // A restore that timed out blocks even a signed-in user, while a network error does so
        // only without a session; with one, the application opens Home offline.
        QTest::newRow("restore timed out, signed in") << Phase::Ok << Status::StartupTimeout << true << Page::SignIn << Screen::StartupFailed;
        QTest::newRow("offline, signed out") << Phase::Ok << Status::NetworkError << false << Page::PasswordReset << Screen::StartupFailed;
        QTest::newRow("offline start, signed in") << Phase::Ok << Status::NetworkError << true << Page::SignIn << Screen::Home;
        QTest::newRow("ready") << Phase::Ok << Status::Ready << true << Page::Registration << Screen::Home;
        QTest::newRow("login") << Phase::Ok << Status::SignedOut << false << Page::SignIn << Screen::Login;
        QTest::newRow("register") << Phase::Ok << Status::SignedOut << false << Page::Registration << Screen::Register;
        QTest::newRow("forgot") << Phase::Ok << Status::SignedOut << false << Page::PasswordReset << Screen::Forgot;
        // A value outside the enumeration must fall back to the login screen and not leave the
        // root without one.
        QTest::newRow("unknown page") << Phase::Ok << Status::SignedOut << false << Page(7) << Screen::Login;
    }
    void screenTable()
    {
        QFETCH(Phase, phase);
        QFETCH(AuthController::Status, status);
        QFETCH(bool, signedIn);
        QFETCH(Page, page);
        QFETCH(Screen, screen);
        QCOMPARE(rootScreen(phase, status, signedIn, page), screen);
    }

    void gateOutcomes_data()
    {
        QTest::addColumn<int>("status"); // 0: the transport fails; -1: no answer within 12 s
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("updateFields"); // url, latest, min
        QTest::addColumn<QString>("category");
        QTest::newRow("ok") << 200 << QJsonObject{{"update_required", false}} << Phase::Ok << "" << QStringList{"", "", ""} << "";
        QTest::newRow("required with texts")
            << 200
            << QJsonObject{{"update_required", true}, {"message", "请升级"}, {"update_url", "https://x.test/d"},
                           {"latest_version", "1.2.0"}, {"min_version", "1.1.0"}}
            << Phase::Required << "请升级" << QStringList{"https://x.test/d", "1.2.0", "1.1.0"} << "";
        // With no message in the reply the router supplies its own text, and the three update
        // fields stay empty.
        QTest::newRow("required bare") << 200 << QJsonObject{{"update_required", true}} << Phase::Required
                                       << "当前版本过低，请更新后再使用。" << QStringList{"", "", ""} << "";
        QTest::newRow("policy unavailable")
            << 503 << QJsonObject{{"error", QJsonObject{{"code", "version_policy_unavailable"}}}} << Phase::Failed
            << "暂时无法确认软件版本，请稍后重试。（阶段：4_version_check）" << QStringList{"", "", ""} << "version_network";
        QTest::newRow("connection refused") << 0 << QJsonObject{} << Phase::Failed
                                            << "无法连接服务器（https://chat.example.test/api）（阶段：4_version_check）"
                                            << QStringList{"", "", ""} << "version_network";
        QTest::newRow("time-out") << -1 << QJsonObject{} << Phase::Failed
                                  << "连接服务器超时（阶段：4_version_check），请检查网络后重试。" << QStringList{"", "", ""}
                                  << "version_timeout";
    }
    void gateOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(Phase, phase);
        QFETCH(QString, message);
        QFETCH(QStringList, updateFields);
        QFETCH(QString, category);
        RouterFixture r;
        if (status > 0)
            r.f.reply(kVersion, status, body);
        r.router->start();
        // Read straight after start() with no waiting: a queued reply has already ended the check
        // by then, while for 0 and -1 the request is still open.
        QCOMPARE(r.router->checkingVersion(), status <= 0);
        if (status == 0)
            r.f.transport->fail(0, "Connection refused");
        if (status == -1) {
            // Stops one millisecond short of the limit to show that the phase still holds, then
            // adds the last one, so a limit that fires early or late fails the row.
            r.f.clock.advance(RootRouter::kVersionTimeoutMs - 1);
            QCOMPARE(r.router->versionPhase(), Phase::Checking);
            r.f.clock.advance(1);
        }
        QTRY_COMPARE(r.router->versionPhase(), phase);
        QVERIFY(!r.router->checkingVersion());
        QCOMPARE(r.router->versionMessage(), message);
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{r.router->updateUrl(), r.router->latestVersion(), r.router->minVersion()}), updateFields);
        QCOMPARE(r.f.diagnostics.failureCategory().value_or(QString()), category);
        const QString request = r.f.requestsTo("/app/version").value(0).url.query();
        QCOMPARE(request, QStringLiteral("platform=windows&version=1.0.7"));
        // The version request goes out before any session is restored and must carry no
        // credentials. Names are lowered first because HTTP header names ignore case.
        for (const auto &[name, value] : r.f.requestsTo("/app/version").value(0).headers)
            QVERIFY(name.toLower() != "authorization");
        if (phase == Phase::Failed) {
            // The category appears both in failureCategory() and as the reason in this event, so
            // the two have to stay in step.
            QVERIFY(r.events().contains("8_boot_failed(stage=4_version_check reason=" + category + ")"));
            QCOMPARE(r.router->screen(), Screen::VersionFailed);
        } else {
            QVERIFY(r.events().contains(phase == Phase::Ok ? "4_version_check_done(ok)" : "4_version_check_done(update_required=true)"));
        }
        // Only a passed gate starts the restore.
        QCOMPARE(r.f.auth->status() != AuthController::Status::Loading, phase == Phase::Ok);
    }

    // The check is started three times but sends one request, because calls made during a running
    // check are ignored. Once it has failed, the next call sends the second request.
    void retryWhileRunningStartsNothing()
    {
        RouterFixture r;
        r.router->start();
        r.router->checkVersion();
        r.router->checkVersion();
        QCOMPARE(r.versionRequests(), 1);
        r.f.transport->fail(0, "down");
        QTRY_COMPARE(r.router->versionPhase(), Phase::Failed);
        r.f.reply(kVersion, 200, QJsonObject{});
        r.router->checkVersion();
        QTRY_COMPARE(r.router->screen(), Screen::Login);
        QCOMPARE(r.versionRequests(), 2);
    }

    // After dispose() the answer still reaches the waiting code, which must neither change the
    // phase nor start the restore. Events are processed first so that a queued continuation would
    // have had its chance to run.
    void lateVersionReplyAfterDisposeDoesNothing()
    {
        RouterFixture r;
        r.router->start();
        r.router->dispose();
        r.f.transport->answer(0, FakeTransport::json(200, QJsonObject{}));
        QCoreApplication::processEvents();
        QCOMPARE(r.router->versionPhase(), Phase::Checking);
        QCOMPARE(r.f.auth->status(), AuthController::Status::Loading);
    }

    // What coming back from the background does, by where the application stands.
    void resume_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QList<AppLifecycleState>>("states");
        // Counts the version requests of the whole case, the setup's included, so 2 means that the
        // gate ran again. meRequests counts only what is sent after the setup.
        QTest::addColumn<int>("versionRequests");
        QTest::addColumn<int>("meRequests");
        QTest::addColumn<Screen>("screenWhileRunning");
        using S = AppLifecycleState;
        QTest::newRow("gate failed: runs again") << "gateFailed" << QList<S>{S::Hidden, S::Resumed} << 2 << 0 << Screen::VersionSpinner;
        // Losing focus alone is not a trip to the background: without Hidden or Paused before
        // Resumed, the failed gate stays as it is.
        QTest::newRow("focus change only") << "gateFailed" << QList<S>{S::Inactive, S::Resumed} << 1 << 0 << Screen::VersionFailed;
        QTest::newRow("update required: nothing") << "required" << QList<S>{S::Paused, S::Resumed} << 1 << 0 << Screen::ForceUpdate;
        // Passing through Inactive on the way back must not make the router forget that it was
        // hidden. The restore is quiet, so Home stays up while the request is open.
        QTest::newRow("signed in: quiet restore") << "signedIn" << QList<S>{S::Hidden, S::Inactive, S::Resumed} << 1 << 1 << Screen::Home;
        QTest::newRow("signed out: nothing") << "signedOut" << QList<S>{S::Hidden, S::Resumed} << 1 << 0 << Screen::Login;
        QTest::newRow("start-up failed: full restore") << "startupFailed" << QList<S>{S::Hidden, S::Resumed} << 1 << 1
                                                       << Screen::StartupSpinner;
    }
    void resume()
    {
        QFETCH(QString, setup);
        QFETCH(QList<AppLifecycleState>, states);
        QFETCH(int, versionRequests);
        QFETCH(int, meRequests);
        QFETCH(Screen, screenWhileRunning);
        RouterFixture r;
        if (setup == u"gateFailed") {
            r.f.transport->queueFailure("down");
            r.router->start();
            QTRY_COMPARE(r.router->versionPhase(), Phase::Failed);
        } else if (setup == u"required") {
            r.f.reply(kVersion, 200, QJsonObject{{"update_required", true}});
            r.router->start();
            QTRY_COMPARE(r.router->versionPhase(), Phase::Required);
        } else if (setup == u"signedIn") {
            r.passGate();
            r.f.signIn();
            QTRY_COMPARE(r.router->screen(), Screen::Home);
        } else if (setup == u"signedOut") {
            r.passGate();
        } else if (setup == u"startupFailed") {
            // A stored session whose check does not answer within the restore's limit.
            r.f.signIn();
            r.f.reply(kVersion, 200, QJsonObject{});
            r.f.hold("GET /auth/me");
            r.router->start();
            // The clock moves only once, so the restore's timer has to be running already. The
            // version reply queued above lets start() get that far.
            r.f.clock.advance(AuthController::kRestoreTimeoutMs);
            QTRY_COMPARE(r.router->screen(), Screen::StartupFailed);
        }
        // Both requests are held so that the screen is seen while they run; an immediate answer
        // would hide the difference between a spinner and a quiet restore.
        r.f.hold(kVersion);
        r.f.hold("GET /auth/me");
        const int meBefore = r.f.requestsTo("/auth/me").size();
        for (AppLifecycleState s : states)
            r.lifecycle.setState(s);
        QCOMPARE(r.versionRequests(), versionRequests);
        QCOMPARE(r.f.requestsTo("/auth/me").size() - meBefore, meRequests);
        QCOMPARE(r.router->screen(), screenWhileRunning);
        QVERIFY(r.events().contains("app_resumed") == (states.contains(AppLifecycleState::Hidden) || states.contains(AppLifecycleState::Paused)));
    }

    // systemBack() returns false on the login screen, where there is nothing to go back to, and
    // true when it has led from another page to login.
    void systemBackAndResetNotice()
    {
        RouterFixture r;
        r.passGate();
        QVERIFY(!r.router->systemBack());
        r.router->go(Page::Registration);
        QVERIFY(r.router->systemBack());
        QCOMPARE(r.router->screen(), Screen::Login);
        r.router->go(Page::PasswordReset);
        r.router->passwordResetDone();
        QCOMPARE(r.router->screen(), Screen::Login);
        QCOMPARE(r.router->transientMessage(), QStringLiteral("密码已重置，请使用新密码登录"));
        // The notice goes by itself once its time has passed, with no further call to the router.
        r.f.clock.advance(RootRouter::kTransientMs);
        QCOMPARE(r.router->transientMessage(), QString());
    }
};

// Runs the cases under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstRootRouter)
#include "tst_root_router.moc"
