/*
 * Checks that ChatListModel::apply turns one conversation list into another through row moves,
 * inserts, removals and data changes, without a model reset. Lists are written as short strings,
 * which entries parses and idsOf reads back from the model. Signal spies count the steps, while
 * QAbstractItemModelTester checks the model's consistency as the signals arrive. A seeded random
 * test then applies many lists in a row to the same model.
 */
#include "social/chat_list_model.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;

namespace {

// "a b c" -> entries a, b, c; "a:2" carries unread 2.
QList<ConversationSummary> entries(const QString &layout)
{
    // An empty layout yields an empty list because empty parts are skipped, and an item without a
    // colon gets unread 0.
    QList<ConversationSummary> out;
    for (const QString &item : layout.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(':');
        out.append(ConversationSummary::fromMap(
            QJsonObject{{"id", parts[0]}, {"unread", parts.value(1, "0").toInt()}}));
    }
    return out;
}

// Reads ids through the model's rows and role rather than through entries(), so it shows what a
// view would see.
QString idsOf(const ChatListModel &model)
{
    QStringList ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids << model.index(r).data(ChatListModel::IdRole).toString();
    return ids.join(' ');
}

// Counts the signals emitted from its construction on, so it has to be created after the first
// apply; otherwise the initial fill would be counted too.
struct Steps {
    explicit Steps(ChatListModel &m)
        : inserted(&m, &QAbstractItemModel::rowsInserted), removed(&m, &QAbstractItemModel::rowsRemoved),
          moved(&m, &QAbstractItemModel::rowsMoved), changed(&m, &QAbstractItemModel::dataChanged),
          reset(&m, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

} // namespace

class TestChatListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appliesDifferences_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removals");
        QTest::addColumn<int>("changes");
        QTest::newRow("unchanged") << "a b c d" << "a b c d" << 0 << 0 << 0 << 0;
        // Only d moves. Treating a, b and c as the moved ones would reach the same order with
        // three steps and fail the count.
        QTest::newRow("one to the top") << "a b c d e" << "d a b c e" << 1 << 0 << 0 << 0;
        QTest::newRow("top to the bottom") << "a b c d e" << "b c d e a" << 1 << 0 << 0 << 0;
        QTest::newRow("new message moves up") << "a b c:1 d" << "c:2 a b d" << 1 << 0 << 0 << 1;
        QTest::newRow("insert at top") << "a b c" << "x a b c" << 0 << 1 << 0 << 0;
        // Neighbouring removals count as one step: b and c go together, e goes alone, which makes
        // 2.
        QTest::newRow("removals in runs") << "a b c d e f" << "a d f" << 0 << 0 << 2 << 0;
        QTest::newRow("swap") << "a b" << "b a" << 1 << 0 << 0 << 0;
        // One entry can stay in place and the other three have to move around it.
        QTest::newRow("reversed") << "a b c d" << "d c b a" << 3 << 0 << 0 << 0;
        // c and d leave as one run. x and y arrive at separate places, so they are two inserts.
        // The survivors a, b, e become e, b, a, which takes two moves, and e's new unread count
        // gives the one change.
        QTest::newRow("mixed") << "a b c d e" << "e:1 x b a y" << 2 << 2 << 1 << 1;
        QTest::newRow("to empty") << "a b" << "" << 0 << 0 << 1 << 0;
    }
    void appliesDifferences()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.apply(entries(before));
        // Qt updates a persistent index through moves and inserts and invalidates it when its row
        // is removed, as in the "to empty" row.
        QPersistentModelIndex firstBefore = model.index(0);
        const QString firstId = firstBefore.data(ChatListModel::IdRole).toString();

        Steps steps(model);
        model.apply(entries(after));
        QCOMPARE(idsOf(model), entries(after).isEmpty() ? QString() : QString(after).remove(QRegularExpression(":\\d+")));
        QCOMPARE(model.entries(), entries(after));
        QTEST(int(steps.moved.size()), "moves");
        QTEST(int(steps.inserted.size()), "inserts");
        QTEST(int(steps.removed.size()), "removals");
        QTEST(int(steps.changed.size()), "changes");
        // A reset would also end in the right order, but views would lose their delegates and
        // scroll state.
        QCOMPARE(steps.reset.size(), 0);
        // A delegate's index follows its conversation.
        if (firstBefore.isValid())
            QCOMPARE(firstBefore.data(ChatListModel::IdRole).toString(), firstId);
    }

    void randomReloadsKeepTheModelConsistent()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fixed seed makes every run use the same sequence, so a failing round can be
        // repeated.
        QRandomGenerator random(7);
        for (int round = 0; round < 200; ++round) {
            QList<ConversationSummary> next;
            QSet<int> used;
            // The upper bound is exclusive: up to 29 draws from ids 0 to 39. Repeated ids are
            // dropped, so a list may be shorter than n, and it is empty when n is 0. Each round
            // starts from the previous round's rows, with unread counts from 0 to 2 adding data
            // changes.
            const int n = random.bounded(0, 30);
            for (int i = 0; i < n; ++i) {
                const int id = random.bounded(0, 40);
                if (!used.contains(id)) {
                    used.insert(id);
                    next += entries(QStringLiteral("c%1:%2").arg(id).arg(random.bounded(0, 3)));
                }
            }
            model.apply(next);
            QCOMPARE(model.entries(), next);
        }
    }

    void rolesReadTheEntry()
    {
        ChatListModel model;
        model.apply({ConversationSummary::fromMap(QJsonObject{
            {"id", "g1"}, {"kind", "group"}, {"title", "Team"}, {"unread", 4},
            {"last_message", QJsonObject{{"body", "hello"}}}})});
        const QModelIndex i = model.index(0);
        QCOMPARE(i.data(ChatListModel::TitleRole).toString(), "Team");
        QCOMPARE(i.data(ChatListModel::UnreadRole).toLongLong(), 4);
        QCOMPARE(i.data(ChatListModel::PreviewRole).toString(), "hello");
        QCOMPARE(i.data(ChatListModel::IsGroupRole).toBool(), true);
        // Without last_at the role returns an invalid QVariant rather than a made-up time.
        QVERIFY(!i.data(ChatListModel::LastAtRole).isValid());
        // Role names are what QML delegates bind to, so renaming one breaks them without a compile
        // error.
        QVERIFY(model.roleNames().values().contains("conversationId"));
    }
};

QTEST_GUILESS_MAIN(TestChatListModel)
#include "tst_chat_list_model.moc"
