// The signed-in main window: its frame by width, tabs, banner and badge, the session it
// starts and lets go of, the lifecycle, and the notices and device pages.

#include "app_harness.h"
#include "appearance/appearance.h"
#include "screens/device_page.h"
#include "screens/home_shell.h"
#include "screens/security_presentation.h"
#include "social/social_parts.h"

#include <QScopeGuard>
#include <QTimeZone>

using namespace tavro;
using namespace tavro::test;
using Tab = HomeShellState::Tab;
using fenra::AppLifecycleState;

namespace {

// One entry of the devices array that devicePage serves. revoked defaults to false, so only the
// row that must come out without a sign-out button passes it.
QJsonObject device(const QString &id, const QString &name, const QString &platform, bool revoked = false)
{
    return {{"id", id}, {"display_name", name}, {"platform", platform}, {"revoked", revoked}};
}

} // namespace

// The chrome, banner, label and time tests call plain functions and need no window. The others
// build their own AppHarness on the stack, so registered replies, the fake clock and the window
// size never carry over from one test to the next.
class TestHomeShell : public QObject {
    Q_OBJECT

    static HomeShellState *shellState(AppHarness &h)
    {
        // The lookup goes by type among the descendants of the loaded root, so it works only once
        // the home shell is on screen, which means after signIn().
        auto *state = h.root->findChild<HomeShellState *>();
        // QVERIFY ends in a bare return and can't be used in a function that returns a pointer.
        // qFail records the failure instead and lets the function run on to its own return.
        if (!state)
            QTest::qFail("the shell has no state", __FILE__, __LINE__);
        return state;
    }
    static void signIn(AppHarness &h)
    {
        // Replies that the starting session should receive have to be registered before this
        // helper is called, because the session begins its requests once the Home screen is up.
        h.startSignedOut();
        h.f.signIn();
        // The sign-in finishes through the event loop, so the router's screen is polled here
        // instead of being compared once.
        QTRY_COMPARE(h.router().screen(), Screen::Home);
        h.settle();
    }

private Q_SLOTS:
    void chromeByWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<bool>("bars");
        QTest::addColumn<bool>("panes");
        // The tab travels through the table as an int and is cast back with Tab(tab) in the test
        // function.
        const int m = int(Tab::MessagesTab), f = int(Tab::FriendsTab);
        // The widths come in pairs around each limit: 759 and 760 for panes, 899 and 900 for rail.
        // Rail and bars are never both true, and both are false only under 760 with a chat open on
        // the messages tab.
        QTest::newRow("420, chat open: immersive") << 420.0 << m << true << false << false << false;
        QTest::newRow("420, list") << 420.0 << m << false << false << true << false;
        // The open chat belongs to the messages tab, so on the friends tab the bars stay even at
        // 420.
        QTest::newRow("420, friends with a chat open") << 420.0 << f << true << false << true << false;
        QTest::newRow("759, chat open: immersive") << 759.0 << m << true << false << false << false;
        QTest::newRow("760, chat open keeps the bars") << 760.0 << m << true << false << true << true;
        QTest::newRow("899") << 899.0 << m << true << false << true << true;
        QTest::newRow("900: rail") << 900.0 << m << true << true << false << true;
        // The pairs 999/1000 and 1179/1180 change none of these flags. They pin down that the
        // limits the messages hub has at those widths do not leak into the shell's frame.
        QTest::newRow("999") << 999.0 << f << false << true << false << true;
        QTest::newRow("1000") << 1000.0 << m << false << true << false << true;
        QTest::newRow("1179") << 1179.0 << m << true << true << false << true;
        QTest::newRow("1180") << 1180.0 << m << true << true << false << true;
    }
    void chromeByWidth()
    {
        QFETCH(qreal, width);
        QFETCH(int, tab);
        QFETCH(bool, open);
        QFETCH(bool, rail);
        QFETCH(bool, bars);
        QFETCH(bool, panes);
        const ShellChrome c = HomeShellState::chrome(width, Tab(tab), open);
        QCOMPARE(c.rail, rail);
        QCOMPARE(c.bars, bars);
        QCOMPARE(c.panes, panes);
        // This flag has no column because it depends on the width alone, with the same 900 limit
        // as the rail.
        QCOMPARE(c.friendsHeader, width >= 900);
    }

    void bannerAndBadgeTexts()
    {
        // Judged by the results, a true first argument blanks the text whatever the others say,
        // and so does a false third one. With the first false and the third true, the second picks
        // between the two wordings.
        QCOMPARE(HomeShellState::bannerTextFor(true, true, true), QString());
        QCOMPARE(HomeShellState::bannerTextFor(false, true, false), QString());
        QCOMPARE(HomeShellState::bannerTextFor(false, true, true), QStringLiteral("正在重新连接…"));
        QCOMPARE(HomeShellState::bannerTextFor(false, false, true), QStringLiteral("连接暂时中断，恢复后会同步消息"));
        // Zero gives an empty text and not "0". Larger counts are not shortened, unlike the unread
        // counts on the conversation rows, which stop at "99+".
        QCOMPARE(HomeShellState::badgeText(0), QString());
        QCOMPARE(HomeShellState::badgeText(7), QStringLiteral("7"));
        QCOMPARE(HomeShellState::badgeText(150), QStringLiteral("150")); // written in full
    }

    void deviceLabels_data()
    {
        QTest::addColumn<QJsonObject>("notice");
        QTest::addColumn<QString>("label");
        // A usable name comes first and is joined to the platform's label with " · ". Without one,
        // the label stands alone.
        QTest::newRow("android, no name") << QJsonObject{{"platform", "android"}} << "Android 手机";
        // A name that only repeats the platform is dropped: " Windows " has to match "windows"
        // despite the spaces and the capital, or the label would read "Windows · Windows 电脑".
        QTest::newRow("windows named windows") << QJsonObject{{"platform", "windows"}, {"display_name", " Windows "}} << "Windows 电脑";
        QTest::newRow("web with a name") << QJsonObject{{"platform", "web"}, {"display_name", "办公室"}} << "办公室 · 网页客户端";
        // An empty name counts the same as a missing one, so no separator is left hanging in front
        // of the label.
        QTest::newRow("pwa") << QJsonObject{{"platform", "pwa"}, {"display_name", ""}} << "网页客户端";
        QTest::newRow("ios") << QJsonObject{{"platform", "ios"}, {"display_name", "My iPhone"}} << "My iPhone · iPhone";
        // A platform outside the known set falls back to the general word, and its raw value never
        // reaches the screen. A missing platform, in the next row, takes the same path.
        QTest::newRow("unknown platform") << QJsonObject{{"platform", "toaster"}} << "设备";
        QTest::newRow("no platform, a name") << QJsonObject{{"display_name", "x"}} << "x · 设备";
    }
    void deviceLabels()
    {
        QFETCH(QJsonObject, notice);
        QFETCH(QString, label);
        QCOMPARE(deviceLabel(notice), label);
    }

    void loginTimes()
    {
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing, so the guard below can put back exactly what was there.
        const QByteArray zone = qgetenv("TZ");
        // A failing QCOMPARE returns from the function early. The guard still runs then, so the
        // tests that follow do not go on in the Shanghai zone.
        const auto restore = qScopeGuard([&] {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            QTimeZone::systemTimeZone();
        });
        // A fixed zone makes the expected texts the same on every machine. 01:07:59 UTC plus eight
        // hours is 09:07:59, and the seconds are cut off, not rounded up to 09:08.
        qputenv("TZ", "Asia/Shanghai");
        QTimeZone::systemTimeZone(); // pick up the zone
        QCOMPARE(localLoginTime(QJsonValue("2026-01-05T01:07:59Z")), QStringLiteral("2026-01-05 09:07"));
        // A time with its own offset and with milliseconds names an instant too: 09:07 at +08:00
        // is already Shanghai time and stays 09:07.
        QCOMPARE(localLoginTime(QJsonValue("2026-01-05T09:07:00.250+08:00")), QStringLiteral("2026-01-05 09:07"));
        // Text that is no date, a null value and a number all end in the same "unknown" wording,
        // so a malformed notice still gets a readable line.
        QCOMPARE(localLoginTime(QJsonValue("yesterday")), QStringLiteral("登录时间未知"));
        QCOMPARE(localLoginTime(QJsonValue()), QStringLiteral("登录时间未知"));
        QCOMPARE(localLoginTime(QJsonValue(12)), QStringLiteral("登录时间未知"));
    }

    // Rail from 900 px, bars below, nothing under 760 px while the messages tab shows a
    // conversation; the tabs keep their views across switches.
    void windowLayoutAndTabs_data()
    {
        // Only the width is a column. The test function works out the expected frame from it, so
        // another width can be added without filling in flags.
        QTest::addColumn<int>("width");
        for (int w : {420, 759, 760, 899, 900, 1180})
            QTest::newRow(qPrintable(QString::number(w))) << w;
    }
    void windowLayoutAndTabs()
    {
        QFETCH(int, width);
        AppHarness h(QSize(width, 700));
        signIn(h);
        HomeShellState *shell = shellState(h);
        // The real window has to switch at the same 900 px that chromeByWidth checks on the bare
        // function. Rail and bars replace each other there.
        const bool wide = width >= 900;
        QCOMPARE(h.shows("navigationRail"), wide);
        QCOMPARE(h.shows("appBar"), !wide);
        QCOMPARE(h.shows("bottomBar"), !wide);
        if (!wide) {
            QCOMPARE(h.textOf("signedInTitle"), QStringLiteral("消息"));
            QVERIFY(h.shows("newGroupButton"));
        }
        // The entries of the rail and of the bottom bar differ only in this prefix, so the same
        // clicks drive both layouts.
        const QString prefix = wide ? "rail-" : "tab-";
        // Kept so that the address can be compared after the round trip through the other tabs. A
        // hub that was rebuilt would look the same and pass a mere visibility check.
        QQuickItem *messages = h.find("messagesHub");
        QVERIFY(messages);
        h.click(prefix + "me");
        QCOMPARE(shell->tab(), Tab::MeTab);
        QVERIFY(h.shows("profileCard"));
        // The hub is hidden at this point and not destroyed, as the pointer comparison further
        // down proves.
        QVERIFY(!h.shows("messagesHub"));
        h.click(prefix + "friends");
        QVERIFY(h.shows("friendsTab"));
        if (!wide) {
            QCOMPARE(h.textOf("signedInTitle"), QStringLiteral("好友"));
            QVERIFY(h.shows("friendsScanAction") && h.shows("friendsAddAction") && !h.shows("newGroupButton"));
        }
        h.click(prefix + "messages");
        QCOMPARE(h.find("messagesHub"), messages); // the same view, kept alive

        // A conversation opened from elsewhere lands on the messages tab; under 760 px the
        // open conversation takes the whole window.
        h.click(prefix + "me");
        // The conversation is opened through the state, because its row can't be clicked while the
        // "me" tab is in front. The generation bump marks a new opening, and flush() delivers the
        // change before the tab is checked without any waiting. Closing it later changes the id
        // alone.
        shell->social()->setOpenConversationId("c1");
        shell->social()->thread()->bumpOpenGeneration();
        shell->social()->thread()->flush();
        QCOMPARE(shell->tab(), Tab::MessagesTab);
        h.settle();
        // At 420 and 759 the open conversation hides the bar, at 760 and 899 the bar stays, and
        // from 900 on there is none because the rail is shown.
        QCOMPARE(h.shows("bottomBar"), width >= 760 && !wide);
        shell->social()->setOpenConversationId(QString());
        shell->social()->thread()->flush();
        h.settle();
        // With the conversation closed, the widths under 760 get their bar back, so hiding it is
        // tied to the open conversation and not to the tab.
        QCOMPARE(h.shows("bottomBar"), !wide);
        h.screenshot(QStringLiteral("home-%1").arg(width));
        h.state->appearance()->setTheme("dark");
        h.screenshot(QStringLiteral("home-%1-dark").arg(width));
    }

    void bannerFollowsTheSession()
    {
        AppHarness h(QSize(800, 600));
        h.f.reply("GET /sync", 200, {{"events", QJsonArray()}});
        signIn(h); // the socket's ticket is never answered
        QVERIFY(!h.shows("connectionBanner"));
        // The fake clock counts in milliseconds and nothing waits in real time. At 2'400 the
        // banner is still held back; the next 200 make 2'600, just past the limit of 2'500.
        h.f.clock.advance(2'400);
        h.settle();
        QVERIFY(!h.shows("connectionBanner"));
        h.f.clock.advance(200); // 2.5 s without a live connection
        h.settle();
        QCOMPARE(h.textOf("connectionBannerText"), QStringLiteral("正在重新连接…"));
        h.screenshot("home-banner");
        RealtimeSession *session = shellState(h)->social()->session();
        // The waiting time is already over, so the flag alone changes the wording with no further
        // step of the clock. Each setter is followed by flush() so that the shell has the new
        // value when the text is read.
        session->setSocketReconnecting(false);
        session->flush();
        h.settle();
        QCOMPARE(h.textOf("connectionBannerText"), QStringLiteral("连接暂时中断，恢复后会同步消息"));
        // A live connection removes the banner at once, without a delay like the one before it
        // appeared.
        session->setSocketConnected(true);
        session->flush();
        h.settle();
        QVERIFY(!h.shows("connectionBanner"));
    }

    void unreadRequestsBadgeOnlyInTheBottomBar()
    {
        AppHarness h(QSize(800, 600));
        signIn(h);
        Contacts *contacts = shellState(h)->social()->contacts();
        QVERIFY(!h.shows("friendsBadge"));
        // The count is written straight into the contacts state, so the test needs no server reply
        // for it. 150 also shows that the shell's badge uses the uncapped text.
        contacts->setUnreadRequestCount(150);
        contacts->flush();
        h.settle();
        QVERIFY(h.shows("friendsBadge"));
        QCOMPARE(shellState(h)->unreadRequestsBadge(), QStringLiteral("150"));
        // Going from 800 to 1000 crosses the 900 limit in a running window, so the bottom bar is
        // replaced by the rail while the count is still 150.
        h.window.resize(1000, 600);
        h.settle();
        QVERIFY(!h.shows("friendsBadge")); // the rail carries none
    }

    // The friends tab opens its pages over the shell: add friend, the scan page and the live
    // scanner (which comes back without a code), and 发消息 on a found friend or a contact's profile
    // closes them all.
    void friendPagesFromTheShell()
    {
        AppHarness h(QSize(1000, 700));
        // bob_1 is in the friend list and is also what the lookup returns, so the search further
        // down finds someone who is already a friend and can be messaged.
        h.f.reply("GET /friends", 200, {{"friends", QJsonArray{QJsonObject{{"public_id", "bob_1"}}}}});
        h.f.reply("GET /friends/requests", 200, {{"requests", QJsonArray()}});
        h.f.reply("GET /conversations", 200, {{"conversations", QJsonArray()}});
        h.f.reply("GET /friends/requests/unread-count", 200, {{"unread", 0}});
        h.f.reply("GET /users/lookup", 200, {{"public_id", "bob_1"}}); // routes here ignore the query
        signIn(h);
        h.click("rail-friends");
        QVERIFY(h.shows("friendsTab"));
        QTRY_VERIFY(h.shows("friend-bob_1"));

        h.click("friendsAddAction");
        // The title belongs to the page on top, so comparing it after each click shows which page
        // of the stack is in front.
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("添加好友"));
        h.click("scanFriendButton");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("扫码添加好友"));
        h.click("scanQrCameraButton");
        // The live scanner shows its "unsupported" notice in this test, so no code can ever be
        // read and going back is the way out.
        QVERIFY(h.shows("scanLiveUnsupported"));
        h.click("scanLiveBack");
        // Leaving the scanner without a code returns to the scan page, which reports it as
        // cancelled. The next back step then leads to the add-friend page, so the pages close one
        // at a time here.
        QCOMPARE(h.textOf("scanQrHint"), QStringLiteral("已取消扫码。"));
        h.click("sectionBack");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("添加好友"));

        h.type("friendSearch", "bob_1");
        h.click("friendSearchButton");
        QTRY_VERIFY(h.shows("friendResultChat"));
        h.click("friendResultChat");
        QVERIFY(!h.shows("sectionTitle")); // every page above the shell is gone
        QVERIFY(h.shows("navigationRail"));

        // 查看资料 from the contact menu: the contact's profile with its friend code; 发消息
        // closes it and opens the direct conversation.
        QMetaObject::invokeMethod(h.find("friendsTab"), "profileRequested", Q_ARG(QString, "bob_1"),
                                  Q_ARG(QString, "Bob"), Q_ARG(QString, ""), Q_ARG(bool, false));
        // The signal was emitted by name in place of a walk through the contact menu, so what is
        // checked from here on is how the shell answers it.
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("个人资料"));
        // The code is the fixed prefix followed by the public id, here "tavro:add:" and "bob_1".
        QCOMPARE(h.find("contactQrCard")->property("payload").toString(), QStringLiteral("tavro:add:bob_1"));
        // The chat button on the search result was pressed earlier and may have sent this request
        // already, so the check below is on the growth and not on a total.
        const int opens = h.requests("/conversations/direct");
        h.click("contactMessage");
        QVERIFY(!h.shows("sectionTitle"));
        QTRY_COMPARE(h.requests("/conversations/direct"), opens + 1);
    }

    // Hidden or minimised pauses, back in front resumes with a forced profile check; a lost
    // focus changes nothing.
    void lifecycleReachesTheSession()
    {
        AppHarness h(QSize(800, 600));
        signIn(h);
        SocialController *social = shellState(h)->social();
        // Sign-in may have made profile checks of its own, so the later comparisons count from
        // here.
        const int profileChecks = h.requests("/auth/profile");
        h.lifecycle.setState(AppLifecycleState::Inactive);
        // Inactive stands for the lost focus: the session still counts as being in front.
        QVERIFY(social->session()->inForeground());
        h.lifecycle.setState(AppLifecycleState::Hidden);
        QVERIFY(!social->session()->inForeground());
        // Pausing sends no profile check; the single additional one below belongs to the resume.
        QCOMPARE(h.requests("/auth/profile"), profileChecks);
        h.lifecycle.setState(AppLifecycleState::Resumed);
        QVERIFY(social->session()->inForeground());
        QTRY_COMPARE(h.requests("/auth/profile"), profileChecks + 1);
    }

    // The session starts its work without waiting for any of it, and after sign-out nothing
    // more is sent and no socket stays open.
    void signOutEndsTheSession()
    {
        AppHarness h(QSize(800, 600));
        // The ticket is answered here, so a socket really opens. Without one, the check at the end
        // that no socket stays open would prove nothing.
        h.f.reply("POST /ws/ticket", 200, {{"ticket", "t-1"}});
        h.f.reply("GET /sync", 200, {{"events", QJsonArray()}});
        signIn(h);
        // Either request is enough, since the test does not fix which of them the session sends
        // first.
        QTRY_VERIFY(h.requests("/conversations") + h.requests("/sync") > 0);
        QTRY_COMPARE(h.sockets.size(), 1);
        // A QPointer turns null when its object is deleted, so it can still be tested after
        // sign-out, when the controller may or may not be gone.
        QPointer<SocialController> social = shellState(h)->social();

        // An opened page goes with the session.
        h.click("tab-me");
        h.click("settingsEntry");
        h.click("settingsNotifyPermission");
        h.click("settingsNotices");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("通知与提醒"));
        h.f.reply("POST /auth/logout", 200, QJsonObject{});
        // The notices page lies two levels above the settings index, so two steps back are needed
        // before the sign-out button can be reached.
        h.click("sectionBack");
        h.click("sectionBack");
        h.scrollToEnd("settingsList"); // the index is taller than a small window
        h.click("logoutButton");
        h.click("confirmLogout");
        QTRY_COMPARE(h.router().screen(), Screen::Login);
        h.settle();
        QVERIFY(!social || social->disposed()); // held requests keep a released controller until they end
        // A deleted socket and a closed one both count as ended.
        QVERIFY(!h.sockets.first() || !h.sockets.first()->isOpen());
        // Taken after settle(), so that requests belonging to the sign-out itself are not counted
        // as late ones.
        const qsizetype sent = h.f.transport->requests().size();
        // Thirty steps of 10 s make five minutes of fake time, enough for a polling or retry timer
        // within that span to come due. Settling after each step gives such a timer the chance to
        // send.
        for (int i = 0; i < 30; ++i) {
            h.f.clock.advance(10'000);
            h.settle();
        }
        QCOMPARE(h.f.transport->requests().size(), sent);
    }

    void noticesPage()
    {
        AppHarness h(QSize(800, 600));
        signIn(h);
        SocialController *social = shellState(h)->social();
        // The first announcement has no title and the second has both parts. Each must still get
        // its own row, numbered by its place in the list.
        social->lists()->setAnnouncements({QJsonObject{{"body", "维护通知"}}, QJsonObject{{"title", "新版本"}, {"body", "已发布"}}});
        h.click("tab-me");
        h.click("settingsEntry");
        h.click("settingsNotifyPermission");
        h.click("settingsNotices");
        QCOMPARE(h.textOf("sectionTitle"), QStringLiteral("通知与提醒"));
        // No call exists in this test, so neither the card nor a status line may take up room on
        // the page.
        QVERIFY(!h.shows("noticeCallCard"));
        QVERIFY(!h.shows("noticeCallStatus"));
        QVERIFY(!h.shows("noAnnouncements"));
        QVERIFY(h.shows("announcement-0") && h.shows("announcement-1"));
        QCOMPARE(h.textOf("noticeRequests"), QStringLiteral("好友申请 0"));
        h.screenshot("notices");
    }

    // An incoming call covers the window whatever tab is shown; minimised, the tab comes back
    // unchanged with the banner at the top of its content, and the notices page offers the
    // call's answers while it rings.
    void callOverlayAndNotices()
    {
        AppHarness h(QSize(800, 600));
        signIn(h);
        SocialController *social = shellState(h)->social();
        // Registered before the reject button is pressed, because the call ends only when this
        // answer has come back.
        h.f.reply("POST /calls/call-1/answer", 200, {{"status", "rejected"}});
        h.click("tab-me");
        QVERIFY(h.shows("profileCard"));
        CallState *call = social->call();
        // A ringing status together with is_caller false makes this an incoming call. The object
        // and its text are set one after the other and delivered together by the flush() below.
        call->setActiveCall(QJsonObject{{"call_id", "call-1"}, {"status", "ringing"}, {"media", "audio"},
                                        {"is_caller", false}, {"caller_public_id", "bob"}, {"peer_state", "invited"}});
        call->setCallStatusText("收到 bob 的语音来电");
        call->flush();
        h.settle();
        QVERIFY(h.shows("callFullscreenIncoming"));
        QVERIFY(!h.shows("profileCard") && !h.shows("bottomBar"));
        h.screenshot("home-call-incoming");

        h.click("callMinimizeButton");
        QVERIFY(!h.shows("callScreen"));
        QVERIFY(h.shows("profileCard") && h.shows("bottomBar"));
        QQuickItem *banner = h.find("minimizedCallBanner");
        QVERIFY(banner);
        // The two items have different parents, so their own y values can't be compared.
        // mapToScene turns both origins into window coordinates, where the smaller y is the higher
        // one.
        QVERIFY(banner->mapToScene(QPointF()).y() < h.find("profileCard")->mapToScene(QPointF()).y());
        h.screenshot("home-call-minimized");

        h.click("settingsEntry");
        h.click("settingsNotifyPermission");
        h.click("settingsNotices");
        QVERIFY(h.shows("noticeCallCard"));
        QCOMPARE(h.textOf("noticeCallStatus"), QStringLiteral("收到 bob 的语音来电"));
        h.click("noticeReject");
        QTRY_COMPARE(h.requests("/calls/call-1/answer"), 1);
        // The state keeps the call until the rejection has been answered, so its release is polled
        // and the page is checked only after that.
        QTRY_VERIFY(!call->held());
        h.settle();
        QVERIFY(!h.shows("noticeCallCard"));
        QCOMPARE(h.textOf("noticeCallStatus"), QStringLiteral("已拒绝来电")); // stays after the call
    }

    // Loading, failure with retry, the lists, and signing a device out through its
    // confirmation; signing this device out signs the account out.
    void devicePage()
    {
        AppHarness h(QSize(800, 600));
        signIn(h);
        // The id of the device this test is signed in on. The rows below expect it to be dev-1,
        // which is why that one is labelled as the current device.
        const QString own = h.f.auth->deviceId().value_or(QString());
        // An unanswered request keeps the page in its loading state for as long as the test needs
        // to look at it.
        h.f.hold("GET /devices");
        h.click("tab-me");
        h.click("settingsEntry");
        h.click("settingsDevices");
        QVERIFY(h.shows("devicesLoading"));

        auto *page = h.root->findChild<DevicePageState *>();
        QVERIFY(page);
        // The reply has to be in place before load(), which sends the request.
        h.f.reply("GET /devices", 503, {{"error", "unavailable"}});
        page->load();
        QTRY_COMPARE(page->phase(), DevicePageState::Phase::Failed);
        QVERIFY(!page->errorText().isEmpty());
        QVERIFY(h.shows("devicesFailed"));

        // Three cases in one list: this device, another active one and a revoked one. Only the
        // first two may offer a sign-out button.
        h.f.reply("GET /devices", 200, {{"devices", QJsonArray{device("dev-1", "办公室", "windows"), device("d-2", "手机", "android"),
                                                              device("d-3", "旧机", "ios", true)}}});
        h.f.reply("GET /devices/security-notices", 200,
                  {{"notices", QJsonArray{QJsonObject{{"id", "n1"}, {"platform", "windows"}, {"display_name", "windows"},
                                                      {"device_id", "dev-1"}, {"logged_in_at", "2026-01-05T01:07:00Z"}}}}});
        page->load();
        QTRY_COMPARE(page->phase(), DevicePageState::Phase::Shown);
        h.settle();
        QVERIFY(h.shows("revoke-dev-1") && h.shows("revoke-d-2") && !h.shows("revoke-d-3"));
        QVERIFY(h.shows("security-notice-n1"));
        // The rows keep the order of the reply, so indexes 0, 1 and 2 stand for dev-1, d-2 and
        // d-3.
        const QVariantList rows = page->deviceRows();
        QCOMPARE(rows.at(0).toMap().value("subtitle").toString(), QStringLiteral("当前设备 · 有效"));
        QCOMPARE(rows.at(1).toMap().value("subtitle").toString(), QStringLiteral("有效"));
        QCOMPARE(rows.at(2).toMap().value("subtitle").toString(), QStringLiteral("已撤销"));
        // The confirmation names the platform by its raw value, "android", and not by the label
        // that deviceLabel() gives.
        QCOMPARE(rows.at(1).toMap().value("confirmText").toString(), QStringLiteral("确认撤销设备“手机 (android)”的登录状态吗？"));
        // The notice carries dev-1 as its device_id, and this match with the own id is what marks
        // it as a login of the current device.
        QVERIFY(page->noticeRows().at(0).toMap().value("subtitle").toString().contains("当前设备的登录记录"));
        h.screenshot("devices");
        h.state->appearance()->setTheme("dark");
        h.screenshot("devices-dark");

        // Cancel sends nothing; confirm revokes and loads again.
        h.click("revoke-d-2");
        QVERIFY(h.shows("confirm-revoke-d-2"));
        h.click("revokeCancel");
        QCOMPARE(h.requests("/devices/d-2/revoke"), 0);
        h.f.reply("POST /devices/d-2/revoke", 200, QJsonObject{});
        // Counted before the confirmation, so that the difference below is the one reload that
        // follows a successful revoke.
        const int loads = h.requests("/devices");
        h.click("revoke-d-2");
        h.click("confirm-revoke-d-2");
        QTRY_COMPARE(h.requests("/devices/d-2/revoke"), 1);
        QTRY_COMPARE(h.requests("/devices"), loads + 1);

        // A refused sign-out shows its reason with the retry.
        h.f.reply("POST /devices/d-2/revoke", 403, {{"error", "forbidden"}});
        // The reload from the first revoke may still be running, and the button exists only while
        // the rows are shown. The served list still has d-2 as active, so the same row can be used
        // again.
        QTRY_COMPARE(page->phase(), DevicePageState::Phase::Shown);
        h.settle();
        h.click("revoke-d-2");
        h.click("confirm-revoke-d-2");
        // The refusal puts the whole page into the failed state, not just the row. That is why the
        // next step calls load() before it can click a row again.
        QTRY_COMPARE(page->phase(), DevicePageState::Phase::Failed);

        // This device: the account is signed out and the login screen says why.
        h.f.reply("POST /devices/dev-1/revoke", 200, QJsonObject{});
        page->load();
        QTRY_COMPARE(page->phase(), DevicePageState::Phase::Shown);
        h.settle();
        // Taken before the confirmation, because after it the shell may be gone and could no
        // longer be asked for its controller.
        QPointer<SocialController> social = shellState(h)->social();
        h.click("revoke-" + own);
        h.click("confirm-revoke-" + own);
        QTRY_VERIFY(!social || social->disposed());
        QTRY_COMPARE(h.router().screen(), Screen::Login);
        // The reason is read from the auth object, which outlives the session.
        QCOMPARE(h.f.auth->errorMessage(), QStringLiteral("已退出当前设备，请重新登录。"));
    }
};

QTEST_MAIN(TestHomeShell)
#include "tst_home_shell.moc"
