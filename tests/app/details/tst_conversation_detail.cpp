// The detail pane's state over a social session: the direct-chat lines and call buttons, the
// group's lines and members, who may act on whom, the member actions with and without a
// confirmation, their failures, the invite code, and dialogs of a conversation that was left.
#include "details/conversation_detail_view.h"
#include "messages_fixture.h"

#include <webrtc/fake/fake_webrtc.h>

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using Action = ConversationDetailView::MemberAction;

namespace {

QJsonObject member(const QString &publicId, const QString &role, QJsonObject extra = {})
{
    extra.insert("public_id", publicId);
    if (!role.isEmpty())
        extra.insert("role", role);
    return extra;
}

// The group g1 with the user (alice) in `myRole` ("" : not listed), bob an ordinary member
// and carol a muted administrator.
QJsonObject groupJson(const QString &myRole)
{
    QJsonArray members;
    if (!myRole.isEmpty())
        members.append(member("alice", myRole, {{"display_name", "Alice"}}));
    members.append(member("bob", "member", {{"display_name", "Bob"}}));
    members.append(member("carol", "admin", {{"muted", true}}));
    return {{"id", "g1"}, {"title", "周末徒步"}, {"notice", "周六早上八点集合"}, {"members", members}};
}

// A session with its own call engine over the fake media platform, and the pane's state.
struct DetailFixture : MessagesFixture {
    webrtc::fake::FakePlatform platform;
    CallEngine engine{&platform};
    ConversationDetailView view;

    DetailFixture()
    {
        social.reset();
        social = std::make_unique<SocialController>(
            *auth, &notify,
            SocialController::Dependencies{&clock, home.path() + "/drafts", temp.path(), &diagnostics, nullptr, &engine});
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
        reload();
        view.setSocial(social.get());
    }
    ~DetailFixture()
    {
        view.setSocial(nullptr);
        routes.clear();
        transport->failOpen();
        settle();
        social.reset(); // before the engine it drives
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void openGroup(const QString &myRole)
    {
        reply("GET /groups/g1", 200, groupJson(myRole));
        open("g1");
    }
    QStringList actionTexts(const QString &publicId) const
    {
        QStringList out;
        for (const QVariant &entry : view.actionsFor(publicId))
            out << entry.toMap().value("text").toString();
        return out;
    }
    QVariantMap row(int i) const { return view.members().at(i).toMap(); }
    void run(QCoro::Task<void> task)
    {
        auto done = observe(std::move(task));
        QVERIFY(done->done && !done->error);
    }
};

} // namespace

class TstConversationDetail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void letters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("latin") << "bob" << "B";
        QTest::newRow("trimmed, accented") << "  émile" << "É";
        QTest::newRow("chinese") << "林小雨" << "林";
        QTest::newRow("outside the basic plane") << "😀 smile" << "😀";
        QTest::newRow("blank") << "   " << "T";
        QTest::newRow("empty") << "" << "T";
    }
    void letters()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(ConversationDetailView::letterOf(name), letter);
    }

    // Without group details: the conversation's title, or 详情, and the call status when set.
    void directChat()
    {
        DetailFixture f;
        QVERIFY(!f.view.hasGroup());
        QCOMPARE(f.view.title(), "详情");
        f.open("c1");
        QCOMPARE(f.view.title(), "title c1");
        QVERIFY(f.view.callStatusText().isEmpty());
        QSignalSpy call(&f.view, &ConversationDetailView::callChanged);
        f.social->call()->setCallStatusText("对方已挂断");
        f.social->call()->flush();
        QCOMPARE(call.size(), 1);
        QCOMPARE(f.view.callStatusText(), "对方已挂断");
    }

    // The group's lines: title, notice, the count (the reply's, or the members'), the
    // members in order with their roles, mutes and letters; entries that are not objects go.
    void groupLines()
    {
        DetailFixture f;
        QJsonObject group = groupJson("owner");
        QJsonArray members = group.value("members").toArray();
        members.append("not a member");
        members.append(member("dave", "guest", {{"display_name", ""}}));
        members.append(member("erin", ""));
        group.insert("members", members);
        f.reply("GET /groups/g1", 200, group);
        f.open("g1");
        QVERIFY(f.view.hasGroup());
        QCOMPARE(f.view.groupTitle(), "周末徒步");
        QCOMPARE(f.view.groupNotice(), "周六早上八点集合");
        QCOMPARE(f.view.memberCountText(), "成员 5");
        QCOMPARE(f.view.members().size(), 5);
        const QStringList subtitles{"alice · 群主", "bob · 成员", "carol · 管理员 · 已禁言", "dave · 成员", "erin · 成员"};
        const QStringList letters{"A", "B", "C", "T", "E"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(f.row(i).value("subtitle").toString(), subtitles.at(i));
            QCOMPARE(f.row(i).value("letter").toString(), letters.at(i));
        }
        QCOMPARE(f.row(1).value("name").toString(), "Bob");

        group.insert("member_count", 42);
        group.remove("title");
        group.remove("notice");
        f.reply("GET /groups/g1", 200, group);
        f.run(f.social->loadGroup());
        QCOMPARE(f.view.memberCountText(), "成员 42");
        QCOMPARE(f.view.groupTitle(), "群资料");
        QCOMPARE(f.view.groupNotice(), "");
    }

    // Who sees which menu: the owner all three entries, an administrator no handing over, an
    // ordinary or unlisted user none; nobody has a menu on their own line.
    void menusByRole_data()
    {
        QTest::addColumn<QString>("myRole");
        QTest::addColumn<QStringList>("onBob");
        QTest::addColumn<QStringList>("onCarol");
        QTest::addColumn<bool>("canManage");
        const QStringList all{"禁言", "移除", "转让群主"};
        const QStringList admin{"禁言", "移除"};
        QTest::newRow("owner") << "owner" << all << all << true;
        QTest::newRow("admin") << "admin" << admin << admin << true;
        QTest::newRow("member") << "member" << QStringList() << QStringList() << false;
        QTest::newRow("unknown role") << "moderator" << QStringList() << QStringList() << false;
        QTest::newRow("not listed") << "" << QStringList() << QStringList() << false;
    }
    void menusByRole()
    {
        QFETCH(QString, myRole);
        QFETCH(QStringList, onBob);
        QFETCH(QStringList, onCarol);
        QFETCH(bool, canManage);
        DetailFixture f;
        f.openGroup(myRole);
        QCOMPARE(f.actionTexts("bob"), onBob);
        QCOMPARE(f.actionTexts("carol"), onCarol);
        QCOMPARE(f.actionTexts("alice"), QStringList());
        QCOMPARE(f.view.canManage(), canManage);
        for (const QVariant &row : f.view.members()) {
            const QVariantMap m = row.toMap();
            QCOMPARE(m.value("manageable").toBool(), canManage && m.value("publicId") != "alice");
        }
        // Not offered, not run.
        f.view.choose("bob", Action::Mute);
        f.view.choose("alice", Action::Kick);
        f.settle();
        QCOMPARE(f.requestsTo("/groups/g1/mute").size(), canManage ? 1 : 0);
        QCOMPARE(f.requestsTo("/groups/g1/kick").size(), 0);
    }

    // 禁言 runs at once; 移除 and 转让群主 only from their confirmation's keyed button. Each reloads
    // the group afterwards.
    void actionsAndConfirmations_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::newRow("mute") << int(Action::Mute) << "mute" << "" << "" << "" << "";
        QTest::newRow("kick") << int(Action::Kick) << "kick" << "移除群成员" << "确认将“bob”移出当前群聊吗？"
                              << "确认移除" << "confirm-kick-bob";
        QTest::newRow("transfer") << int(Action::Transfer) << "transfer" << "转让群主"
                                  << "确认将群主身份转让给“bob”吗？" << "确认转让" << "confirm-transfer-bob";
    }
    void actionsAndConfirmations()
    {
        QFETCH(int, action);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, label);
        QFETCH(QString, key);
        DetailFixture f;
        f.openGroup("owner");
        f.reply("POST /groups/g1/" + path, 200, {});
        QSignalSpy asked(&f.view, &ConversationDetailView::confirmationRequested);
        const int groupLoads = f.sent("GET /groups/g1");

        f.view.choose("bob", Action(action));
        f.settle();
        const bool confirmed = !title.isEmpty();
        QCOMPARE(asked.size(), confirmed ? 1 : 0);
        QCOMPARE(f.requestsTo("/groups/g1/" + path).size(), confirmed ? 0 : 1);
        if (confirmed) {
            QCOMPARE(asked.at(0).at(0).toString(), "bob");
            QCOMPARE(asked.at(0).at(2).toString(), title);
            QCOMPARE(asked.at(0).at(3).toString(), text);
            QCOMPARE(asked.at(0).at(4).toString(), label);
            QCOMPARE(asked.at(0).at(5).toString(), key);
            f.view.confirm("bob", Action(action));
            f.settle();
            QCOMPARE(f.requestsTo("/groups/g1/" + path).size(), 1);
            f.view.confirm("bob", Action(action)); // one confirmation, one run
            f.settle();
            QCOMPARE(f.requestsTo("/groups/g1/" + path).size(), 1);
        }
        QJsonObject expected{{"public_id", "bob"}};
        if (path == "mute")
            expected.insert("minutes", 10);
        QCOMPARE(f.bodiesTo("/groups/g1/" + path).first(), expected);
        QCOMPARE(f.sent("GET /groups/g1"), groupLoads + 1);
    }

    // A failed action tells the user why; the members stay as they were.
    void failedActionsAreReported_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("path");
        QTest::newRow("mute") << int(Action::Mute) << "mute";
        QTest::newRow("kick") << int(Action::Kick) << "kick";
        QTest::newRow("transfer") << int(Action::Transfer) << "transfer";
    }
    void failedActionsAreReported()
    {
        QFETCH(int, action);
        QFETCH(QString, path);
        DetailFixture f;
        f.openGroup("owner");
        f.reply("POST /groups/g1/" + path, 403, apiError("forbidden"));
        const QVariantList before = f.view.members();
        f.run(f.view.runNow("bob", Action(action)));
        QVERIFY(!f.view.errorText().isEmpty());
        QCOMPARE(f.view.errorText(), f.social->errorText());
        QCOMPARE(f.view.members(), before);
    }

    // A confirmation asked in one group is not carried over to the conversation opened while
    // it was on screen: the dialogs close, and a late confirm does nothing.
    void leavingTheConversationDismissesDialogs()
    {
        DetailFixture f;
        f.openGroup("owner");
        f.reply("POST /groups/g1/kick", 200, {});
        QSignalSpy dismissed(&f.view, &ConversationDetailView::dialogsDismissed);
        f.view.choose("bob", Action::Kick);
        f.reply("GET /groups/g1", 200, groupJson("owner"));
        f.open("g1"); // opened again from a notification: a new thread
        QCOMPARE(dismissed.size(), 1);
        f.view.confirm("bob", Action::Kick);
        f.settle();
        QCOMPARE(f.requestsTo("/groups/g1/kick").size(), 0);
    }

    void invite_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("shown"); // empty: no dialog
        QTest::newRow("code") << 200 << QJsonObject{{"code", "48151623"}} << "邀请码：48151623\n有效期 72 小时。";
        QTest::newRow("no code") << 200 << QJsonObject{} << "无法创建邀请";
        QTest::newRow("null code") << 200 << QJsonObject{{"code", QJsonValue()}} << "无法创建邀请";
        QTest::newRow("refused") << 403 << apiError("forbidden") << "";
    }
    void invite()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, shown);
        DetailFixture f;
        f.openGroup("admin");
        f.reply("POST /groups/g1/invite-link", status, reply);
        QSignalSpy dialog(&f.view, &ConversationDetailView::inviteShown);
        f.run(f.view.inviteNow());
        QCOMPARE(dialog.size(), shown.isEmpty() ? 0 : 1);
        if (!shown.isEmpty())
            QCOMPARE(dialog.at(0).at(0).toString(), shown);
        QCOMPARE(f.view.errorText().isEmpty(), !shown.isEmpty());
        QVERIFY(!f.view.inviting());
    }

    // A code that arrives after another conversation was opened is not shown over it.
    void inviteOfALeftConversation()
    {
        DetailFixture f;
        f.openGroup("owner");
        QSignalSpy dialog(&f.view, &ConversationDetailView::inviteShown);
        auto done = observe(f.view.inviteNow());
        QVERIFY(f.view.inviting());
        f.open("c1");
        QCOMPARE(f.transport->openCount(), 1);
        f.transport->answer(0, FakeTransport::json(200, {{"code", "1"}}));
        QVERIFY(done->done);
        QVERIFY(dialog.isEmpty());
    }

    // Without a call the buttons start one; while one is held (minimised) they bring it back
    // instead of hanging it up.
    void callButtons()
    {
        DetailFixture f;
        f.open("c1");
        const QJsonObject created{{"call_id", "call-1"}, {"status", "ringing"}, {"media", "audio"},
                                  {"is_caller", true}, {"conversation_id", "c1"},
                                  {"turn", QJsonObject{{"ice_servers", QJsonArray()}}}};
        f.reply("POST /calls", 200, created);
        f.reply("GET /calls/pending", 200, {{"calls", QJsonArray{created}}});
        f.reply("POST /calls/call-1/signal", 200, {{"ok", true}});
        f.reply("POST /calls/call-1/hangup", 200, {{"ok", true}});
        f.view.call(false);
        QVERIFY(QTest::qWaitFor([&] { return f.sent("POST /calls") == 1 && f.social->call()->held(); }, 5000));
        QCOMPARE(f.bodiesTo("/calls").first().value("media").toString(), "audio");

        f.social->minimizeCall();
        for (bool video : {true, false}) {
            f.view.call(video);
            f.settle();
            QVERIFY(!f.social->call()->callMinimized());
            f.social->minimizeCall();
        }
        QCOMPARE(f.sent("POST /calls"), 1);
        QCOMPARE(f.sent("POST /calls/call-1/hangup"), 0);
        QVERIFY(f.social->call()->held());
        auto ended = observe(f.social->hangupCall());
        QVERIFY(QTest::qWaitFor([&] { return ended->done; }, 5000));
    }
};

QTEST_GUILESS_MAIN(TstConversationDetail)
#include "tst_conversation_detail.moc"
