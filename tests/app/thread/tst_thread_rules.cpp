// The thread pane's rules without a view: sizes and headers, grouping, the menu of a message,
// and the message list's keyed differences.
#include "thread/message_list_model.h"
#include "thread/thread_presentation.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using Action = MessageAction;
using Spans = QList<std::pair<int, int>>;

namespace {

// Microseconds in a second: message times in this test are counted in microseconds, as is kBase.
constexpr qint64 kSecond = 1'000'000;
// 2024-03-01 10:00:00 local time, so that day boundaries do not depend on the machine's zone.
const qint64 kBase = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).toMSecsSinceEpoch() * 1000;

// Builds a server message by way of ChatMessage::fromMap, the same parsing a map from the server
// would need. Sender and body in extra win over the defaults, while id, seq, conversation_id and
// created_at are overwritten even if extra holds them. The default body matters to later checks:
// m10 gets "text m10", which the reply preview is compared with.
ChatMessage message(const QString &id, qint64 seq, qint64 atMicros = kBase, QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("seq", seq);
    extra.insert("conversation_id", "c1");
    if (!extra.contains("sender_id"))
        extra.insert("sender_id", "peer");
    if (!extra.contains("body"))
        extra.insert("body", "text " + id);
    extra.insert("created_at", Instant::fromMicros(atMicros).toIso8601());
    return ChatMessage::fromMap(extra);
}

// A local copy not yet known to the server. The requestId is what a delivered message must repeat
// as client_request_id to take over its row.
ChatMessage pendingCopy(const QString &requestId, const QString &body = "hi")
{
    return ChatMessage::pending(body, requestId, "c1", "me", Instant::fromMicros(kBase));
}

// Messages m<first> to m<last>, both ends included, one second apart; empty when last is below
// first. Time and text depend on seq alone, so overlapping ranges hold equal messages and a
// difference between them shows just the rows that were added or dropped.
QList<ChatMessage> range(qint64 first, qint64 last)
{
    QList<ChatMessage> out;
    for (qint64 seq = first; seq <= last; ++seq)
        out << message(QStringLiteral("m%1").arg(seq), seq, kBase + seq * kSecond);
    return out;
}

// Reads the ids back through the model's roles in row order, as a view would.
QStringList idsIn(const MessageListModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r), MessageListModel::IdRole).toString();
    return out;
}

// Counts what a model announced: rows inserted and removed, rows changed, resets and moves.
struct Changes {
    // The spies record from construction on, so create this after the apply() that sets the
    // starting state; otherwise the first fill is counted too.
    explicit Changes(MessageListModel &model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
        , resets(&model, &QAbstractItemModel::modelReset)
        , moves(&model, &QAbstractItemModel::rowsMoved)
    {
    }
    // Turns recorded signals into pairs of first and last row, both inclusive, in the order they
    // were emitted. Meant for inserted, removed and changed; the row numbers are those valid at
    // the moment of each signal.
    static Spans spans(const QSignalSpy &spy)
    {
        Spans out;
        for (const auto &args : spy) {
            // The first argument is a model index in both kinds of signal, so the second one tells
            // them apart: dataChanged carries top-left and bottom-right indexes, while
            // rowsInserted and rowsRemoved carry the parent followed by two row numbers.
            if (args.at(1).canConvert<QModelIndex>())
                out.append({args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row()});
            else
                out.append({args.at(1).toInt(), args.at(2).toInt()});
        }
        return out;
    }
    QSignalSpy inserted, removed, changed, resets, moves;
};

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and the column names
// there must match the QFETCH names and types here.
class TstThreadRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sizesLettersAndConnection()
    {
        // The unit is chosen from the byte count before rounding. 1,048,575 bytes is just under 1
        // MB, so it stays in KB, where 1023.999 rounds to "1024.0 KB" instead of becoming "1.0
        // MB".
        const QList<std::pair<qint64, QString>> sizes{
            {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"},      {1'048'575, "1024.0 KB"},
            {1'048'576, "1.0 MB"}, {1'073'741'823, "1024.0 MB"}, {1'073'741'824, "1.0 GB"}};
        for (const auto &[bytes, text] : sizes)
            QCOMPARE(thread::fileSize(bytes), text);

        // The first character after trimming, in upper case, with "T" for blank or empty names.
        // The emoji takes two UTF-16 units, so the letter must be cut by code point; a single
        // QChar would leave half a surrogate pair.
        QCOMPARE(thread::avatarText("  lin "), "L");
        QCOMPARE(thread::avatarText("   "), "T");
        QCOMPARE(thread::avatarText({}), "T");
        QCOMPARE(thread::avatarText("林小雨"), "林");
        QCOMPARE(thread::avatarText(QString::fromUtf8("\U0001F600 smile")), QString::fromUtf8("\U0001F600"));

        // A set first flag wins even when the third is set too. Without it, the second flag
        // separates reconnecting from offline while the third is set.
        QCOMPARE(thread::connectionText(true, false, true), "在线");
        QCOMPARE(thread::connectionText(false, true, false), "在线"); // the banner is not up yet
        QCOMPARE(thread::connectionText(false, true, true), "正在重新连接…");
        QCOMPARE(thread::connectionText(false, false, true), "离线");
        QCOMPARE(thread::dateHeader(QDate(2024, 3, 1)), "2024年3月1日");
    }

    // The gap is the time from a first message by "peer" at 10:00 to the second one; header and
    // grouped are what the second row should show.
    void dateHeadersAndGrouping_data()
    {
        QTest::addColumn<qint64>("gapSeconds");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("grouped");
        QTest::newRow("same sender, 10 s") << qint64(10) << "peer" << false << true;
        QTest::newRow("same sender, 2 min 59 s") << qint64(179) << "peer" << false << true; // whole minutes: 2
        // The first gap that breaks a group: 180 s is 3 whole minutes, while the 179 s above still
        // counts as 2.
        QTest::newRow("same sender, 3 min") << qint64(180) << "peer" << false << false;
        QTest::newRow("other sender, 10 s") << qint64(10) << "me" << false << false;
        // 50,400 s after 10:00 is exactly 00:00 on 2 March. Midnight already belongs to the new
        // day, so the row gets a header and leaves the group although the sender is the same.
        QTest::newRow("next day") << qint64(14 * 3600) << "peer" << true << false; // 10:00 + 14 h
    }
    // Checks the free functions first and then the model's roles on the same two messages, so the
    // rules and what the model shows cannot drift apart.
    void dateHeadersAndGrouping()
    {
        QFETCH(qint64, gapSeconds);
        QFETCH(QString, sender);
        QFETCH(bool, header);
        QFETCH(bool, grouped);
        const ChatMessage first = message("a", 1);
        const ChatMessage second = message("b", 2, kBase + gapSeconds * kSecond, {{"sender_id", sender}});
        // A null previous message stands for the top of the list: that row starts a day and has
        // nothing to be grouped under.
        QVERIFY(thread::startsDay(nullptr, first));
        QVERIFY(!thread::groupedUnder(nullptr, first));
        QCOMPARE(thread::startsDay(&first, second), header);
        QCOMPARE(thread::groupedUnder(&first, second), grouped);

        MessageListModel model;
        model.apply({first, second});
        QCOMPARE(model.data(model.index(0), MessageListModel::DateHeaderRole).toString(), "2024年3月1日");
        // The model gives an empty string for a row without a date header, so emptiness is what
        // gets compared.
        QCOMPARE(!model.data(model.index(1), MessageListModel::DateHeaderRole).toString().isEmpty(), header);
        QCOMPARE(model.data(model.index(1), MessageListModel::GroupedRole).toBool(), grouped);
    }

    // Each row pairs a message, its ownership and its age with the expected menu. The list
    // comparison covers order as well as content.
    void menuEntries_data()
    {
        QTest::addColumn<ChatMessage>("m");
        QTest::addColumn<bool>("own");
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<QList<Action>>("entries");
        using L = QList<Action>;
        const ChatMessage mine = message("a", 1, kBase, {{"sender_id", "me"}});
        QTest::newRow("own, 119 s") << mine << true << qint64(119) << L{Action::Reply, Action::Copy, Action::Forward, Action::Retract, Action::Hide};
        // The retract limit includes its last second: 119 s and 120 s offer Retract, 121 s does
        // not. The other entries stay the same across the limit.
        QTest::newRow("own, 120 s") << mine << true << qint64(120) << L{Action::Reply, Action::Copy, Action::Forward, Action::Retract, Action::Hide};
        QTest::newRow("own, 121 s") << mine << true << qint64(121) << L{Action::Reply, Action::Copy, Action::Forward, Action::Hide};
        QTest::newRow("others', 5 s") << message("a", 1) << false << qint64(5) << L{Action::Reply, Action::Copy, Action::Forward, Action::Hide};
        // A failed copy can be sent again, so Retry comes first; as with a copy still being sent,
        // there is no Reply, Forward or Hide.
        QTest::newRow("failed") << pendingCopy("r1").copyWith(MessageDelivery::Failed, "x") << true << qint64(5) << L{Action::Retry, Action::Copy};
        // The server does not know a local copy yet: nothing to reply to or forward.
        QTest::newRow("sending") << pendingCopy("r1") << true << qint64(5) << L{Action::Copy};
        // Retraction outranks ownership and age: at 5 s an own message would still offer Retract,
        // yet just Hide is left.
        QTest::newRow("retracted") << message("a", 1, kBase, {{"sender_id", "me"}, {"retracted", true}}) << true << qint64(5) << L{Action::Hide};
        // A body of blanks counts as no text, so Copy is missing while Reply and Forward stay.
        QTest::newRow("blank body") << message("a", 1, kBase, {{"body", "  "}}) << false << qint64(5) << L{Action::Reply, Action::Forward, Action::Hide};
        const QJsonObject file{{"id", "f1"}, {"filename", "a.pdf"}, {"kind", "file"}, {"size_bytes", 10}};
        // message() fills in the body "text a" here, so Copy is missing because of the attachment
        // and not for want of text.
        QTest::newRow("attachment") << message("a", 1, kBase, {{"attachment", file}}) << false << qint64(5) << L{Action::Reply, Action::Forward, Action::Hide};
    }
    void menuEntries()
    {
        QFETCH(ChatMessage, m);
        QFETCH(bool, own);
        QFETCH(qint64, ageSeconds);
        QFETCH(QList<Action>, entries);
        // The current time is derived from the message's own creation time, which makes the age
        // exact and keeps the machine's clock out of the result.
        QCOMPARE(thread::actionsFor(m, own, m.createdAt().microsSinceEpoch() + ageSeconds * kSecond), entries);
    }

    void bubbleTexts()
    {
        // The stored wording is the caller's. The receiving side sees the missed-call form
        // instead, and the swap depends on the type being "call": a plain text with the same words
        // stays as it is.
        const ChatMessage call = message("c", 1, kBase, {{"type", "call"}, {"body", "语音通话 未接听"}});
        QCOMPARE(thread::bodyText(call, false), "语音通话 未接来电");
        QCOMPARE(thread::bodyText(call, true), "语音通话 未接听");
        QCOMPARE(thread::bodyText(message("t", 2, kBase, {{"body", "未接听"}}), false), "未接听"); // not a call

        const QJsonObject image{{"id", "i1"}, {"filename", "p.png"}, {"kind", "image"}};
        const QJsonObject voice{{"id", "v1"}, {"filename", "v.wav"}, {"kind", "voice"}};
        const QJsonObject file{{"id", "f1"}, {"filename", "a.pdf"}, {"kind", "file"}};
        const ChatMessage retracted = message("r", 3, kBase, {{"retracted", true}});
        // Null means the target is not loaded, which gives a general line. A retracted target gets
        // a line of its own in place of its text.
        QCOMPARE(thread::repliedPreview(nullptr), "回复了一条消息");
        QCOMPARE(thread::repliedPreview(&retracted), "回复：消息已撤回");
        const ChatMessage text = message("t", 4, kBase, {{"body", "在吗"}});
        QCOMPARE(thread::repliedPreview(&text), "回复：在吗");
        // These three also carry a default body such as "text i", so the previews below show that
        // the attachment's label takes precedence over the text. The file label adds the filename.
        const ChatMessage withImage = message("i", 5, kBase, {{"attachment", image}});
        const ChatMessage withVoice = message("v", 6, kBase, {{"attachment", voice}});
        const ChatMessage withFile = message("f", 7, kBase, {{"attachment", file}});
        QCOMPARE(thread::repliedPreview(&withImage), "回复：[图片]");
        QCOMPARE(thread::repliedPreview(&withVoice), "回复：[语音]");
        QCOMPARE(thread::repliedPreview(&withFile), "回复：[文件] a.pdf");

        // An image stands alone unless it is a reply; an expired one is a card.
        QVERIFY(thread::standsAlone(withImage));
        QVERIFY(!thread::standsAlone(message("i", 8, kBase, {{"attachment", image}, {"reply_to_id", "t"}})));
        QJsonObject expired = image;
        expired.insert("expired", true);
        QCOMPARE(thread::attachmentSlot(message("e", 9, kBase, {{"attachment", expired}})), AttachmentSlot::ExpiredSlot);
        QVERIFY(!thread::standsAlone(message("e", 9, kBase, {{"attachment", expired}})));
        // The kind is "file", as for the PDF, so the kind alone does not decide the slot: this one
        // is shown as a video and the PDF as a file.
        const QJsonObject video{{"id", "x1"}, {"filename", "clip.mp4"}, {"kind", "file"}, {"mime", "video/mp4"}};
        QCOMPARE(thread::attachmentSlot(message("x", 10, kBase, {{"attachment", video}})), AttachmentSlot::VideoSlot);
        QCOMPARE(thread::attachmentSlot(withFile), AttachmentSlot::FileSlot);

        // The second tick starts at a read count of 2; a count of 1 still gives a single tick. The
        // last argument is ownership, and without it no mark is shown whatever the count.
        QCOMPARE(thread::deliveryMark(message("a", 1, kBase, {{"read_count", 1}}), true), DeliveryMark::SingleTick);
        QCOMPARE(thread::deliveryMark(message("a", 1, kBase, {{"read_count", 2}}), true), DeliveryMark::DoubleTick);
        QCOMPARE(thread::deliveryMark(message("a", 1, kBase, {{"read_count", 2}}), false), DeliveryMark::NoMark);
        QCOMPARE(thread::deliveryMark(pendingCopy("r"), true), DeliveryMark::Spinner);
        // Failed without a reason, so failureLine falls back to its general text; a reason passed
        // to copyWith is shown as it stands.
        const ChatMessage failed = pendingCopy("r").copyWith(MessageDelivery::Failed);
        QCOMPARE(thread::deliveryMark(failed, true), DeliveryMark::FailedMark);
        QCOMPARE(thread::failureLine(failed), "发送失败，长按重试");
        QCOMPARE(thread::failureLine(pendingCopy("r").copyWith(MessageDelivery::Failed, "内容过长")), "内容过长");

        // A list less than 180 from the end follows: 179 does, 180 does not. A set first flag
        // overrides the distance, even at 5000.
        QVERIFY(thread::followsNewMessage(false, 179));
        QVERIFY(!thread::followsNewMessage(false, 180));
        QVERIFY(!thread::followsNewMessage(false, 500));
        QVERIFY(thread::followsNewMessage(true, 5000));
    }

    // Each update reaches the view as the smallest keyed steps: never a reset or a move.
    void modelAppliesKeyedDifferences_data()
    {
        // Spans are inclusive row pairs. Removals come first, so removed rows are numbered in the
        // old list and inserted rows in the list left after the removals.
        QTest::addColumn<QList<ChatMessage>>("before");
        QTest::addColumn<QList<ChatMessage>>("after");
        QTest::addColumn<Spans>("inserted");
        QTest::addColumn<Spans>("removed");
        QTest::addColumn<Spans>("changed");
        // Thirty messages in rows 0 to 29, with m<seq> in row seq - 31. The row numbers expected
        // below follow from this.
        const QList<ChatMessage> page = range(31, 60);
        QTest::newRow("first fill") << QList<ChatMessage>() << page << Spans{{0, 29}} << Spans{} << Spans{};
        // The old first row loses its date header once an older page of the same day comes.
        QTest::newRow("older page") << page << range(1, 60) << Spans{{0, 29}} << Spans{} << Spans{{30, 30}};
        QTest::newRow("new message") << page << range(31, 61) << Spans{{30, 30}} << Spans{} << Spans{};
        QList<ChatMessage> sending = page;
        sending << pendingCopy("r1");
        QList<ChatMessage> delivered = page;
        // The id and seq differ from the local copy's; the shared request id "r1" is what ties the
        // two together, so the row changes in place instead of being removed and inserted.
        delivered << message("s100", 100, kBase, {{"client_request_id", "r1"}, {"sender_id", "me"}, {"body", "hi"}});
        // The server's copy takes over its local copy's row.
        QTest::newRow("delivered") << sending << delivered << Spans{} << Spans{} << Spans{{30, 30}};
        QList<ChatMessage> retracted = page;
        // Same id and time as the message it replaces, in row 41 - 31 = 10, so the difference is
        // confined to that row.
        retracted[10] = message("m41", 41, kBase + 41 * kSecond, {{"retracted", true}});
        QTest::newRow("retracted") << page << retracted << Spans{} << Spans{} << Spans{{10, 10}};
        // A first-page reload drops the older pages held before.
        QTest::newRow("first page again") << range(1, 60) << page << Spans{} << Spans{{0, 29}} << Spans{{0, 0}};
        QList<ChatMessage> hidden = page;
        hidden.removeAt(5);
        hidden << message("m61", 61, kBase + 61 * kSecond);
        // Removing row 5 leaves rows 0 to 28, so the new message goes in at row 29, although the
        // list held 30 rows before.
        QTest::newRow("hidden and new") << page << hidden << Spans{{29, 29}} << Spans{{5, 5}} << Spans{};
        QList<ChatMessage> reordered = page;
        reordered.move(3, 20);
        // A moved message is announced as a removal and an insertion: m34 leaves row 3 and comes
        // back at row 20. Sender and day are the same throughout, so its neighbours announce no
        // change.
        QTest::newRow("reordered") << page << reordered << Spans{{20, 20}} << Spans{{3, 3}} << Spans{};
    }
    void modelAppliesKeyedDifferences()
    {
        QFETCH(QList<ChatMessage>, before);
        QFETCH(QList<ChatMessage>, after);
        QFETCH(Spans, inserted);
        QFETCH(Spans, removed);
        QFETCH(Spans, changed);
        MessageListModel model;
        // Checks the model's consistency on every signal and reports a breach as a test failure.
        // It has to be attached before the first apply() to watch both updates.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.apply(before);
        // Attached between the two updates, so just the step from before to after is recorded.
        Changes changes(model);
        model.apply(after);
        QStringList ids;
        for (const auto &m : after)
            ids << m.id();
        QCOMPARE(idsIn(model), ids);
        QCOMPARE(Changes::spans(changes.inserted), inserted);
        QCOMPARE(Changes::spans(changes.removed), removed);
        QCOMPARE(Changes::spans(changes.changed), changed);
        QCOMPARE(changes.resets.count(), 0);
        QCOMPARE(changes.moves.count(), 0);
        model.apply(after); // nothing new: nothing announced
        // The spy still holds the signals of the earlier update, so equal spans mean the repeated
        // apply() added none.
        QCOMPARE(Changes::spans(changes.changed), changed);
    }

    // A reply's preview depends on another row, so loading that row must also announce a change on
    // the reply, though the reply itself is the same message.
    void repliesFollowTheirTarget()
    {
        MessageListModel model;
        // Its target m10 lies outside the first page, m31 to m49, so the preview starts with the
        // general line.
        const ChatMessage reply = message("m50", 50, kBase + 50 * kSecond, {{"reply_to_id", "m10"}});
        QList<ChatMessage> newest = range(31, 49);
        newest << reply;
        model.apply(newest);
        const int row = model.indexOf("m50");
        QCOMPARE(model.data(model.index(row), MessageListModel::ReplyPreviewRole).toString(), "回复了一条消息");
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QList<ChatMessage> paged = range(1, 49);
        paged << reply;
        model.apply(paged); // the replied-to message is paged in
        QCOMPARE(model.data(model.index(model.indexOf("m50")), MessageListModel::ReplyPreviewRole).toString(), "回复：text m10");
        // Other rows may announce changes too, so any signal starting at the reply's row will do.
        // The recorded index keeps the row it had when emitted, so the change must be announced
        // under the new numbering: m50 has gone from row 19 to row 49.
        QVERIFY(std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant> &args) {
            return args.at(0).toModelIndex().row() == model.indexOf("m50");
        }));

        // Own messages, the highlight and the rows they announce.
        model.setOwnUserId("peer");
        // "peer" is the default sender in message(), so naming it as the own user makes row 0 an
        // own message.
        QVERIFY(model.data(model.index(0), MessageListModel::OwnRole).toBool());
        changed.clear();
        model.setHighlightedId("m3");
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.data(model.index(2), MessageListModel::HighlightedRole).toBool());
        // Moving the highlight announces two rows, the one that loses it and the one that gains
        // it: 1 signal before plus 2 makes 3.
        model.setHighlightedId("m4");
        QCOMPARE(changed.count(), 3);
        QVERIFY(!model.data(model.index(2), MessageListModel::HighlightedRole).toBool());
    }
};

// Runs with a core application and no GUI, which is enough for a model without a view. The moc
// file has to be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstThreadRules)
#include "tst_thread_rules.moc"
