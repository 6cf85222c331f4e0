// The search page and the detail pane in an offscreen window over a social session: a
// search typed and submitted, a hit pages into the thread beside it and is highlighted, the
// member menu with its confirmation, the invite dialog, and dialogs that close when the
// conversation changes. With TAVRO_SCREENSHOTS set to a folder, both states of the pane (a
// direct chat, a group) are saved there, narrow and wide, light and dark, with the search page.
#include "../screens/page_harness.h"
#include "messages_fixture.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The two pages share one session and take half the width each, so what the search page does to
// the thread is visible beside it. closedWith starts at "-", which no message id here equals, so a
// test can tell that the page has not closed yet.
const QString kSide = QStringLiteral(R"(import QtQuick
import Tavro
Item {
    property SocialController social
    property string closedWith: "-"
    ThreadPage { width: parent.width / 2; height: parent.height; social: parent.social }
    SearchPage {
        x: parent.width / 2; width: parent.width / 2; height: parent.height
        social: parent.social
        onClosed: (messageId) => parent.closedWith = messageId
    }
})");
const QString kPane = QStringLiteral("import QtQuick\nimport Tavro\nDetailPane { showError: true }");
const QString kHub = QStringLiteral("import QtQuick\nimport Tavro\nMessagesHub {}");

// The user, alice, is the owner, so her menus include the handing over. There is no member_count,
// which makes the pane count the list itself. The last member has no display name and a long id,
// and the title is long too, so that the narrow layouts have something to cut or wrap.
QJsonObject groupJson()
{
    QJsonArray members{
        QJsonObject{{"public_id", "alice"}, {"display_name", "Alice"}, {"role", "owner"}},
        QJsonObject{{"public_id", "bob"}, {"display_name", "Bob 王"}, {"role", "admin"}},
        QJsonObject{{"public_id", "carol"}, {"display_name", "林小雨"}, {"role", "member"}, {"muted", true}},
        QJsonObject{{"public_id", "dave_the_long_public_id_2024"}, {"role", "member"}},
    };
    return {{"id", "g1"}, {"title", "周末徒步小分队（城西出发，人多热闹）"}, {"notice", "周六早上八点在地铁站 B 口集合，记得带水。"},
            {"members", members}};
}

// The harness with a session of its own. Each test builds a fresh one, so replies, recorded
// requests and open dialogs do not carry over between tests.
struct Window : PageHarness {
    MessagesFixture f;

    Window(const QString &qml, int width, int height = 640, bool dark = false)
        : PageHarness(dark)
    {
        // Registered before the page is loaded, so the details are ready whenever g1 is opened.
        // Windows that only open c1 leave it unused.
        f.reply("GET /groups/g1", 200, groupJson());
        load(qml, {{"social", QVariant::fromValue(f.social.get())}}, QSize(width, height));
    }
    // The members of this struct are destroyed before its base, so f and its session would go
    // while the page in the base still points at them. Dropping the page first keeps that order
    // right.
    ~Window() { root.reset(); }

    // Whether the item lies wholly inside the window.
    bool inWindow(const QString &key)
    {
        // A message without an item counts as outside, so callers can wait on this while the list
        // is still creating rows.
        QQuickItem *item = find(key);
        if (!item)
            return false;
        // Only the top and bottom edges are compared, with half a pixel allowed for fractional
        // scroll positions: in a window 640 high, a bottom edge at 640.4 passes and one at 641
        // fails.
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return r.top() >= -0.5 && r.bottom() <= window.height() + 0.5;
    }
    // The page reply has to be registered before the call, because done is checked right after it.
    // A failed QVERIFY returns from this helper only, and the calling test runs on.
    void openGroup()
    {
        f.reply(pageKey("g1"), 200, pageJson(1, 2));
        QVERIFY(observe(f.social->openConversation("g1", "周末徒步"))->done);
        settle();
    }
};

// Both ends are included: longPage(61, 90) gives the 30 messages m61 to m90. They share one
// sender, and their bodies are long enough that a page overflows the window and has to scroll.
QJsonObject longPage(qint64 first, qint64 last)
{
    QJsonArray items;
    for (qint64 seq = first; seq <= last; ++seq)
        items.append(messageJson(QStringLiteral("m%1").arg(seq), seq,
                                 {{"sender_id", "peer"},
                                  {"body", QStringLiteral("第 %1 条：一条足够长的消息，让聊天记录撑满窗口。").arg(seq)}}));
    return {{"messages", items}};
}

} // namespace

class TstDetailPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Typed, submitted with Enter, and a hit far back taken into the thread beside it.
    void searchTakesTheThreadToAHit()
    {
        Window w(kSide, 1000, 640);
        w.f.reply(pageKey("c1"), 200, longPage(61, 90));
        QVERIFY(observe(w.f.social->openConversation("c1", "林小雨"))->done);
        // Older pages are asked for by the oldest sequence number already loaded: 61 brings 31 to
        // 60, then 31 brings 1 to 30. The hit m5 is therefore two pages back, and the thread must
        // fetch both to reach it.
        w.f.reply(pageKey("c1", 61), 200, longPage(31, 60));
        w.f.reply(pageKey("c1", 31), 200, longPage(1, 30));
        // The query is 徒步 as percent-encoded UTF-8, three bytes for each character. The key has to
        // match the encoded request exactly.
        w.f.reply("GET /conversations/c1/search?q=%E5%BE%92%E6%AD%A5", 200,
                  {{"messages", QJsonArray{messageJson("m5", 5, {{"body", "周末去徒步吗"}}),
                                           messageJson("m9", 9, {{"type", "voice"}})}}});
        w.settle();
        QQuickItem *field = w.find("chatSearchInput");
        QVERIFY(field);
        // The focus is on the inner input, not on the field around it. The Return key below is
        // sent to the window and reaches the search only because of this.
        QVERIFY(field->property("input").value<QQuickItem *>()->hasActiveFocus());
        field->setProperty("text", "徒步");
        QTest::keyClick(&w.window, Qt::Key_Return);
        QTRY_VERIFY(w.shows("search-hit-m5"));
        // A voice message is listed under a label for its type.
        QCOMPARE(w.find("search-hit-m9")->property("title").toString(), "[语音]");
        QVERIFY(!w.shows("chatSearchEmpty"));

        w.click("search-hit-m5");
        QTRY_COMPARE(w.root->property("closedWith").toString(), "m5");
        // Compared without waiting, so the highlight must already be set when the search page has
        // closed.
        QCOMPARE(w.f.social->thread()->highlightedMessageId(), "m5");
        QTRY_VERIFY(w.inWindow("message-m5"));
        // m6 comes from the same sender and page, so the highlight is what sets the two colours
        // apart.
        QVERIFY(w.find("bubble-m5")->property("color") != w.find("bubble-m6")->property("color"));

        // Scrolled away and opened again: the thread comes back to it.
        QQuickItem *list = w.find("messageList");
        list->setProperty("contentY", list->property("contentY").toReal() + 2000);
        w.settle();
        QTRY_VERIFY(!w.inWindow("message-m5"));
        // Put back to the start value, or the wait below would pass at once on the "m5" left by
        // the first click.
        w.root->setProperty("closedWith", "-");
        w.click("search-hit-m5");
        QTRY_COMPARE(w.root->property("closedWith").toString(), "m5");
        QTRY_VERIFY(w.inWindow("message-m5"));
    }

    // The member menu: 禁言 at once, 移除 only through its keyed confirm; the invite dialog.
    void memberMenuAndInvite()
    {
        Window w(kPane, 420, 720);
        w.openGroup();
        w.f.reply("POST /groups/g1/mute", 200, {});
        w.f.reply("POST /groups/g1/kick", 200, {});
        w.f.reply("POST /groups/g1/invite-link", 200, {{"code", "48151623"}});
        QVERIFY(!w.shows("member-actions-alice"));
        // Counted from the four listed members, as the reply carries no count.
        QCOMPARE(w.textOf("groupMemberCount"), "成员 4");

        w.click("member-actions-carol");
        // This entry is offered to an owner only, so it also shows that the role in the reply
        // reached the menu.
        QVERIFY(w.shows("transfer-carol"));
        w.click("mute-carol");
        QCOMPARE(w.f.requestsTo("/groups/g1/mute").size(), 1);

        w.click("member-actions-bob");
        w.click("kick-bob");
        QVERIFY(w.shows("confirm-kick-bob"));
        // Checked between the menu entry and the confirmation, to prove that the entry alone sends
        // nothing.
        QCOMPARE(w.f.requestsTo("/groups/g1/kick").size(), 0);
        w.click("confirm-kick-bob");
        QCOMPARE(w.f.requestsTo("/groups/g1/kick").size(), 1);

        w.click("groupInviteButton");
        QTRY_VERIFY(w.shows("inviteText"));
        QCOMPARE(w.textOf("inviteText"), "邀请码：48151623\n有效期 72 小时。");
        QVERIFY(w.find("inviteText")->property("selectByMouse").toBool());
        w.click("inviteClose");
        QTRY_VERIFY(!w.shows("inviteText"));
    }

    // A failed action shows why in the pane; a conversation opened while a confirmation is up
    // closes it.
    void failureLineAndDismissedDialogs()
    {
        Window w(kPane, 420, 720);
        w.openGroup();
        w.f.reply("POST /groups/g1/mute", 403, apiError("forbidden"));
        w.click("member-actions-bob");
        w.click("mute-bob");
        QTRY_VERIFY(w.shows("detailError"));
        QCOMPARE(w.textOf("detailError"), w.f.social->errorText());

        w.click("member-actions-bob");
        w.click("transfer-bob");
        QVERIFY(w.shows("confirm-transfer-bob"));
        w.f.open("c1");
        w.settle();
        QTRY_VERIFY(!w.shows("confirm-transfer-bob"));
        // A direct chat has no group details, so the title falls back to the conversation's own.
        QCOMPARE(w.textOf("detailTitle"), "title c1");
        QVERIFY(w.shows("detailAudioCall") && w.shows("detailVideoCall"));
    }

    void screenshots()
    {
        // The variable is only tested for being set here; the harness is given bare picture names.
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("TAVRO_SCREENSHOTS is not set");
        // Each state has its own block, so one window and its session are gone before the next is
        // built. The theme in the name keeps the two rounds apart, as in detail-group-narrow-dark.
        for (bool dark : {false, true}) {
            const QString theme = dark ? "dark" : "light";
            {
                // Narrow: the 群资料 page's content on a small window.
                Window w(kPane, 380, 720, dark);
                w.openGroup();
                w.screenshot("detail-group-narrow-" + theme);
                w.click("member-actions-bob");
                w.click("kick-bob");
                w.screenshot("detail-confirm-narrow-" + theme);
            }
            {
                Window w(kPane, 380, 400, dark);
                w.f.open("c1");
                w.f.social->call()->setCallStatusText("对方未接听，通话已结束");
                // Flushed so that the status line is up to date before the picture is taken.
                w.f.social->call()->flush();
                w.screenshot("detail-direct-narrow-" + theme);
            }
            for (bool group : {false, true}) {
                // Wide: the hub's right-hand pane.
                Window w(kHub, 1280, 720, dark);
                // Called by name through the meta object, so the test needs no C++ type for the
                // layout.
                w.root->property("layout").value<QObject *>()->metaObject()->invokeMethod(
                    w.root->property("layout").value<QObject *>(), "toggleDetail");
                if (group)
                    w.openGroup();
                else
                    w.f.open("c1");
                w.settle();
                w.screenshot(QStringLiteral("detail-%1-wide-%2").arg(group ? "group" : "direct", theme));
            }
            {
                // The thread header with its search and group buttons on a narrow window.
                Window w(kHub, 420, 560, dark);
                w.openGroup();
                QVERIFY(w.shows("chatSearchButton") && w.shows("groupInfoButton"));
                w.screenshot("thread-header-narrow-" + theme);
            }
            {
                Window w(kSide, 900, 560, dark);
                w.f.reply(pageKey("c1"), 200, longPage(1, 12));
                QVERIFY(observe(w.f.social->openConversation("c1", "林小雨"))->done);
                w.f.reply("GET /conversations/c1/search?q=hi", 200,
                          {{"messages", QJsonArray{messageJson("m1", 1, {{"body", "  hi，周末一起去爬山吗？顺便拍点照片，回来做个相册。要是下雨就改成去博物馆，然后一起吃火锅。"}}),
                                                   messageJson("m2", 2, {{"type", "image"}}),
                                                   messageJson("m3", 3, {{"type", "voice"}})}}});
                // Taken before any text is set, to show the page without results.
                w.screenshot("search-empty-" + theme);
                w.find("chatSearchInput")->setProperty("text", "hi");
                // Submitted with the button here, while the search test above uses the Return key.
                w.click("chatSearchSubmit");
                w.screenshot("search-hits-" + theme);
            }
        }
    }
};

// The pages need a GUI application, which the guiless variant would not create.
QTEST_MAIN(TstDetailPages)
#include "tst_detail_pages.moc"
