// The messages hub's pane arithmetic and the chat list's decisions, without a view.
#include "../social/messages_fixture.h"
#include "screens/messages_hub.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using Body = ChatListView::Body;
using Action = ChatListView::MenuAction;

namespace {

// Reduces a conversation's menu to pairs of action and enabled state, in menu order, so one
// comparison covers which entries exist, their order and which can be chosen. The texts are left
// out and checked separately.
QList<std::pair<Action, bool>> entriesOf(const ChatListView &view, const QString &id)
{
    QList<std::pair<Action, bool>> out;
    for (const QVariant &v : view.menuEntries(id)) {
        const QVariantMap m = v.toMap();
        out.append({m["action"].value<Action>(), m["enabled"].toBool()});
    }
    return out;
}

} // namespace

class TstChatList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of each limit: panes from 760, the list header from 900, the
    // wider list from 1000 and the detail pane from 1180.
    void paneLayoutFollowsTheWindow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("panes");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<bool>("detail"); // with the details wanted
        QTest::newRow("420") << 420 << false << false << 260 << false;
        QTest::newRow("759") << 759 << false << false << 260 << false;
        QTest::newRow("760") << 760 << true << false << 260 << false;
        QTest::newRow("899") << 899 << true << false << 260 << false;
        QTest::newRow("900") << 900 << true << true << 260 << false;
        QTest::newRow("999") << 999 << true << true << 260 << false;
        QTest::newRow("1000") << 1000 << true << true << 292 << false;
        QTest::newRow("1179") << 1179 << true << true << 292 << false;
        QTest::newRow("1180") << 1180 << true << true << 292 << true;
    }
    // The `detail` column is used twice: first for whether the toggle is offered, then for whether
    // the pane shows once toggled. At 1179 toggling shows nothing; at 1180 it opens the pane.
    void paneLayoutFollowsTheWindow()
    {
        QFETCH(int, width);
        MessagesHubLayout layout;
        layout.setWindowWidth(width);
        QTEST(layout.panes(), "panes");
        QTEST(layout.listHeader(), "header");
        // The cast is needed because QTEST compares with a column of exactly the same type, here
        // int.
        QTEST(int(layout.listPaneWidth()), "listWidth");
        QVERIFY(!layout.showDetail());
        QTEST(layout.detailToggle(), "detail");
        layout.toggleDetail();
        QTEST(layout.showDetail(), "detail");
        QCOMPARE(layout.detailWidth(), 280);
    }

    // `listWidth` is the stored width and `listPaneWidth` the one shown, which stays at 260 below
    // 1000 px whatever is stored.
    void dividersClampTheirPanes()
    {
        MessagesHubLayout layout;
        layout.setWindowWidth(999);
        layout.resizeList(100); // stored below 1000 px, shown from 1000 px
        QCOMPARE(layout.listPaneWidth(), 260);
        layout.setWindowWidth(1000);
        // The default of 292 plus 100 would be 392, so the upper limit of 340 applies.
        QCOMPARE(layout.listPaneWidth(), 340);
        layout.resizeList(-16);
        // 340 - 16 = 324: the drag starts from the limited width, not from the 392 asked for. The
        // next one would go far below zero and stops at 240.
        QCOMPARE(layout.listWidth(), 324);
        layout.resizeList(-500);
        QCOMPARE(layout.listWidth(), 240);

        // The sign is reversed here: 280 - 16 = 264, then 264 - 100 = 164 is raised to 220, and
        // 220 + 500 = 720 is cut to 300.
        layout.resizeDetail(16); // to the right narrows the detail pane
        QCOMPARE(layout.detailWidth(), 264);
        layout.resizeDetail(100);
        QCOMPARE(layout.detailWidth(), 220);
        layout.resizeDetail(-500);
        QCOMPARE(layout.detailWidth(), 300);
    }

    // The key stays the same when the open conversation is set again and changes for another one.
    void eachNewConversationGetsANewThreadView()
    {
        MessagesHubLayout layout;
        QSignalSpy spy(&layout, &MessagesHubLayout::threadChanged);
        layout.setOpenConversationId("c1");
        const int first = layout.threadKey();
        layout.setOpenConversationId("c1");
        QCOMPARE(layout.threadKey(), first);
        layout.setOpenConversationId("c2");
        QVERIFY(layout.threadKey() != first);
        layout.setOpenConversationId(QString());
        // c1, c2 and closing make three signals. Setting c1 a second time must add none, while
        // closing counts as a change.
        QCOMPARE(spy.count(), 3);
    }

    // Labels go by calendar day: a time for today, a weekday for the days just before, and
    // month/day from seven days back, without the year even for last December.
    void timeLabels_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("label");
        const QDateTime midnight(QDate(2024, 3, 15), QTime(0, 1)); // a Friday
        QTest::newRow("none") << QDateTime() << midnight << "";
        // `now` is 18:01 on the same day, and the hour keeps its leading zero.
        QTest::newRow("today") << QDateTime(QDate(2024, 3, 15), QTime(9, 5)) << midnight.addSecs(18 * 3600) << "09:05";
        // Only two minutes before `now`, but on the other side of midnight, so it gets the weekday
        // (Thursday) and not a time.
        QTest::newRow("yesterday 23:59") << QDateTime(QDate(2024, 3, 14), QTime(23, 59)) << midnight << "四";
        QTest::newRow("a Sunday") << QDateTime(QDate(2024, 3, 10), QTime(12, 0)) << midnight << "日";
        // Exactly seven days back is Friday again. A weekday would read like today's, so the date
        // takes over here.
        QTest::newRow("7 whole days") << midnight.addDays(-7) << midnight << "3/8";
        QTest::newRow("8 days, 7 March") << QDateTime(QDate(2024, 3, 7), QTime(8, 0)) << midnight << "3/7";
        QTest::newRow("last year") << QDateTime(QDate(2023, 12, 25), QTime(8, 0)) << midnight << "12/25";
    }
    void timeLabels()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, now);
        // An invalid time in a row stands for a conversation without one and is passed as nullopt,
        // which gives an empty label.
        QTEST(ChatListView::conversationTime(time.isValid() ? std::optional(time) : std::nullopt, now), "label");
    }

    // Zero gives no text at all, 99 is the last exact number, and from 100 on the badge stays at
    // "99+".
    void unreadBadge()
    {
        const QList<std::pair<qint64, QString>> cases{{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {150, "99+"}};
        for (const auto &[count, text] : cases)
            QCOMPARE(ChatListView::badgeText(count), text);
    }

    // The filter is searched for, ignoring case, in the title, one space and the public id joined
    // together. For "ab" and "cd" that is "ab cd", so " cd" and "b c" match, but " ab" does not,
    // as nothing precedes the title and the filter is not trimmed.
    void filterMatchesTitleSpacePublicId_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("publicId");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("match");
        QTest::newRow("empty") << "ab" << "cd" << "" << true;
        QTest::newRow("case") << "xAby" << "" << "ab" << true;
        QTest::newRow("space id") << "ab" << "cd" << " cd" << true;
        QTest::newRow("space title") << "ab" << "cd" << " ab" << false;
        QTest::newRow("across") << "ab" << "cd" << "b c" << true;
        QTest::newRow("id case") << "ab" << "User42" << "user4" << true;
        QTest::newRow("none") << "ab" << "cd" << "zz" << false;
    }
    void filterMatchesTitleSpacePublicId()
    {
        QFETCH(QString, title);
        QFETCH(QString, publicId);
        QFETCH(QString, filter);
        QTEST(ChatListFilter::matches(title, publicId, filter), "match");
    }

    // Takes one view through its states in order. Failed needs a failed load with nothing held,
    // Empty a successful load with no conversations, and NoMatch a filter that leaves no rows.
    void bodyFollowsTheListsAndTheFilter()
    {
        SocialFixture f;
        ChatListView view;
        view.setSocial(f.social.get());
        QCOMPARE(view.body(), Body::Loading);

        f.reply("GET /conversations", 500, apiError("down"));
        f.reload();
        QCOMPARE(view.body(), Body::Failed);

        f.replyConversations({conversationJson("c1"), conversationJson("c2")});
        view.retry();
        QTRY_COMPARE(view.body(), Body::Rows);
        QCOMPARE(view.rows(), f.social->lists()->chatList()); // unfiltered: the session's own model

        // With a filter set, `rows` offers only the matches: one of the two conversations here.
        view.setFilter("title c2");
        QCOMPARE(view.rows()->rowCount(), 1);
        view.setFilter("nobody");
        QCOMPARE(view.body(), Body::NoMatch);
        view.setFilter("");
        QCOMPARE(view.body(), Body::Rows);

        // A failed reload keeps the conversations held.
        f.reply("GET /conversations", 500, apiError("down"));
        f.reload();
        QCOMPARE(view.body(), Body::Rows);

        f.replyConversations({});
        f.reload();
        QCOMPARE(view.body(), Body::Empty);
    }

    void announcementEntry()
    {
        SocialFixture f;
        ChatListView view;
        view.setSocial(f.social.get());
        QVERIFY(!view.showAnnouncement());
        f.reply("GET /auth/announcements", 200,
                {{"announcements", QJsonArray{QJsonObject{{"id", "a1"}}, QJsonObject{{"title", "second"}}}}});
        f.reload();
        QVERIFY(view.showAnnouncement());
        // Only the first announcement counts: without a title it gets the general heading and does
        // not borrow "second" from the next one.
        QCOMPARE(view.announcementTitle(), "系统公告"); // the first one has no title
        // Any filter text hides the entry, since it is not part of the search.
        view.setFilter("x");
        QVERIFY(!view.showAnnouncement());
    }

    // Three kinds of row: c1 with preferences, already pinned and muted; c3 without them; and the
    // group g1. c3 keeps Pin and Mute visible but disabled, with a disabled notice on top, and the
    // group has neither Remark nor Delete.
    void menuEntriesByKind()
    {
        MessagesFixture f;
        f.replyConversations({withPreferences(conversationJson("c1"), true, true), conversationJson("c3"),
                              withPreferences(QJsonObject{{"id", "g1"}, {"kind", "group"}, {"title", "Group"}})});
        f.reload();
        ChatListView view;
        view.setSocial(f.social.get());
        using E = QList<std::pair<Action, bool>>;
        QCOMPARE(entriesOf(view, "c1"), E({{Action::Pin, true}, {Action::Mute, true}, {Action::Remark, true},
                                           {Action::Delete, true}}));
        // c1 is already pinned and muted, so both texts offer the reverse.
        QCOMPARE(view.menuEntries("c1").at(0).toMap()["text"], "取消置顶");
        QCOMPARE(view.menuEntries("c1").at(1).toMap()["text"], "关闭免打扰");
        QCOMPARE(entriesOf(view, "c3"), E({{Action::Notice, false}, {Action::Pin, false}, {Action::Mute, false},
                                           {Action::Remark, true}, {Action::Delete, true}}));
        QCOMPARE(entriesOf(view, "g1"), E({{Action::Pin, true}, {Action::Mute, true}}));

        // Held so that the update is still running when the menu is read again; Pin has to be
        // disabled until it ends.
        f.hold("PATCH /conversations/c1/preferences");
        view.choose("c1", Action::Pin);
        QCOMPARE(entriesOf(view, "c1").at(0), std::pair(Action::Pin, false)); // an update is running
    }

    // Each action sends just its own key. A remark is trimmed, so "  Bo  " goes out as "Bo", and
    // one of spaces alone is sent as an empty string, which drops the remark.
    void chosenEntriesSendTheirChange_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("pin") << int(Action::Pin) << "" << QJsonObject{{"is_pinned", true}};
        QTest::newRow("mute") << int(Action::Mute) << "" << QJsonObject{{"notifications_muted", true}};
        QTest::newRow("remark") << int(Action::Remark) << "  Bo  " << QJsonObject{{"contact_remark", "Bo"}};
        QTest::newRow("drop remark") << int(Action::Remark) << "   " << QJsonObject{{"contact_remark", ""}};
        QTest::newRow("delete") << int(Action::Delete) << "" << QJsonObject{{"delete_chat", true}};
    }
    void chosenEntriesSendTheirChange()
    {
        QFETCH(int, action);
        QFETCH(QString, remark);
        QFETCH(QJsonObject, body);
        MessagesFixture f;
        f.hold("PATCH /conversations/c1/preferences");
        ChatListView view;
        view.setSocial(f.social.get());
        view.choose("c1", Action(action), remark);
        // Comparing the whole list also proves that exactly one request was sent.
        QCOMPARE(f.bodiesTo("/conversations/c1/preferences"), QList<QJsonObject>{body});
    }

    // A change can fail in two places: the server refuses it, or the controller turns it down
    // itself when the server offers no preferences. Both must reach the view through the same
    // signal, with a sentence to show.
    void refusedChangeShowsTheReason()
    {
        MessagesFixture f;
        ChatListView view;
        view.setSocial(f.social.get());
        QSignalSpy failed(&view, &ChatListView::preferenceFailed);
        f.reply("PATCH /conversations/c1/preferences", 403, apiError("forbidden"));
        view.choose("c1", Action::Mute);
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), f.social->errorText()); // the server's refusal
        QVERIFY(!f.social->errorText().isEmpty());
        view.choose("g1", Action::Pin); // no preferences on the server: the controller's sentence
        QTRY_COMPARE(failed.count(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), "当前服务尚未启用会话偏好");
        view.choose("c1", Action::Notice); // inert
        // Still only the mute from the start: choosing the notice sent nothing.
        QCOMPARE(f.bodiesTo("/conversations/c1/preferences").size(), 1);
    }

    // A draft is shown trimmed, and one of spaces alone counts as none. The conversation that is
    // open shows no mark, although its draft was saved.
    void draftMarkSkipsTheOpenConversation()
    {
        MessagesFixture f;
        ChatListView view;
        view.setSocial(f.social.get());
        f.social->saveDraft("c1", "  later  ");
        f.social->saveDraft("c2", "   ");
        QCOMPARE(view.draftFor("c1"), "later");
        QCOMPARE(view.draftFor("c2"), "");
        // Created after the drafts are saved, so it counts only what opening c1 causes. That
        // signal tells the rows to ask for their draft text again.
        QSignalSpy revisions(&view, &ChatListView::draftRevisionChanged);
        f.open("c1");
        QCOMPARE(view.draftFor("c1"), "");
        QTRY_VERIFY(revisions.count() > 0);
    }

    void rowTapOpensByKind()
    {
        MessagesFixture f;
        ChatListView view;
        view.setSocial(f.social.get());
        // Opening a conversation loads its messages, so the page has to be ready before the tap.
        f.reply(pageKey("g1"), 200, pageJson(1, 0));
        view.open("g1");
        QTRY_COMPARE(f.social->thread()->openConversationId(), "g1");
        QCOMPARE(f.social->thread()->openTitle(), "Group");
        view.closeConversation();
        // A null id, not merely an empty one, stands for no open conversation.
        QVERIFY(f.social->thread()->openConversationId().isNull());
    }
};

QTEST_MAIN(TstChatList)
#include "tst_chat_list.moc"
