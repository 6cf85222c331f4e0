// The thread view over a social session, without a window: actions keyed by message id, the
// follow and paging signals, and jumping to a message that is not loaded yet.
#include "messages_fixture.h"
#include "thread/thread_view.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using Action = MessageAction;

namespace {

const qint64 kCreated = Instant::parse(u"2024-03-01T10:00:00Z")->microsSinceEpoch();

QList<Action> actionsOf(const ThreadView &view, const QString &id)
{
    QList<Action> out;
    for (const QVariant &v : view.actionsFor(id))
        out << v.toMap().value("action").value<Action>();
    return out;
}

struct ThreadFixture : MessagesFixture {
    ThreadView view;
    ThreadFixture() { view.setSocial(social.get()); }
    ~ThreadFixture() { view.setSocial(nullptr); }

    // Opens c1 with m<first>..m<last>, where own ids are sent by the signed-in user.
    void openWith(qint64 first, qint64 last, const QStringList &own = {})
    {
        QJsonArray items;
        for (qint64 seq = first; seq <= last; ++seq) {
            const QString id = QStringLiteral("m%1").arg(seq);
            items.append(messageJson(id, seq, {{"body", "text " + id}, {"sender_id", own.contains(id) ? "u1" : "peer"}}));
        }
        reply(pageKey("c1"), 200, {{"messages", items}});
        auto done = observe(social->openConversation("c1", "title c1"));
        QVERIFY(done->done && !done->error);
    }
};

} // namespace

class TstThreadView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A retraction asks first; it runs only on the keyed confirm, found again by its id after
    // the list moved under it, and not at all once the message has gone.
    void retractIsConfirmedAndFoundById()
    {
        ThreadFixture t;
        t.openWith(31, 60, {"m59", "m60"});
        t.clock.setWallMicros(kCreated + 119'000'000);
        QCOMPARE(actionsOf(t.view, "m60"), (QList<Action>{Action::Reply, Action::Copy, Action::Forward, Action::Retract, Action::Hide}));
        QSignalSpy asked(&t.view, &ThreadView::confirmationRequested);
        t.view.choose("m60", Action::Retract);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(5).toString(), "confirm-retract-m60");
        QCOMPARE(asked.at(0).at(3).toString(), "确认撤回这条消息吗？撤回后双方均不可见。");
        QCOMPARE(t.sent("POST /messages/m60/retract"), 0);

        // An older page moves every row down; the confirmation still names m60.
        t.reply(pageKey("c1", 31), 200, pageJson(1, 30));
        QVERIFY(t.view.loadOlder());
        QCOMPARE(t.view.messages()->indexOf("m60"), 59);
        t.reply("POST /messages/m60/retract", 200, {});
        t.reply(pageKey("c1"), 200, pageJson(31, 58)); // the reload after it: m59 and m60 gone
        t.view.confirm("m60", Action::Retract);
        QTRY_COMPARE(t.sent("POST /messages/m60/retract"), 1);
        QTRY_COMPARE(t.view.messages()->indexOf("m59"), -1);
        t.view.confirm("m59", Action::Hide);
        QCOMPARE(t.sent("POST /messages/m59/hide"), 0);

        t.clock.setWallMicros(kCreated + 121'000'000);
        t.view.choose("m58", Action::Retract); // not own: not offered, nothing asked
        QCOMPARE(asked.count(), 1);
    }

    // A message the server does not hold yet cannot be replied to or forwarded.
    void pendingCopiesOfferNoReplyOrForward()
    {
        ThreadFixture t;
        t.openWith(1, 3);
        t.hold("POST /conversations/c1/messages");
        observe(t.social->send("  draft  "));
        const ChatMessage pending = t.social->thread()->messages().constLast();
        QVERIFY(pending.id().startsWith("pending-"));
        QCOMPARE(actionsOf(t.view, pending.id()), QList<Action>{Action::Copy});
        t.view.choose(pending.id(), Action::Reply);
        t.view.choose(pending.id(), Action::Forward);
        QVERIFY(!t.social->thread()->replyTarget());
        t.view.forwardTo(pending.id(), "bob");
        QCOMPARE(t.sent("POST /conversations/direct"), 0);

        QSignalSpy forward(&t.view, &ThreadView::forwardRequested);
        t.view.choose("m2", Action::Forward);
        QCOMPARE(forward.count(), 1);
        t.view.choose("m2", Action::Reply);
        QCOMPARE(t.social->thread()->replyTarget()->id(), "m2");
        QVERIFY(t.view.replying());
        QCOMPARE(t.view.replyText(), "text m2");
    }

    void forwardTargets()
    {
        ThreadFixture t;
        t.reply("GET /friends", 200, {{"friends", QJsonArray{QJsonObject{{"public_id", "bob"}, {"display_name", "Bob"}},
                                                             QJsonObject{{"public_id", "cat"}, {"display_name", ""}}}}});
        t.reload();
        t.openWith(1, 3);
        const QVariantList friends = t.view.forwardFriends();
        QCOMPARE(friends.size(), 2);
        QCOMPARE(friends.at(0).toMap().value("label").toString(), "Bob (bob)");
        QCOMPARE(friends.at(1).toMap().value("label").toString(), "cat");

        t.view.forwardTo("m2", "   ");
        QCOMPARE(t.sent("POST /conversations/direct"), 0);
        t.reply("POST /conversations/direct", 200, {{"conversation_id", "c2"}});
        t.view.forwardTo("m2", " bob ");
        QTRY_COMPARE(t.sent("POST /conversations/c2/messages"), 1);
        QCOMPARE(t.bodiesTo("/conversations/direct").constFirst(), (QJsonObject{{"public_id", "bob"}}));
        QCOMPARE(t.bodiesTo("/conversations/c2/messages").constFirst().value("forward_from_id").toString(), "m2");
    }

    // The newest row decides following: a new message announces it, a page of older ones not.
    void newestChangesAndPaging()
    {
        ThreadFixture t;
        QSignalSpy changing(&t.view, &ThreadView::newestChanging);
        QSignalSpy changed(&t.view, &ThreadView::newestChanged);
        QVERIFY(!t.view.loadOlder()); // nothing open
        t.openWith(31, 60);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), true); // the first batch

        QSignalSpy older(&t.view, &ThreadView::olderLoaded);
        t.reply(pageKey("c1", 31), 200, pageJson(2, 30));
        QVERIFY(t.view.loadOlder());
        QTRY_COMPARE(older.count(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!t.view.loadOlder()); // a short page: nothing older left
        QCOMPARE(t.sent(pageKey("c1", 2)), 0);

        t.hold("POST /conversations/c1/messages");
        observe(t.social->send("hi"));
        QCOMPARE(changing.count(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(0).toBool(), false);
    }

    // A conversation holding only local copies pages nothing.
    void onlyLocalCopiesPageNothing()
    {
        ThreadFixture t;
        t.openWith(1, 0);
        t.hold("POST /conversations/c1/messages");
        observe(t.social->send("hi"));
        QVERIFY(!t.view.loadOlder());
    }

    void jumpToAFarMessage()
    {
        ThreadFixture t;
        t.openWith(61, 90);
        t.reply(pageKey("c1", 61), 200, pageJson(31, 60));
        t.reply(pageKey("c1", 31), 200, pageJson(1, 30));
        QSignalSpy scroll(&t.view, &ThreadView::scrollToMessage);
        t.view.jumpTo("m5");
        QTRY_COMPARE(scroll.count(), 1);
        QCOMPARE(t.social->thread()->highlightedMessageId(), "m5");
        QCOMPARE(scroll.at(0).at(0).toInt(), 4);
        QCOMPARE(scroll.at(0).at(1).toBool(), false);
        QVERIFY(t.view.messages()->data(t.view.messages()->index(4), MessageListModel::HighlightedRole).toBool());

        t.social->setHighlightedMessageId("m89"); // the second-to-last goes to the end
        QCOMPARE(scroll.count(), 2);
        QCOMPARE(scroll.at(1).at(1).toBool(), true);
    }
};

QTEST_MAIN(TstThreadView)
#include "tst_thread_view.moc"
