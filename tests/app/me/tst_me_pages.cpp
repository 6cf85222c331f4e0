// The me tab and the pages it leads to, in the signed-in window: the card, the settings index
// and sections, the privacy page, report and account closing (every opened page goes before
// the session does), the own profile page, and the contact profile page. Each page is drawn in
// light and dark for a look by eye (TAVRO_SCREENSHOT_DIR).

#include "app_harness.h"
#include "appearance/appearance.h"
#include "me/me_settings.h"
#include "me/own_profile.h"
#include "screens/home_shell.h"
#include "social/social_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>

using namespace tavro;
using namespace tavro::test;

// Each test builds its own AppHarness and signs in, so none depends on settings, pages or requests
// left by another. The tests then act as a user would, clicking and typing into items found by
// object name, and check the views, the state objects behind them and the requests sent.
class TestMePages : public QObject {
    Q_OBJECT

    static void signIn(AppHarness &h)
    {
        // The window starts signed out, so home is reached through the real change of screen. The
        // router moves once the sign-in has been taken in, hence the wait.
        h.startSignedOut();
        h.f.signIn();
        QTRY_COMPARE(h.router().screen(), Screen::Home);
        h.settle();
    }
    // Null when no home shell exists, so callers ask only after signIn(). The shell belongs to the
    // session and must not be used after a sign-out.
    static HomeShellState *shellState(AppHarness &h) { return h.root->findChild<HomeShellState *>(); }
    static int pageDepth(AppHarness &h)
    {
        QQuickItem *pages = h.root->findChild<QQuickItem *>("homePages");
        // 0 means the stack is there with no page open. -1 means the stack itself was not found,
        // so the two cannot be confused.
        return pages ? pages->property("depth").toInt() : -1;
    }
    // Takes the picture in both themes and leaves the theme light, whatever it was before. A test
    // that needs another theme has to set it after this call.
    static void shots(AppHarness &h, const QString &name)
    {
        h.state->appearance()->setTheme("light");
        h.screenshot(name);
        h.state->appearance()->setTheme("dark");
        h.screenshot(name + "-dark");
        h.state->appearance()->setTheme("light");
    }

private Q_SLOTS:
    void meTabAndSettingsIndex()
    {
        AppHarness h(QSize(1000, 760));
        signIn(h);
        h.click("rail-me");
        QVERIFY(h.shows("profileCard") && h.shows("myQrEntry"));
        // The display name arrives with the profile, so the card is checked only after the read is
        // done.
        auto read = observe(h.f.auth->reloadProfile());
        QTRY_VERIFY(read->done);
        QTRY_COMPARE(h.find("currentPublicId")->property("name").toString(), QStringLiteral("Alice"));
        QVERIFY(h.find("myQrEntry")->isEnabled());
        // Emptied first, so text left on the clipboard by something else cannot make the check
        // pass.
        QGuiApplication::clipboard()->clear();
        h.click("meTavroId");
        // The second click checks that copying again leaves the same bare id and a correct hint.
        h.click("meTavroId");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("alice"));
        QVERIFY(h.shows("identitySnack"));
        QCOMPARE(h.textOf("identitySnackText"), QStringLiteral("Tavro ID 已复制"));
        shots(h, "me-tab");

        // A scale of 1.2 reads "120%" on the index and "1.2" on the appearance page further down.
        h.state->appearance()->setFontScale(1.2);
        h.click("settingsEntry");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("设置"));
        QCOMPARE(h.find("settingsFontSize")->property("subtitle").toString(), QStringLiteral("120%"));
        QCOMPARE(h.find("settingsTheme")->property("subtitle").toString(), QStringLiteral("浅色"));
        // Compared with the function that makes the title, not a literal, so a new version number
        // does not break the test.
        QCOMPARE(h.find("settingsVersion")->property("subtitle").toString(), SettingsPageState::versionTitle());
        shots(h, "settings-index");
        h.scrollToEnd("settingsList");
        shots(h, "settings-index-end");
        // Undoes scrollToEnd(), so the clicks that follow start from the top of the list.
        h.find("settingsList")->setProperty("contentY", 0);

        // An unknown stored word: "跟随系统" on the index, no segment selected until one is chosen.
        h.state->appearance()->setTheme("sepia");
        h.settle();
        QCOMPARE(h.find("settingsTheme")->property("subtitle").toString(), QStringLiteral("跟随系统"));
        h.click("settingsTheme");
        for (const char *key : {"theme-system", "theme-light", "theme-dark"})
            QVERIFY2(!h.find(key)->property("selected").toBool(), key);
        QCOMPARE(h.textOf("fontScaleLine"), QStringLiteral("字体大小 1.2"));
        // Created after the font scale and "sepia" were set, so those changes are not counted. The
        // two segment clicks below account for the two signals asked for at the end.
        QSignalSpy saves(h.state->appearance(), &Appearance::changed);
        h.click("theme-dark");
        QCOMPARE(h.state->appearance()->theme(), QStringLiteral("dark"));
        QVERIFY(h.find("theme-dark")->property("selected").toBool());
        // Choosing one segment must leave the others unselected.
        QVERIFY(!h.find("theme-system")->property("selected").toBool());
        h.screenshot("settings-appearance-dark");
        h.click("theme-light");
        h.screenshot("settings-appearance");
        QVERIFY(saves.count() >= 2);

        // The sound switch changes the settings and the session at once.
        h.click("sectionBack");
        h.click("settingsNotifySound");
        QVERIFY(!h.state->appearance()->notifySound());
        // The session keeps its own copy of the sound setting, so both are checked. Updating only
        // the stored one would leave the running session making sounds.
        QVERIFY(!shellState(h)->social()->taps()->notifySound());
    }

    // The update check from the index row: spinner and disabled row while it runs, then the
    // outcome; the sections about, storage and notifications.
    void sections()
    {
        AppHarness h(QSize(900, 1000));
        signIn(h);
        h.click("rail-me");
        h.click("settingsEntry");
        // Holds the answer back, so the busy state lasts long enough to be checked. Without this
        // the row could be enabled again before the test looks.
        h.f.hold(QStringLiteral("GET /app/version"));
        h.click("settingsCheckUpdate");
        QVERIFY(!h.find("settingsCheckUpdate")->isEnabled());
        QVERIFY(h.shows("rowSpinner"));
        QCOMPARE(h.find("settingsCheckUpdate")->property("subtitle").toString(), QStringLiteral("正在检查…"));
        // The held request is the last one opened, hence openCount() - 1. Answering it ends the
        // busy state.
        h.f.transport->answer(h.f.transport->openCount() - 1, FakeTransport::json(200, {{"latest_version", "9.0.0"}}));
        QTRY_VERIFY(h.find("settingsCheckUpdate")->isEnabled());
        // Only the beginning is compared, so the words after the version may change freely.
        QVERIFY(h.find("settingsCheckUpdate")->property("subtitle").toString().startsWith("发现新版本 9.0.0"));

        h.click("settingsCache");
        // Nothing has been cached in this new window, so the size before and the amount cleared
        // are both 0 B.
        QVERIFY(h.find("currentCache")->property("subtitle").toString().startsWith("0 B"));
        h.click("clearCacheButton");
        QVERIFY(h.shows("confirm-clear-cache"));
        shots(h, "settings-storage-confirm");
        h.click("confirm-clear-cache");
        QCOMPARE(h.find("clearCacheButton")->property("subtitle").toString(), QStringLiteral("已清理 0 B"));
        h.click("sectionBack");

        h.click("settingsVersion");
        QVERIFY(h.shows("settingsBootDiag"));
        shots(h, "settings-about");
        h.click("sectionBack");

        h.click("settingsNotifyPermission");
        QVERIFY(h.shows("settingsNotifyPreview") && h.shows("settingsAuthorize"));
        h.click("settingsNotifyPreview");
        // The preview starts switched off, so a single click must turn it on.
        QVERIFY(h.state->appearance()->notifyPreview());
        shots(h, "settings-notifications");
        h.click("sectionBack");

        // The devices box never goes below zero in a short window.
        h.click("settingsDevices");
        h.window.resize(900, 120);
        // Lets the layout run at 120 px. Without it the two resizes could merge and the short
        // window would never be laid out.
        h.settle();
        h.window.resize(900, 700);
        h.click("sectionBack");
        h.click("settingsAccountSecurity");
        QVERIFY(h.shows("privacyEntry") && h.shows("reportEntry") && h.shows("closeEntry"));
        shots(h, "settings-security");
    }

    // The privacy page: the empty blocklist, the switch shared with the notifications section,
    // and an unblock only after its confirmation.
    void privacyPage()
    {
        AppHarness h(QSize(900, 700));
        signIn(h);
        h.click("rail-me");
        h.click("settingsEntry");
        h.click("settingsAccountSecurity");
        h.click("privacyEntry");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("隐私与安全"));
        QVERIFY(h.shows("noBlocks"));
        shots(h, "privacy-empty");

        SocialController *social = shellState(h)->social();
        // Puts a block straight into the session's contacts, so no server answer is needed for the
        // list.
        social->contacts()->setBlocks({QJsonObject{{"public_id", "bob_1"}}});
        // Flushed and settled before the check, so the page has taken in the new list.
        social->contacts()->flush();
        h.settle();
        QVERIFY(!h.shows("noBlocks") && h.shows("block-0"));
        shots(h, "privacy-blocks");
        h.click("unblock-0");
        h.click("cancelUnblock");
        // Opening the confirmation and cancelling it must not send the request.
        QCOMPARE(h.requests("/blocks/bob_1/remove"), 0);
        // The answer is prepared before the confirmed click that needs it.
        h.f.reply("POST /blocks/bob_1/remove", 200, {});
        h.click("unblock-0");
        h.click("confirmUnblock");
        // The count covers the whole test, so 1 also shows that the cancelled attempt added
        // nothing later.
        QTRY_COMPARE(h.requests("/blocks/bob_1/remove"), 1);

        h.click("privacyNotifyPreview");
        QVERIFY(h.state->appearance()->notifyPreview());
        // As with the sound switch, the running session must follow the stored setting.
        QVERIFY(social->taps()->notifyPreview());
    }

    // Report: validation first, then the request, the sent hint and the emptied form.
    void reportForm()
    {
        AppHarness h(QSize(900, 700));
        signIn(h);
        h.click("rail-me");
        h.click("settingsEntry");
        h.click("settingsAccountSecurity");
        h.click("reportEntry");
        // Submitted with both fields empty: the hint asks for the id first.
        h.click("reportSubmit");
        QCOMPARE(h.textOf("reportHint"), QStringLiteral("请输入要举报的 Tavro ID"));
        h.type("reportId", "bob_1");
        h.type("reportReason", "持续骚扰我");
        // Held open so that the button's text and its disabled state can be seen while the report
        // is on its way.
        h.f.hold("POST /auth/reports");
        h.click("reportSubmit");
        QCOMPARE(h.textOf("reportSubmit"), QStringLiteral("正在提交…"));
        // Disabled while sending, so a second click cannot file the same report twice.
        QVERIFY(!h.find("reportSubmit")->isEnabled());
        h.f.transport->answer(h.f.transport->openCount() - 1, FakeTransport::json(200, {}));
        QTRY_COMPARE(h.textOf("reportHint"), QStringLiteral("举报已提交，感谢你的反馈"));
        // Both fields are emptied only on the way to a successful end, so the next report starts
        // fresh.
        QCOMPARE(h.textOf("reportId"), QString(""));
        QCOMPARE(h.textOf("reportReason"), QString(""));
        shots(h, "settings-report");
    }

    // Closing the account: an empty password is refused, a cancelled confirmation sends
    // nothing, and a confirmed closing signs out with every opened page gone before the
    // session is let go of.
    void closeAccount()
    {
        AppHarness h(QSize(900, 700));
        signIn(h);
        h.click("rail-me");
        h.click("settingsEntry");
        h.click("settingsClose");
        h.click("closeAccountButton");
        QCOMPARE(h.textOf("closeStatus"), QStringLiteral("请输入当前密码以确认注销。"));
        h.f.reply("POST /auth/close-check", 200, {});
        // The check needs no password: the field is still empty at this point.
        h.click("closeCheckButton");
        QTRY_COMPARE(h.textOf("closeStatus"), QStringLiteral("可以注销：当前不是任何群的群主。"));
        h.type("closeAccountPassword", "pw secret");
        h.click("closeAccountButton");
        shots(h, "settings-close-confirm");
        h.click("confirmCancel");
        // Stays 0 although /auth/close-check was requested above, so the count is for the exact
        // path and not for a prefix.
        QCOMPARE(h.requests("/auth/close"), 0);

        // A QPointer turns null when the controller is deleted, so the handler below can tell a
        // deleted one from a live one.
        QPointer<SocialController> social = shellState(h)->social();
        // Both start at values that fail the checks below, so the test cannot pass if
        // sessionEnding is never emitted.
        int depthAtEnd = -1;
        bool disposedAtEnd = true;
        // Runs directly inside the signal, so it records the state at that very moment. By the
        // time the login screen shows, the pages and the session are gone and the order could no
        // longer be seen.
        connect(shellState(h), &HomeShellState::sessionEnding, this, [&] {
            depthAtEnd = pageDepth(h);
            disposedAtEnd = !social || social->disposed();
        });
        // Closing and signing out are two requests, and both answers must be ready before the
        // confirmation.
        h.f.reply("POST /auth/close", 200, {});
        h.f.reply("POST /auth/logout", 200, {});
        h.click("closeAccountButton");
        h.click("confirm-close-account");
        QTRY_COMPARE(h.router().screen(), Screen::Login);
        // Depth 0 with the controller not yet disposed proves the order: pages first, then the
        // session. Pages that outlived it would be bound to a controller that is gone.
        QCOMPARE(depthAtEnd, 0);
        QVERIFY(!disposedAtEnd);
        // The password must go out as typed, with its space, next to the explicit confirmation.
        QCOMPARE(AuthFixture::bodyOf(h.f.requestsTo("/auth/close").first()),
                 QJsonObject({{"password", "pw secret"}, {"confirm", true}}));
    }

    void ownProfilePage()
    {
        AppHarness h(QSize(900, 700));
        signIn(h);
        h.click("rail-me");
        h.click("profileCard");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("编辑个人资料"));
        // The button is enabled some time after the page opens, so the test waits. The first half
        // guards against a null item while the page is still being made.
        QTRY_VERIFY(h.find("saveProfile") && h.find("saveProfile")->isEnabled());
        QCOMPARE(h.textOf("profileName"), QStringLiteral("Alice"));
        shots(h, "own-profile");
        // A handler rather than a fixed answer: it returns the name it was sent and uses the
        // request's mutation_id as the revision. The name checked at the end has therefore been
        // through the request.
        h.f.routes["PATCH /auth/profile"] = [](const HttpRequest &r) -> std::optional<HttpResponse> {
            const QJsonObject body = AuthFixture::bodyOf(r);
            return FakeTransport::json(200, {{"display_name", body.value("display_name")}, {"revision", body.value("mutation_id")}});
        };
        h.type("profileName", "Alice L");
        h.click("saveProfile");
        // A successful save closes the page by itself, which brings the depth back to 0.
        QTRY_COMPARE(pageDepth(h), 0);
        QCOMPARE(h.f.auth->displayName(), QStringLiteral("Alice L"));
    }

    // Creates the page directly instead of opening it from a contact, so its properties can be set
    // by hand and its signals counted.
    void contactProfilePage()
    {
        AppHarness h(QSize(700, 700));
        signIn(h);
        QQmlComponent component(&h.engine);
        component.setData("import QtQuick\nimport Tavro\nContactProfilePage { anchors.fill: parent }", QUrl("qrc:/contact.qml"));
        // Declared after the harness, so the page is destroyed before the engine and the window it
        // uses.
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(h.window.contentItem());
        // Lifted above the home shell, which fills the same window and would otherwise compete for
        // the clicks.
        page->setZ(1000);
        page->setProperty("publicId", "news_8");
        // A name of spaces only must count as missing, so the id is shown as the name below.
        page->setProperty("displayName", "   ");
        page->setProperty("official", true);
        // The string form is used because these signals are declared in QML and have no C++ member
        // to point to.
        QSignalSpy closes(page.get(), SIGNAL(closeRequested()));
        QSignalSpy messages(page.get(), SIGNAL(messageRequested()));
        h.settle();
        QCOMPARE(h.textOf("contactTavroId"), QStringLiteral("Tavro：news_8"));
        QCOMPARE(h.find("identityName")->property("name").toString(), QStringLiteral("news_8"));
        QVERIFY(h.shows("officialBadge"));
        // The QR code carries the prefix tavro:add: and the bare id, not the display text with the
        // full-width colon.
        QCOMPARE(h.find("contactQrCard")->property("payload").toString(), QStringLiteral("tavro:add:news_8"));
        shots(h, "contact-profile");
        h.click("copyContactId");
        QVERIFY(h.shows("identitySnack"));
        h.click("contactMessage");
        // One click on the message button both closes the page and asks for the chat. The counts
        // of 1 also show that copying the id did neither.
        QCOMPARE(closes.count(), 1);
        QCOMPARE(messages.count(), 1);
    }
};

QTEST_MAIN(TestMePages)
#include "tst_me_pages.moc"
