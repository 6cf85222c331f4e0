/*
 * Drives the sign-in, registration, password reset, version check and home screens in a window
 * through simulated typing and clicks, and compares what is shown with what reaches a fake
 * transport. Each test builds its own harness, so queued replies and recorded requests do not
 * carry over from one to the next. A reply, failure or hold is set up before the action that sends
 * the request, and the screen is then read back by control key. Request counts matter as much as
 * texts: an unchanged count shows that a form was stopped on the page, and a held request keeps
 * the busy state in place while it is examined.
 */
#include "app_harness.h"

#include "appearance/appearance.h"
#include "appearance/tavro_theme.h"
#include "diagnostics/startup_diagnostics.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tavro;
using namespace tavro::test;

namespace {

// The login answer that asks for a second step instead of signing in. Its challenge id has to come
// back in the verify-device body, so a test that checks that body expects "dev-ch" there.
const QJsonObject kDeviceStep{{"requires_device_verification", true}, {"challenge_id", "dev-ch"}};

// Types `text` with the keyboard into whatever holds the focus.
void typeKeys(AppHarness &h, const char *text)
{
    // One key press and release goes out per `char`, so `text` has to be plain ASCII; a multi-byte
    // character would be split into several wrong keys.
    for (const char *c = text; *c; ++c)
        QTest::keyClick(&h.window, *c);
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data only fills the rows
// for the slot it is named after, which then runs once per row.
class TstAuthScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The graphics API has to be chosen before the first window sets up its scene graph, so it is
    // done here, ahead of the tests. Software rendering lets the windows be drawn and grabbed
    // without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    // Each row names a page, what is typed, the button to press and the error expected under each
    // field. Fields left out of `typed` stay empty, which is how the "please enter" errors are
    // reached.
    void fieldErrorsStopTheSubmit_data()
    {
        QTest::addColumn<Page>("page");
        QTest::addColumn<QStringList>("typed"); // key=value
        QTest::addColumn<QString>("submit");
        QTest::addColumn<QStringList>("errors"); // key=error text
        QTest::newRow("login, empty") << Page::SignIn << QStringList{} << "loginSubmit"
                                      << QStringList{"loginPublicId=请输入用户 ID", "loginPassword=请输入密码"};
        // An id made only of spaces counts as missing, while "pw" is enough for a login password.
        // "loginPassword=" has nothing after the sign, so that field must show no error.
        QTest::newRow("login, id of spaces") << Page::SignIn << QStringList{"loginPublicId=   ", "loginPassword=pw"} << "loginSubmit"
                                             << QStringList{"loginPublicId=请输入用户 ID", "loginPassword="};
        // Three different rules fail in one submit: "1abc" starts with a digit, "1234567" is one
        // character short of eight, and the contact is never typed. All three errors must appear
        // together, so checking may not end at the first bad field.
        QTest::newRow("register, all three")
            << Page::Registration << QStringList{"registerPublicId=1abc", "registerPassword=1234567"} << "registerSubmit"
            << QStringList{"registerPublicId=用户 ID 需以字母开头", "registerPassword=密码至少 8 位", "registerContact=请输入邮箱"};
        // "a@b" has text on both sides of the @ but no dot after it, so it gets the format error
        // and not the one for an empty field.
        QTest::newRow("forgot, bad e-mail") << Page::PasswordReset << QStringList{"forgotContact=a@b"} << "forgotSubmit"
                                            << QStringList{"forgotContact=邮箱格式不正确，例如 name@example.com"};
    }
    void fieldErrorsStopTheSubmit()
    {
        QFETCH(Page, page);
        QFETCH(QStringList, typed);
        QFETCH(QString, submit);
        QFETCH(QStringList, errors);
        AppHarness h;
        h.startSignedOut();
        h.router().go(page);
        h.settle();
        // Counted only once the page is open, so that requests sent during start-up do not affect
        // the comparison after the submit.
        const int before = h.f.transport->requests().size();
        // The text is cut at the first '=' only: section 0 is the key and everything from section
        // 1 on is the value. "loginPublicId=   " therefore types three spaces.
        for (const QString &t : typed)
            h.type(t.section('=', 0, 0), t.section('=', 1));
        h.click(submit);
        for (const QString &e : errors)
            QCOMPARE(h.fieldError(e.section('=', 0, 0)), e.section('=', 1));
        // The same count as before the click means the form was stopped on the page and nothing
        // was sent.
        QCOMPARE(h.f.transport->requests().size(), before);
        // Typing clears that field's error only.
        const QString first = errors.first().section('=', 0, 0);
        // The first error listed is a real message in each row, so finding it empty after one
        // typed character is a change and not the starting state.
        h.type(first, "x");
        h.settle();
        QCOMPARE(h.fieldError(first), QString());
    }

    // Follows a sign-in through both steps to the home screen, with a detour to registration in
    // between to show that the code step outlives a visit to another tab.
    void loginSendsTheIdAsTypedAndEntersTheCodeStep()
    {
        AppHarness h;
        h.startSignedOut();
        QVERIFY(!h.shows("authTitle")); // wide login: no title
        h.f.reply("POST /auth/login", 200, kDeviceStep);
        // The leading space and the password of two spaces are deliberate. Login trims neither
        // before checking it, so the blank password passes the empty check, whereas an id of
        // spaces alone would be refused.
        h.type("loginPublicId", " alice");
        h.type("loginPassword", "  ");
        h.click("loginSubmit");
        QTRY_VERIFY(h.shows("loginDeviceCode"));
        // Compared with its leading space: the id goes out exactly as typed here, while
        // registration trims it.
        QCOMPARE(AuthFixture::bodyOf(h.f.requestsTo("/auth/login").first()).value("public_id").toString(), " alice");
        QVERIFY(!h.shows("loginPublicId"));
        QVERIFY(!h.shows("loginPassword"));
        // Both steps share one submit button under the same key, so its text is what tells them
        // apart.
        QCOMPARE(h.textOf("loginSubmit"), QStringLiteral("验证并登录"));

        // A bad code stops before the request; the trimmed code goes out with its challenge.
        h.type("loginDeviceCode", "12345");
        h.click("loginSubmit");
        QCOMPARE(h.fieldError("loginDeviceCode"), QStringLiteral("请输入 6 位数字验证码"));
        QCOMPARE(h.requests("/auth/login/verify-device"), 0);

        // Registration and back: the code step is still there.
        h.click("tabRegister");
        QVERIFY(h.shows("registerPublicId"));
        h.click("tabLogin");
        QVERIFY(h.shows("loginDeviceCode"));

        // Both answers are set before the click, because reaching the home screen takes the tokens
        // from the verified code and then the profile.
        h.f.reply("POST /auth/login/verify-device", 200, AuthFixture::tokens());
        h.f.reply("GET /auth/profile", 200, AuthFixture::profile("Alice", "r1"));
        h.type("loginDeviceCode", " 123456 ");
        h.click("loginSubmit");
        QTRY_COMPARE(h.router().screen(), Screen::Home);
        const QJsonObject body = AuthFixture::bodyOf(h.f.requestsTo("/auth/login/verify-device").first());
        // " 123456 " was typed, so the surrounding spaces were dropped before the code was sent.
        // The challenge id checked next is the one from the login answer.
        QCOMPARE(body.value("code").toString(), "123456");
        QCOMPARE(body.value("challenge_id").toString(), "dev-ch");
        h.settle();
        h.click("rail-me");
        QTRY_VERIFY(h.shows("homeSignedInAs"));
    }

    // The echo mode is read from the inner text input, which the field exposes as `input`. The
    // tooltip names what the next click will do, so it reads "show" while the password is hidden
    // and "hide" once it is visible.
    void passwordVisibilityToggles()
    {
        AppHarness h;
        h.startSignedOut();
        QQuickItem *field = h.find("loginPassword");
        QObject *input = field->property("input").value<QObject *>();
        QCOMPARE(input->property("echoMode").toInt(), 2); // TextInput.Password
        QCOMPARE(field->property("visibilityTooltip").toString(), QStringLiteral("显示密码"));
        h.click("loginPasswordVisibility");
        QCOMPARE(input->property("echoMode").toInt(), 0); // TextInput.Normal
        QCOMPARE(field->property("visibilityTooltip").toString(), QStringLiteral("隐藏密码"));
    }

    void theCodeStepCanBeLeftAndStartsEmptyAgain()
    {
        AppHarness h;
        h.startSignedOut();
        // Set once but used by two sign-ins: a reply stays in place for its route until another
        // one replaces it, so the second submit further down is answered with a code step as well.
        h.f.reply("POST /auth/login", 200, kDeviceStep);
        h.type("loginPublicId", "alice");
        h.type("loginPassword", "pw");
        h.click("loginSubmit");
        QTRY_VERIFY(h.shows("loginCodeBack"));
        // A wrong code, then back to the first step.
        h.f.reply("POST /auth/login/verify-device", 400, QJsonObject{{"error", QJsonObject{{"code", "invalid_code"}}}});
        h.type("loginDeviceCode", "111111");
        h.click("loginSubmit");
        QTRY_VERIFY(h.shows("authError"));
        h.click("loginCodeBack");
        QVERIFY(h.shows("loginPublicId"));
        QVERIFY(!h.shows("loginDeviceCode"));
        QCOMPARE(h.textOf("loginSubmit"), QStringLiteral("登录"));
        // Going back has to reset the controller too, not just the page; otherwise it would still
        // be waiting for a code while the first step is shown.
        QVERIFY(!h.f.auth->awaitingDeviceCode());
        // The next code step starts with an empty field.
        h.click("loginSubmit");
        // Nothing was retyped before this submit, so the id and password must have survived the
        // code step; empty fields would have stopped the form.
        QTRY_VERIFY(h.shows("loginDeviceCode"));
        QCOMPARE(h.textOf("loginDeviceCode"), QString());
        QCOMPARE(h.fieldError("loginDeviceCode"), QString());
        h.screenshot("login-code-step");
    }

    void keyboardFocusIsShownAndEnterInTheLastFieldSubmits()
    {
        AppHarness h;
        h.startSignedOut();
        // An item gets active focus only while its window is active, so without this wait the
        // typed keys and the focus rings below could not be relied on.
        h.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&h.window));
        h.f.reply("POST /auth/login", 401, QJsonObject{{"error", QJsonObject{{"code", "invalid_credentials"}}}});
        // Focus goes to the text input inside the field, the item that takes the keys, and not to
        // the field around it.
        h.find("loginPublicId")->property("input").value<QQuickItem *>()->forceActiveFocus();
        typeKeys(h, "alice");
        QTest::keyClick(&h.window, Qt::Key_Return); // not the last field: on to the password
        // No request yet means that Return only moved the focus. Where it went is proved below,
        // when "pw" arrives as the password and not as part of the id.
        QCOMPARE(h.requests("/auth/login"), 0);
        typeKeys(h, "pw");
        QTest::keyClick(&h.window, Qt::Key_Return);
        // Checked without waiting, so the request has to be sent while the key press is being
        // handled.
        QCOMPARE(h.requests("/auth/login"), 1);
        const QJsonObject body = AuthFixture::bodyOf(h.f.requestsTo("/auth/login").first());
        QCOMPARE(body.value("public_id").toString(), "alice");
        QCOMPARE(body.value("password").toString(), "pw");
        QTRY_VERIFY(h.shows("authError"));

        // Tab walks the controls; the one holding the focus shows its ring, only that one.
        const auto ringShown = [&h](const QString &key) {
            // The ring is looked up by object name below the control. A control without one counts
            // as showing none, so the positive checks also prove that the ring exists.
            auto *ring = h.find(key)->findChild<QQuickItem *>("focusRing");
            return ring && ring->isVisible();
        };
        h.settle();
        QVERIFY(!ringShown("loginSubmit"));
        // One Tab per entry, so this list is the expected tab order itself: the submit button
        // first, then the two tabs. A new focusable control between them would break the test.
        for (const QString key : {"loginSubmit", "tabRegister", "tabForgot"}) {
            QTest::keyClick(&h.window, Qt::Key_Tab);
            h.settle();
            QVERIFY2(ringShown(key), qPrintable(key));
        }
        h.screenshot("login-focus-ring");
        QVERIFY(!ringShown("loginSubmit"));
        // Space presses the focused control.
        QTest::keyClick(&h.window, Qt::Key_Space);
        // The walk ended on tabForgot, so Space has to open the reset screen. Any other screen
        // would mean that the visible ring and the real focus disagree.
        QTRY_COMPARE(h.router().screen(), Screen::Forgot);
    }

    void busyDisablesEverySubmit()
    {
        AppHarness h;
        h.startSignedOut();
        // Held and never answered, so the controller stays busy to the end of the test.
        h.f.hold("POST /auth/login");
        h.type("loginPublicId", "alice");
        h.type("loginPassword", "pw");
        h.click("loginSubmit");
        QVERIFY(h.f.auth->busy());
        QCOMPARE(h.textOf("loginSubmit"), QStringLiteral("请稍候…"));
        QVERIFY(!h.find("loginSubmit")->isEnabled());
        // Clicking the disabled button must add no request; the count stays at the one already
        // open.
        h.click("loginSubmit");
        QCOMPARE(h.requests("/auth/login"), 1);
        // The busy state belongs to the controller shared by the three forms, so an open login
        // also locks the registration and reset buttons, with the same waiting text.
        for (Page page : {Page::Registration, Page::PasswordReset}) {
            h.router().go(page);
            h.settle();
            const QString key = page == Page::Registration ? "registerSubmit" : "forgotSubmit";
            QCOMPARE(h.textOf(key), QStringLiteral("请稍候…"));
            QVERIFY(!h.find(key)->isEnabled());
        }
    }

    // The request is held, the page is left, and only then does the answer arrive. The controller
    // may take the answer, but it must not pull the user back to registration.
    void aReplyAfterLeavingTheScreenCallsNothing()
    {
        AppHarness h;
        h.startSignedOut();
        h.router().go(Page::Registration);
        h.settle();
        h.f.hold("POST /auth/register/start");
        h.type("registerPublicId", "alice");
        h.type("registerPassword", "password1");
        h.type("registerContact", "a@b.co");
        h.click("registerSubmit");
        QCOMPARE(h.requests("/auth/register/start"), 1);
        h.click("tabLogin");
        // The registration request is the newest one open, hence the last index: with one request
        // open that is 0, with two it is 1.
        h.f.transport->answer(h.f.transport->openCount() - 1, FakeTransport::json(200, QJsonObject{{"challenge_id", "reg-1"}}));
        h.settle();
        QVERIFY(h.f.auth->hasChallenge()); // the controller still moves on
        QCOMPARE(h.router().screen(), Screen::Login);
        // A fresh visit starts empty on its first step.
        h.router().go(Page::Registration);
        h.settle();
        // The controller still holds "reg-1", yet the page opens on its first step with empty
        // fields. Which step is shown depends on the visit, not just on whether a challenge
        // exists.
        QVERIFY(h.shows("registerPublicId"));
        QCOMPARE(h.textOf("registerPublicId"), QString());
    }

    void registrationAndResetRunTheirCodeSteps()
    {
        AppHarness h;
        h.startSignedOut();
        // An earlier reset start leaves a challenge behind.
        h.f.reply("POST /auth/password/forgot", 200, QJsonObject{{"challenge_id", "rst-0"}});
        h.router().go(Page::PasswordReset);
        h.type("forgotContact", "a@b.co");
        h.click("forgotSubmit");
        QTRY_VERIFY(h.f.auth->hasChallenge());
        // Registration is opened with the reset's challenge still held. It must not take that for
        // its own and jump to the code step, as the fields filled in next belong to the first
        // step.
        h.router().go(Page::Registration);
        h.settle();
        // Switching to phone keeps the text and clears its error.
        h.type("registerContact", "13800138000");
        // The phone number is refused because the field still expects an e-mail address.
        h.click("registerSubmit");
        QVERIFY(!h.fieldError("registerContact").isEmpty());
        // Despite its key, this click switches from e-mail to phone, as the label checked below
        // shows.
        h.click("registerUseEmail");
        QCOMPARE(h.fieldError("registerContact"), QString());
        QCOMPARE(h.textOf("registerContact"), "13800138000");
        QCOMPARE(h.find("registerContact")->property("label").toString(), "手机号");

        // A refused start stays on the first step.
        h.f.reply("POST /auth/register/start", 409, QJsonObject{{"error", QJsonObject{{"code", "register_conflict"}}}});
        h.type("registerPublicId", " alice ");
        h.type("registerPassword", "password1");
        h.click("registerSubmit");
        QTRY_VERIFY(h.shows("authError"));
        QVERIFY(h.shows("registerPublicId"));
        QJsonObject body = AuthFixture::bodyOf(h.f.requestsTo("/auth/register/start").first());
        // " alice " was typed, so registration trims the id. The contact goes out as `phone`
        // alone, without an `email` key beside it.
        QCOMPARE(body.value("public_id").toString(), "alice");
        QCOMPARE(body.value("phone").toString(), "13800138000");
        QVERIFY(!body.contains("email"));

        // Takes the place of the 409 for the same route. The form is sent again without retyping,
        // so a refused start must leave its fields filled.
        h.f.reply("POST /auth/register/start", 200, QJsonObject{{"challenge_id", "reg-1"}});
        h.click("registerSubmit");
        QTRY_VERIFY(h.shows("registerCode"));
        QCOMPARE(h.textOf("registerSubmit"), QStringLiteral("完成注册"));

        // Reset: contact, then code and new password, then login with the notice.
        h.click("tabLogin");
        h.click("tabForgot");
        h.f.reply("POST /auth/password/forgot", 200, QJsonObject{{"challenge_id", "rst-1"}});
        h.type("forgotContact", " bob@example.com ");
        h.click("forgotSubmit");
        QTRY_VERIFY(h.shows("forgotCode"));
        h.type("forgotCode", "654321");
        // Five characters, under the limit of eight, so the page stops the submit and the reset
        // count stays 0. The later "long enough" has eleven, its space included.
        h.type("forgotPassword", "short");
        h.click("forgotSubmit");
        QCOMPARE(h.fieldError("forgotPassword"), QStringLiteral("密码至少 8 位"));
        QCOMPARE(h.requests("/auth/password/reset"), 0);
        h.f.reply("POST /auth/password/reset", 200, QJsonObject{});
        h.type("forgotPassword", "long enough");
        h.click("forgotSubmit");
        QTRY_COMPARE(h.router().screen(), Screen::Login);
        h.settle();
        QVERIFY(h.shows("transientMessage"));
        QCOMPARE(h.router().transientMessage(), QStringLiteral("密码已重置，请使用新密码登录"));
        QCOMPARE(AuthFixture::bodyOf(h.f.requestsTo("/auth/password/forgot").last()).value("email").toString(),
                 "bob@example.com");
    }

    // Takes one harness through the splash, a failed version check, its diagnostics and a forced
    // update, so each step relies on the screen the one before it left.
    void startScreensByKey()
    {
        AppHarness h;
        // Keeps the version check open, so the splash and its spinner stay up until the request is
        // failed by hand.
        h.f.hold("GET /app/version");
        h.start();
        h.settle();
        QVERIFY(h.shows("versionSpinner"));
        h.screenshot("splash");
        QTRY_VERIFY(std::any_of(h.f.diagnostics.events().begin(), h.f.diagnostics.events().end(),
                                [](const DiagnosticEvent &e) { return e.name() == "3_first_frame"; }));
        // Index 0 is the held version request, the first one open.
        h.f.transport->fail(0, "down");
        QTRY_COMPARE(h.router().screen(), Screen::VersionFailed);
        h.settle();
        QVERIFY(h.textOf("versionError").endsWith("（阶段：4_version_check）"));
        h.screenshot("version-failed-light");
        h.state->theme()->setSystemDark(true);
        h.screenshot("version-failed-dark");
        h.click("showBootDiag");
        QVERIFY(h.shows("bootDiagText"));
        QVERIFY(h.textOf("bootDiagText").contains("4_version_check_failed"));
        // Taken before copying, so the clipboard is compared with exactly the text the user saw.
        const QString shown = h.textOf("bootDiagText");
        h.click("copyBootDiag");
        QVERIFY(h.shows("transientMessage"));
        QCOMPARE(h.router().transientMessage(), QStringLiteral("已复制诊断信息（不含账号与密钥）"));
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
        h.click("closeBootDiag");
        // The address has a space at each end and is shown unchanged below. The answer names no
        // versions, so the line with the minimum and latest version has blanks in their place.
        h.f.reply("GET /app/version", 200, QJsonObject{{"update_required", true}, {"update_url", " https://x.test/get "}});
        h.click("retryVersion");
        QTRY_VERIFY(h.shows("forceUpdate"));
        QCOMPARE(h.textOf("forceUpdate"), QStringLiteral("当前版本过低，请更新后再使用。"));
        QCOMPARE(h.textOf("updateUrl"), QStringLiteral(" https://x.test/get "));
        QCOMPARE(h.textOf("updateVersions"), QStringLiteral("最低版本 ，最新版本 "));
    }

    void appearanceLoadsAtStartAndPersistWrites()
    {
        AppHarness h;
        // The folder and file have to exist before the start, which is when the saved appearance
        // is read.
        QDir().mkpath(h.f.home.path() + "/TavroStaging");
        QFile file(h.f.home.path() + "/TavroStaging/appearance.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"theme":"dark","fontScale":1.2})");
        file.close();
        h.startSignedOut();
        QVERIFY(h.state->theme()->dark());
        QCOMPARE(h.state->appearance()->fontScale(), 1.2);
        h.state->appearance()->setTheme("light");
        QVERIFY(!h.state->theme()->dark()); // in effect before the write
        h.state->persist();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so key order counts too. The file read at the start held only
        // theme and fontScale; the other three keys are written with their defaults.
        QCOMPARE(file.readAll(),
                 QByteArray(R"({"theme":"light","fontScale":1.2,"chatBg":"default","notifyPreview":false,"notifySound":true})"));
    }

    void signOutPassesThroughItsConfirmation()
    {
        AppHarness h;
        h.startSignedOut();
        h.f.signIn();
        QTRY_COMPARE(h.router().screen(), Screen::Home);
        h.click("rail-me");
        QTRY_VERIFY(h.shows("homeSignOut"));
        QCOMPARE(h.textOf("homePublicId"), QStringLiteral("Tavro ID：alice"));
        h.f.reply("POST /auth/logout", 200, QJsonObject{});
        h.click("homeSignOut");
        h.screenshot("home-sign-out");
        // The first click only opens the confirmation. The session must still be there until the
        // second button is pressed, although the logout answer is already waiting.
        QVERIFY(h.f.auth->signedIn());
        h.click("confirmSignOut");
        QTRY_COMPARE(h.router().screen(), Screen::Login);
    }

    // The login card fits without scrolling down to the smallest window, with the button 16 px
    // below the last field; at every size each sign-in screen is drawn for a look by eye
    // (TAVRO_SCREENSHOT_DIR).
    void signInScreensFitTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800×600") << QSize(800, 600);
        QTest::newRow("1280×720") << QSize(1280, 720);
        QTest::newRow("narrow 380×720") << QSize(380, 720);
    }
    void signInScreensFitTheWindow()
    {
        QFETCH(QSize, size);
        // Each theme gets a fresh harness, so the failed login at the end of the first pass cannot
        // add its error line to the measurements of the second.
        for (const bool dark : {false, true}) {
            AppHarness h(size);
            h.state->theme()->setSystemDark(dark);
            h.startSignedOut();
            const QString tag = QStringLiteral("%1x%2-%3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light");
            h.screenshot("login-" + tag);
            QQuickItem *scroller = h.find("authScroller");
            // Content exactly as tall as the scroller means there is nothing to scroll.
            QCOMPARE(scroller->property("contentHeight").toReal(), scroller->height());
            QQuickItem *card = h.find("authCard");
            QVERIFY(card->mapToScene(QPointF(0, card->height())).y() <= size.height());
            // Edges are taken in scene coordinates, so a button and a field can be compared even
            // when they have different parents.
            const auto bottom = [&h](const QString &key) {
                QQuickItem *item = h.find(key);
                return item->mapToScene(QPointF(0, item->height())).y();
            };
            const auto top = [&h](const QString &key) { return h.find(key)->mapToScene(QPointF(0, 0)).y(); };
            QCOMPARE(top("loginSubmit") - bottom("loginPassword"), 16.0);

            // The refused login comes before the other two screens are visited, so that their fit
            // is measured with an error line showing.
            h.f.reply("POST /auth/login", 401, QJsonObject{{"error", QJsonObject{{"code", "invalid_credentials"}}}});
            h.type("loginPublicId", "alice");
            h.type("loginPassword", "secret-pass");
            h.click("loginSubmit");
            QTRY_VERIFY(h.shows("authError"));
            h.screenshot("login-error-" + tag);
            h.router().go(Page::Registration);
            h.settle();
            QCOMPARE(top("registerSubmit") - bottom("registerContact"), 16.0);
            // The longest screen, with the error line: the artwork and then the header give way.
            QCOMPARE(h.find("authScroller")->property("contentHeight").toReal(), qreal(size.height()));
            h.screenshot("register-" + tag);
            h.router().go(Page::PasswordReset);
            h.settle();
            QCOMPARE(top("forgotSubmit") - bottom("forgotContact"), 16.0);
            h.screenshot("forgot-" + tag);
        }
    }

    void errorScreenButtonsWrapEightApart()
    {
        // 800 px leaves room for both buttons on one row, 12 px apart. At 220 px the second one
        // wraps below the first, with 8 px between the rows.
        for (const int width : {800, 220}) {
            AppHarness h(QSize(width, 600));
            // Queued before the start, because the version check is sent as part of it.
            h.f.transport->queueFailure("down");
            h.start();
            QTRY_COMPARE(h.router().screen(), Screen::VersionFailed);
            h.settle();
            h.screenshot(QStringLiteral("version-failed-%1").arg(width));
            QQuickItem *retry = h.find("retryVersion");
            QQuickItem *diag = h.find("showBootDiag");
            const QRectF a = retry->mapRectToScene(QRectF(0, 0, retry->width(), retry->height()));
            const QRectF b = diag->mapRectToScene(QRectF(0, 0, diag->width(), diag->height()));
            if (width == 800) {
                QCOMPARE(a.top(), b.top());
                QCOMPARE(b.left() - a.right(), 12.0);
            } else {
                QCOMPARE(b.top() - a.bottom(), 8.0);
            }
        }
    }
};

// Supplies `main` with an application object and runs the class. The moc include below is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstAuthScreens)
#include "tst_auth_screens.moc"
