// The messages hub in an offscreen window over a social session: panes by width, the
// dividers, the conversation menu and its confirmations, and a reload under a scrolled list.
// With TAVRO_SCREENSHOTS set to a folder, the hub is also saved there at three widths in the
// light and the dark theme.
#include "../social/messages_fixture.h"
#include "page_harness.h"
#include "screens/messages_hub.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The window of PageHarness together with the social session that the page shows. The base is
// constructed before f and destroyed after it, and both the constructor and the destructor have to
// allow for that order.
struct Hub : PageHarness {
    MessagesFixture f;

    explicit Hub(int width, int height = 640, bool dark = false)
        : PageHarness(dark)
    {
        // Loading has to wait for the constructor body, since f does not exist yet while the base
        // is being built. The page gets a plain pointer to the controller, which f goes on owning.
        load("import QtQuick\nimport Tavro\nMessagesHub { anchors.fill: parent }",
             {{"social", QVariant::fromValue(f.social.get())}}, QSize(width, height));
    }
    // f is destroyed before the base class, so the page has to go first. Otherwise its bindings
    // would outlive the controller they read from.
    ~Hub() { root.reset(); }

    void resize(int width)
    {
        window.resize(width, window.height());
        settle();
    }
    // A missing item gives -1, so a width comparison fails with a readable value instead of
    // crashing on a null pointer.
    int widthOf(const QString &key)
    {
        QQuickItem *item = find(key);
        return item ? int(item->width()) : -1;
    }
    // The result is in scene coordinates, which is what the QTest mouse functions expect for a
    // window.
    QPoint centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    void openConversation(const QString &id)
    {
        // The click starts loading the thread's page, so its reply must be registered first.
        f.reply(pageKey(id), 200, pageJson(1, 0));
        click("conv-" + id);
        QTRY_COMPARE(f.social->thread()->openConversationId(), id);
        settle();
    }
    MessagesHubLayout *layout() { return root->property("layout").value<MessagesHubLayout *>(); }
};

// Name of the row at the top edge of the visible part, or an empty string if no row lies there.
// itemAt() wants content coordinates, hence contentY is added; the extra 10 px step past the row's
// border. The call goes by name because the list view's C++ class is not public.
QString topRow(QQuickItem *list)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(qreal, 10),
                              Q_ARG(qreal, list->property("contentY").toReal() + 10));
    return item ? item->objectName() : QString();
}

} // namespace

class TstMessagesHub : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panesByWidth()
    {
        // 1180 is the smallest width at which the detail pane is offered, and the steps below go
        // down through the other limits one by one.
        Hub hub(1180);
        QCOMPARE(hub.widthOf("chatListPage"), 292);
        QVERIFY(hub.shows("listDivider"));
        QVERIFY(hub.shows("noConversation"));
        QVERIFY(hub.shows("newGroupButton"));
        hub.openConversation("c1");
        QVERIFY(!hub.shows("noConversation"));
        // Room alone does not open the detail pane; it waits for its button.
        QVERIFY(!hub.shows("detailPane"));
        hub.click("toggleDetailPane");
        QCOMPARE(hub.widthOf("detailPane"), 280);
        QVERIFY(hub.shows("detailDivider"));
        // What the other parts leave over: 1180 less the list's 292, two dividers of 9 each and
        // the detail pane's 280 gives 590.
        QCOMPARE(hub.widthOf("threadPane"), 1180 - 292 - 9 - 9 - 280);

        // One pixel less takes away both the pane, although it was switched on, and the button for
        // it.
        hub.resize(1179);
        QVERIFY(!hub.shows("detailPane"));
        QVERIFY(!hub.shows("toggleDetailPane"));
        hub.resize(999);
        // Below 1000 the list starts from a smaller width, 260 in place of 292.
        QCOMPARE(hub.widthOf("chatListPage"), 260);
        hub.resize(899);
        QVERIFY(!hub.shows("newGroupButton"));

        // Narrow: the open conversation alone, and back to the list.
        hub.resize(700);
        QVERIFY(!hub.shows("chatListPage"));
        QVERIFY(!hub.shows("listDivider"));
        QCOMPARE(hub.widthOf("threadPane"), 700);
        hub.click("backChatList");
        // Closing leaves a null id and not merely an empty one.
        QVERIFY(hub.f.social->thread()->openConversationId().isNull());
        QCOMPARE(hub.widthOf("chatListPage"), 700);
    }

    void dividersDragAndTakeArrowKeys()
    {
        Hub hub(1180);
        QQuickItem *divider = hub.find("listDivider");
        // Fixed before the press, because the divider itself moves during the drag and its centre
        // with it.
        const QPoint from = hub.centre(divider);
        QTest::mousePress(&hub.window, Qt::LeftButton, {}, from);
        // Four moves of 25 px instead of one jump, so that the pointer passes the drag threshold
        // and the divider sees a continuing movement.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&hub.window, from + QPoint(25 * step, 0));
        QTest::mouseRelease(&hub.window, Qt::LeftButton, {}, from + QPoint(100, 0));
        hub.settle();
        QCOMPARE(hub.widthOf("chatListPage"), 340); // 292 + 100, clamped

        divider->forceActiveFocus();
        QTest::keyClick(&hub.window, Qt::Key_Left);
        hub.settle();
        // One key press moves the divider by 16 px, from 340 to 324.
        QCOMPARE(hub.widthOf("chatListPage"), 324);
        QTest::keyClick(&hub.window, Qt::Key_Up); // not ours
        // keyClick can't produce an auto-repeat, so the event is built by hand with the last
        // argument set to true.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&hub.window, &repeat); // key repeats pass on
        hub.settle();
        QCOMPARE(hub.layout()->listWidth(), 324);

        hub.openConversation("c1");
        hub.click("toggleDetailPane");
        hub.find("detailDivider")->forceActiveFocus();
        QTest::keyClick(&hub.window, Qt::Key_Right);
        hub.settle();
        // The pane lies to the right of its divider, so Right makes it narrower: 280 less 16 is
        // 264.
        QCOMPARE(hub.widthOf("detailPane"), 264);
    }

    void bodyStatesAndRetry()
    {
        Hub hub(900);
        // Of two replies registered for the same request, the later one counts: here the empty
        // list, and in the second half the 500.
        hub.f.reply("GET /conversations", 500, apiError("down"));
        hub.f.replyConversations({});
        hub.f.reload();
        hub.settle();
        QVERIFY(hub.shows("conversationsEmpty"));

        MessagesFixture &f = hub.f;
        f.replyConversations({});
        f.reply("GET /conversations", 500, apiError("down"));
        f.reload(); // nothing held: the empty list stays
        hub.settle();
        // There are no rows to keep on screen, so the failure takes over the body and brings its
        // retry button.
        QVERIFY(hub.shows("conversationsFailed"));
        f.replyConversations({conversationJson("c9")});
        hub.click("conversationsFailedRetry");
        QTRY_VERIFY(hub.find("conv-c9"));
    }

    void deleteNeedsAnExplicitConfirm_data()
    {
        QTest::addColumn<QString>("dismiss");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("outside") << "outside";
        QTest::newRow("confirm") << "confirm";
    }
    void deleteNeedsAnExplicitConfirm()
    {
        QFETCH(QString, dismiss);
        Hub hub(900);
        // The request is held because only its body matters here; no answer is needed to see what
        // was sent.
        hub.f.hold("PATCH /conversations/c1/preferences");
        hub.click("conv-c1", Qt::RightButton);
        QVERIFY(hub.shows("menu-remark"));
        hub.click("menu-delete");
        // Choosing the entry closes the menu and sends nothing yet. The request depends on the
        // dialog that follows.
        QVERIFY(!hub.shows("menu-remark"));
        QTRY_VERIFY(hub.shows("confirmDeleteChat"));
        // Three ways out that must all leave the chat alone, and one that deletes it. The point
        // (5, 5) is in the window's corner, outside the dialog.
        if (dismiss == "cancel")
            hub.click("cancelDeleteChat");
        else if (dismiss == "escape")
            QTest::keyClick(&hub.window, Qt::Key_Escape);
        else if (dismiss == "outside")
            QTest::mouseClick(&hub.window, Qt::LeftButton, {}, QPoint(5, 5));
        else
            hub.click("confirmDeleteChat");
        hub.settle();
        QTRY_VERIFY(!hub.shows("confirmDeleteChat"));
        const auto sent = hub.f.bodiesTo("/conversations/c1/preferences");
        // Comparing the whole list also shows that the confirmation sent exactly one request with
        // no other preference in it.
        if (dismiss == "confirm")
            QCOMPARE(sent, QList<QJsonObject>({{{"delete_chat", true}}}));
        else
            QVERIFY(sent.isEmpty());
    }

    void groupMenuAndRemarkDialog()
    {
        Hub hub(900);
        hub.click("conv-g1", Qt::RightButton);
        QVERIFY(hub.shows("menu-pin"));
        // A group offers neither a remark nor deletion, both of which the menu of a direct chat
        // has.
        QVERIFY(!hub.shows("menu-remark"));
        QVERIFY(!hub.shows("menu-delete"));
        QTest::keyClick(&hub.window, Qt::Key_Escape);
        hub.settle();
        QVERIFY(!hub.shows("menu-pin"));

        hub.f.hold("PATCH /conversations/c2/preferences");
        hub.click("conv-c2", Qt::RightButton);
        hub.click("menu-remark");
        QTRY_VERIFY(hub.shows("remarkSave"));
        // Cancel gets a text that would be worth saving, so the empty list of requests below shows
        // that it was dropped and not just unchanged.
        hub.find("remarkField")->setProperty("text", "  Bo ");
        hub.click("remarkCancel");
        QVERIFY(hub.f.bodiesTo("/conversations/c2/preferences").isEmpty());
        hub.click("conv-c2", Qt::RightButton);
        hub.click("menu-remark");
        QTRY_VERIFY(hub.shows("remarkSave"));
        hub.find("remarkField")->setProperty("text", "  Bo ");
        hub.click("remarkSave");
        // The spaces around the text are trimmed before sending, so "  Bo " arrives as "Bo". The
        // single entry also confirms that the cancelled attempt left nothing behind.
        QCOMPARE(hub.f.bodiesTo("/conversations/c2/preferences"), QList<QJsonObject>({{{"contact_remark", "Bo"}}}));
    }

    void longPressSheetWithoutPreferences()
    {
        Hub hub(420);
        QQuickItem *row = hub.find("conv-g1"); // a group the server keeps no preferences for
        // The menu is requested directly, with the last argument asking for the long-press form.
        // The arguments are wrapped as QVariant because that is how a QML function with untyped
        // parameters takes them.
        QVERIFY(QMetaObject::invokeMethod(row, "requestMenu", Q_ARG(QVariant, 10), Q_ARG(QVariant, 10),
                                          Q_ARG(QVariant, true)));
        hub.settle();
        QVERIFY(hub.shows("menu-notice"));
        QCOMPARE(hub.widthOf("menu-notice"), 420 - 12); // the sheet spans the window
        QVERIFY(!hub.find("menu-pin")->isEnabled());
        QVERIFY(!hub.find("menu-mute")->isEnabled());
        hub.click("menu-pin");
        // A click on a disabled entry neither closes the sheet nor sends anything.
        QVERIFY(hub.shows("menu-notice"));
        QCOMPARE(hub.f.sent("PATCH /conversations/g1/preferences"), 0);
    }

    void rowMarksAndBadges()
    {
        Hub hub(900);
        QJsonObject hot = withPreferences(conversationJson("c1", "2023-11-14T20:00:00Z"), true, true);
        // 150 and 99 lie on either side of the cap: 99 is still written out, and anything above
        // becomes "99+".
        hot.insert("unread", 150);
        QJsonObject calm = conversationJson("c2");
        calm.insert("unread", 99);
        hub.f.replyConversations({hot, calm});
        hub.f.reload();
        hub.settle();
        QCOMPARE(hub.find("unreadText-c1")->property("text").toString(), "99+");
        QCOMPARE(hub.find("unreadText-c2")->property("text").toString(), "99");
        QVERIFY(hub.shows("pinned-c1"));
        QVERIFY(hub.shows("muted-c1"));
        QVERIFY(!hub.shows("pinned-c2"));
        hub.f.social->saveDraft("c2", " 稍后回复 "); // the thread's composer reads and keeps it
        hub.openConversation("c2");
        hub.f.reload();
        hub.settle();
        QVERIFY(!hub.shows("draft-c2")); // the open conversation shows no draft
        // Moving to c1 makes c2 a closed conversation again, and its draft mark appears without
        // another reload.
        hub.openConversation("c1");
        QTRY_VERIFY(hub.shows("draft-c2"));
    }

    void keyboardOpensTheCurrentRow()
    {
        Hub hub(900);
        // The id is read from the model, as the list decides the order itself. Down moves from the
        // first row to this one.
        const QString second = hub.f.social->lists()->conversations().at(1).id();
        hub.f.reply(pageKey(second), 200, pageJson(1, 0));
        hub.find("conversationList")->forceActiveFocus();
        QTest::keyClick(&hub.window, Qt::Key_Down);
        QTest::keyClick(&hub.window, Qt::Key_Return);
        QTRY_COMPARE(hub.f.social->thread()->openConversationId(), second);
    }

    void reloadWhileScrolledKeepsThePlace()
    {
        Hub hub(900);
        QJsonArray entries;
        // Each entry is one minute older than the one before, so the sorted list keeps the order
        // of the loop and c000 is on top. The number is padded to three digits.
        for (int i = 0; i < 300; ++i)
            entries.append(conversationJson(QStringLiteral("c%1").arg(i, 3, 10, QLatin1Char('0')),
                                            Instant::fromMicros(1'700'000'000'000'000 - qint64(i) * 60'000'000).toIso8601()));
        hub.f.replyConversations(entries);
        hub.f.reload();
        hub.settle();
        auto *list = hub.find("conversationList");
        QVERIFY(list);
        // Rows are 72 px high, so 150 of them put c150 at the top edge.
        list->setProperty("contentY", 72 * 150);
        hub.settle();
        const QString top = topRow(list);
        QCOMPARE(top, "conv-c150");
        // Created after the first load, so it counts only what the second one does. A model reset
        // would rebuild the rows and lose the place.
        QSignalSpy resets(hub.f.social->lists()->chatList(), &QAbstractItemModel::modelReset);
        // One conversation below the fold gets a new message and moves to the top.
        QJsonObject moved = entries.at(250).toObject();
        // Later than all the other times, so row 250 has to move to the very top, above the part
        // in view.
        moved.insert("last_at", "2030-01-01T00:00:00Z");
        entries.replace(250, moved);
        hub.f.replyConversations(entries);
        hub.f.reload();
        hub.settle();
        QCOMPARE(resets.count(), 0);
        // With one row more above, the list has to scroll 72 px further by itself to keep c150 at
        // the top.
        QCOMPARE(topRow(list), top); // one row more above, the same rows in view
    }

    void screenshots()
    {
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("TAVRO_SCREENSHOTS is not set");
        // Two themes by three widths make six hubs, each with a fresh session, so an open menu or
        // pane never shows up in the next picture.
        for (bool dark : {false, true}) {
            for (int width : {420, 900, 1280}) {
                Hub hub(width, 720, dark);
                QJsonObject first = withPreferences(conversationJson("c1", "2023-11-14T20:00:00Z"), true, false);
                first.insert("unread", 3);
                first.insert("title", "林小雨");
                QJsonObject second = withPreferences(conversationJson("c2", "2023-11-10T08:00:00Z"), false, true);
                second.insert("unread", 120);
                second.insert("title", "产品讨论组（很长很长的名字会被省略号截断）");
                hub.f.replyConversations({first, second, QJsonObject{{"id", "g1"}, {"kind", "group"}, {"title", "周末徒步"}}});
                hub.f.reply("GET /auth/announcements", 200, {{"announcements", QJsonArray{QJsonObject{{"title", "系统维护通知"}}}}});
                hub.f.social->saveDraft("g1", "明天几点集合？");
                hub.f.reload();
                hub.settle();
                // Only 1280 passes this limit, and it is the one picture set with a conversation
                // and the detail pane open.
                if (width >= 1180) {
                    hub.openConversation("c1");
                    hub.click("toggleDetailPane");
                }
                const QString name = QStringLiteral("%1/hub-%2-%3.png").arg(folder).arg(width).arg(dark ? "dark" : "light");
                // save() returns false when the folder does not exist, so a wrong path fails the
                // test instead of passing without pictures.
                QVERIFY(hub.window.grabWindow().save(name));
                // The menu and the confirmation are taken at one width. replace() changes its
                // string in place, so each name is made from a copy.
                if (width == 900) {
                    hub.click("conv-c2", Qt::RightButton);
                    QVERIFY(hub.window.grabWindow().save(QString(name).replace(".png", "-menu.png")));
                    hub.click("menu-delete");
                    QVERIFY(hub.window.grabWindow().save(QString(name).replace(".png", "-confirm.png")));
                }
            }
        }
    }
};

QTEST_MAIN(TstMessagesHub)
#include "tst_messages_hub.moc"
