/*
 * Checks when a new message produces a notification and what a tap on one does, with the
 * controller run against canned server replies and a notifier that records what it is asked to
 * show or cancel. One group of tests calls notifyNewMessage directly, the other first calls
 * startNotifyTapHandling and then delivers taps. Calls finish before the next line runs, so a
 * reply has to be registered before the step that will request it. Results are read from the tap
 * state, the open thread and the number of requests sent.
 */
#include "messages_fixture.h"
#include "push/push_registrar.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The tests compare these texts literally, so a change of wording in the controller has to be made
// here as well.
const QString kUnreadable = "无法打开这条通知。";
const QString kNotFound = "找不到这条通知对应的会话。";
const QString kListsUnavailable = "会话列表暂时无法刷新，打开通知将在加载完成后继续。";
const QString kCallGone = "来电已结束或已在其他设备处理。";

// Taps built with the default event id count as the same click; a test that needs a separate click
// must pass its own id.
NotifyTap messageTap(const QString &target, const QString &event = "e1")
{
    return NotifyTap("message", target, event);
}

} // namespace

class TestSocialNotify : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each message is announced twice, as the socket and then the sync page would.
    void newMessage_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("shown");
        QTest::newRow("background") << "" << true;
        QTest::newRow("foreground") << "foreground" << false;
        QTest::newRow("muted") << "muted" << false;
        QTest::newRow("already held") << "held" << false;
    }
    void newMessage()
    {
        QFETCH(QString, situation);
        MessagesFixture f;
        // The mute flag reaches the controller through the chat list, so the list must be reloaded
        // before the message is announced.
        if (situation == "muted") {
            f.replyConversations({withPreferences(conversationJson("c1", "2024-03-01T10:00:00Z"), false, true)});
            f.reload();
        }
        // Opening c1 makes m3 a held message, which is why this row announces m3 while the others
        // use the unknown m9.
        if (situation == "held")
            f.open("c1", 1, 3);
        f.social->session()->setInForeground(situation == "foreground");
        f.social->setNotifySound(false);

        const QString id = situation == "held" ? "m3" : "m9";
        for (int i = 0; i < 2; ++i)
            QVERIFY(observe(f.social->notifyNewMessage(QStringLiteral("c1"), id))->done);
        QCOMPARE(f.notify.shown.size(), situation.isEmpty() ? 1 : 0);
        // The id is recorded even when nothing was shown, so a message suppressed in the
        // foreground or by a mute is not notified by its second announcement.
        QVERIFY(f.social->taps()->notifiedMessageIds().contains(id));
        if (situation.isEmpty()) {
            // Without previews the text stays generic.
            QCOMPARE(f.notify.shown[0], NotifyRequest(true, "message", "c1", "title c1", "你有一条新消息"));
        }
    }

    void previewComesFromTheChatList()
    {
        MessagesFixture f;
        f.replyConversations({withPreferences(conversationJson("c1", "2024-03-01T10:00:00Z"))});
        f.reload();
        f.social->session()->setInForeground(false);
        f.social->setNotifyPreview(true);
        // Three announcements give two notifications: one with the preview from the list, one
        // without a conversation that falls back to the generic text and the target "message", and
        // none for the empty message id.
        observe(f.social->notifyNewMessage(QStringLiteral("c1"), QStringLiteral("m9")));
        observe(f.social->notifyNewMessage(QString(), QStringLiteral("m10")));
        observe(f.social->notifyNewMessage(QStringLiteral("c1"), QStringLiteral("")));
        QCOMPARE(f.notify.shown, QList<NotifyRequest>({NotifyRequest(false, "message", "c1", "title c1", "hi"),
                                                       NotifyRequest(false, "message", "message", "Tavro", "你有一条新消息")}));
    }

    // A mute set on another device must be known first; without the list nothing is shown.
    void stalePreferencesNeedAReload()
    {
        MessagesFixture f;
        f.social->session()->setInForeground(false);
        f.social->lists()->setPreferencesStale(true);
        // The failing friends request makes the whole list reload fail, so the mute state stays
        // unknown.
        f.reply("GET /friends", 500, apiError("server_error"));
        observe(f.social->notifyNewMessage(QStringLiteral("c1"), QStringLiteral("m9")));
        QVERIFY(f.notify.shown.isEmpty());

        f.reply("GET /friends", 200, {{"friends", QJsonArray()}});
        // The same id m9 is shown now, which proves that the failed attempt did not record it as
        // notified.
        observe(f.social->notifyNewMessage(QStringLiteral("c1"), QStringLiteral("m9")));
        QCOMPARE(f.notify.shown.size(), 1);
    }

    void refusedTaps_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("reloads");
        // Blank and overlong targets are refused before any request. At 80 characters the target
        // is still accepted, so the list is reloaded once before the conversation is reported as
        // not found.
        QTest::newRow("blank") << "   " << kUnreadable << 0;
        QTest::newRow("81 characters") << QString(81, 'x') << kUnreadable << 0;
        QTest::newRow("80 characters, not listed") << QString(80, 'x') << kNotFound << 1;
    }
    void refusedTaps()
    {
        QFETCH(QString, target);
        MessagesFixture f;
        f.social->startNotifyTapHandling();
        const int generation = f.social->thread()->openGeneration();
        const int lists = f.sent("GET /conversations");

        f.notify.tap(messageTap(target));
        QTEST(f.social->taps()->tapNotice(), "notice");
        QTEST(f.sent("GET /conversations") - lists, "reloads");
        // Even a refused tap moves the open generation on by one. The repeated tap below carries
        // the same event id and leaves it at that value.
        QCOMPARE(f.social->thread()->openGeneration(), generation + 1);
        QVERIFY(!f.social->taps()->pendingTap() && f.social->thread()->openConversationId().isNull());

        // The same click delivered again does nothing.
        f.notify.tap(messageTap(target));
        QCOMPARE(f.social->thread()->openGeneration(), generation + 1);
    }

    // A session that goes after its successor started listening leaves the successor's
    // listener in place (sign out, sign in again, the old session is disposed late).
    void disposeRemovesOnlyItsOwnTapListener()
    {
        MessagesFixture f;
        f.social->startNotifyTapHandling();
        // Both controllers share the account and the notifier but keep their drafts in separate
        // folders. Only the second one's listener is registered when the first is disposed.
        SocialController next(*f.auth, &f.notify,
                              SocialController::Dependencies{&f.clock, f.home.path() + "/drafts2", f.temp.path(), &f.diagnostics});
        next.startNotifyTapHandling();
        f.social->dispose();
        QVERIFY(f.notify.listener);
        next.dispose();
        QVERIFY(!f.notify.listener);
    }

    void tapWaitsForTheChatList()
    {
        MessagesFixture f;
        f.social->startNotifyTapHandling();
        f.reply("GET /conversations", 500, apiError("server_error"));
        f.notify.tap(messageTap("c3"));
        QCOMPARE(f.social->taps()->tapNotice(), kListsUnavailable);
        QCOMPARE(f.social->taps()->pendingTap(), messageTap("c3"));
        // The tap is kept as pending, but no attempt to open it is still running, so a later
        // reload is free to take it up.
        QVERIFY(!f.social->taps()->drainingTap());

        // The next successful reload opens it without another click.
        f.replyConversations({withPreferences(conversationJson("c3"))});
        // The reload opens c3 within the same call, so the replies for its page and its read mark
        // must be in place first.
        f.reply(pageKey("c3"), 200, pageJson(1, 2));
        f.reply("POST /conversations/c3/read", 200, {});
        f.reload();
        QCOMPARE(f.social->thread()->openConversationId(), "c3");
        QCOMPARE(f.social->thread()->openTitle(), "title c3");
        QCOMPARE(f.notify.cancelled, QStringList({"c3"}));
        QVERIFY(f.social->taps()->tapNotice().isNull());
        QVERIFY(!f.social->taps()->pendingTap());
        QVERIFY(f.social->taps()->handledTapEvents().contains("e1"));
    }

    void tapOnTheOpenConversation()
    {
        MessagesFixture f;
        f.open("c1", 1, 3);
        f.social->startNotifyTapHandling();
        const auto changes = f.socialChanges->size();
        // The spaces around the target are trimmed, so it matches the open c1. Its page count
        // stays at the one request made by the open above.
        f.notify.tap(messageTap(" c1 "));
        QCOMPARE(f.notify.cancelled, QStringList({"c1"}));
        QCOMPARE(f.sent(pageKey("c1")), 1);
        QVERIFY(f.socialChanges->size() > changes);
        QVERIFY(!f.social->taps()->pendingTap());
    }

    void launchTapOpensOnceSignedIn()
    {
        MessagesFixture f;
        f.reply("POST /auth/logout", 200, {});
        QVERIFY(observe(f.auth->logout())->done);
        // The launch tap has to be set before handling starts, since that call picks it up.
        // Without a signed-in account it stays pending until signIn.
        f.notify.launchTap = messageTap("c2", "launch");
        f.reply(pageKey("c2"), 200, pageJson(1, 2));
        f.social->startNotifyTapHandling();
        QCOMPARE(f.social->taps()->pendingTap(), messageTap("c2", "launch"));
        QVERIFY(f.social->thread()->openConversationId().isNull());

        f.signIn();
        QCOMPARE(f.social->thread()->openConversationId(), "c2");
        QVERIFY(!f.social->taps()->pendingTap());
        QCOMPARE(f.social->thread()->messages().size(), 2);
    }

    // No call is held until calls exist: a tapped call is reported gone, once per click.
    void callTaps_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("reported");
        // A call tap without an event id is dropped without a message, because nothing would tell
        // one click from the next.
        QTest::newRow("no event") << "" << false;
        QTest::newRow("call gone") << "c-1" << true;
    }
    void callTaps()
    {
        QFETCH(QString, event);
        MessagesFixture f;
        f.social->startNotifyTapHandling();
        f.notify.tap(NotifyTap("call", "incoming-call", event));
        QTEST(f.social->errorText() == kCallGone, "reported");

        // The same click again is not checked a second time.
        f.social->setErrorText(QString());
        f.notify.tap(NotifyTap("call", "incoming-call", event));
        QVERIFY(f.social->errorText().isNull());
    }

    void pushRegistration()
    {
        MessagesFixture f;
        f.reply("POST /auth/logout", 200, {});
        QVERIFY(observe(f.social->syncRemotePush())->done);
        QCOMPARE(f.social->remotePushStatus(), PushRegistrar::kUnsupported);
        QVERIFY(!f.social->remotePushMessage().isEmpty());
        QVERIFY(observe(f.social->enableNotifications())->done);
        QCOMPARE(f.notify.permissionRequests, 1);

        // Signing out disables remote push through the hook.
        QVERIFY(observe(f.auth->logout())->done);
        QCOMPARE(f.social->remotePushStatus(), PushRegistrar::kIdle);

        // A hook left by a controller that is gone does nothing.
        f.signIn();
        QVERIFY(observe(f.social->syncRemotePush())->done);
        // The controller is destroyed while its sign-out hook may still be registered, so logout
        // has to finish without touching it.
        f.social.reset();
        QVERIFY(observe(f.auth->logout())->done);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc file must be included after it or
// the test does not link.
QTEST_GUILESS_MAIN(TestSocialNotify)
#include "tst_social_notify.moc"
