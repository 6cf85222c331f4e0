/*
 * Checks how chat content older than a cutoff named by the server disappears from the client. One
 * test calls purgeLocalChat directly on hand-made messages and conversation entries. The next ones
 * go through SocialFixture: the fake server answers GET /chat/retention, a reload or
 * syncRetention() runs the check, and the effect is read back from the conversation list and the
 * open thread. The last test lets the media sweep loose on a temporary directory. Most dates sit a
 * few microseconds around one shared cutoff, so the exact boundary is tested too.
 */
#include "social/chat_purge.h"
#include "social/media_cache_io.h"
#include "social_fixture.h"

#include <QDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const QString kCutoff = "2024-03-01T00:00:00.000000Z";
// The same instant as kCutoff in microseconds since 1970 (1709251200 s is 2024-03-01 00:00 UTC).
// The server replies use the text and the messages are placed around this number, so change both
// together.
const qint64 kCutoffMicros = 1709251200000000;

QJsonObject messageJson(const QString &id, qint64 createdMicros, QJsonObject extra = {})
{
    // Inserted after the caller's fields, so an id or created_at inside `extra` is overwritten by
    // the arguments.
    extra.insert("id", id);
    extra.insert("created_at", Instant::fromMicros(createdMicros).toIso8601());
    return extra;
}

ChatMessage message(const QString &id, qint64 createdMicros, QJsonObject extra = {})
{
    return ChatMessage::fromMap(messageJson(id, createdMicros, std::move(extra)));
}

QJsonObject withAttachment(const QString &attachmentId, QJsonObject extra = {})
{
    extra.insert("attachment", QJsonObject{{"id", attachmentId}});
    return extra;
}

// QVERIFY returns only from the function it stands in: a failure here marks the test as failed,
// but the calling test runs on.
void makeDir(const QString &path, bool withFile = true)
{
    QVERIFY(QDir().mkpath(path));
    if (withFile) {
        QFile f(path + "/v.mp4");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("video");
    }
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestSocialRetention : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void purge()
    {
        const Instant cutoff = Instant::fromMicros(kCutoffMicros);
        // The cutoff itself is kept: a message one microsecond before it goes, one exactly at it
        // stays. The failed local message is dated 0, long before the cutoff, and must still
        // survive because it was never delivered.
        const QList<ChatMessage> messages{
            message("gone", kCutoffMicros - 1, withAttachment("att-gone")),
            message("at", kCutoffMicros),
            message("voice", kCutoffMicros - 1, withAttachment("local-r1")),
            message("kept-reply", kCutoffMicros + 5, {{"reply_to_id", "at"}, {"forward_from_id", "gone"}}),
            message("lost-reply", kCutoffMicros + 6, {{"reply_to_id", "gone"}}),
            ChatMessage::pending("x", "r2", "c1", "u1", Instant::fromMicros(0))
                .copyWith(MessageDelivery::Failed, QStringLiteral("boom")),
        };
        // The entry whose last message falls before the cutoff. Its unread count and last_at are
        // set so that the test can see them being cleared.
        const auto oldEntry = ConversationSummary::fromMap(QJsonObject{
            {"id", "c1"}, {"title", "Bob"}, {"unread", 4}, {"last_at", kCutoff},
            {"last_message", messageJson("gone", kCutoffMicros - 1)}});
        const auto freshEntry = ConversationSummary::fromMap(QJsonObject{
            {"id", "c2"}, {"last_message", messageJson("at", kCutoffMicros)}});

        // The third argument names attachments to leave out of the purged list: the "voice"
        // message goes, but local-r1 is not reported, so only att-gone is.
        const LocalChatPurge out = purgeLocalChat({oldEntry, freshEntry}, cutoff, {"local-r1"}, messages);

        QStringList ids;
        for (const auto &m : out.messages)
            ids << m.id();
        QCOMPARE(ids, QStringList({"at", "kept-reply", "lost-reply", "pending-r2"}));
        // References are cleared one by one: this message keeps its reply to "at", which is still
        // there, and loses only the forward from "gone".
        QCOMPARE(out.messages[1].replyToId(), "at");
        QVERIFY(out.messages[1].forwardFromId().isNull());
        QVERIFY(out.messages[2].replyToId().isNull());
        QCOMPARE(out.purgedAttachmentIds, QStringList({"att-gone"}));

        QCOMPARE(out.conversations.size(), 2);
        const auto &cleared = out.conversations[0];
        QCOMPARE(cleared.id(), "c1");
        QCOMPARE(cleared.title(), "Bob");
        QCOMPARE(cleared.unread(), 0);
        QVERIFY(!cleared.lastAt());
        QCOMPARE(cleared.preview(), "开始聊天");
        // An entry whose last message is at the cutoff comes back unchanged.
        QCOMPARE(out.conversations[1], freshEntry);
    }

    void retentionReplies_data()
    {
        QTest::addColumn<QJsonValue>("cutoff");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("purged");
        // `checked` means the check completed, `purged` that it removed something. A null or empty
        // cutoff completes with nothing to purge; an unreadable date or a refused request leaves
        // the check open, so a later reload tries again.
        QTest::newRow("null") << QJsonValue() << 200 << true << false;
        QTest::newRow("empty") << QJsonValue("") << 200 << true << false;
        QTest::newRow("unparsable") << QJsonValue("soon") << 200 << false << false;
        QTest::newRow("refused") << QJsonValue(kCutoff) << 500 << false << false;
        QTest::newRow("cutoff") << QJsonValue(kCutoff) << 200 << true << true;
    }
    void retentionReplies()
    {
        QFETCH(QJsonValue, cutoff);
        QFETCH(int, status);
        SocialFixture f;
        f.reply("GET /chat/retention", status, status == 200 ? QJsonObject{{"cutoff_at", cutoff}} : apiError("x"));
        // The last message is a month older than kCutoff, so whether it is still there shows if
        // the purge ran.
        f.replyConversations({conversationJson("c1", "2024-02-01T00:00:00Z")});
        f.reload(); // starts the first check
        QTEST(f.social->retention()->retentionChecked(), "checked");
        QFETCH(bool, purged);
        QCOMPARE(!f.social->lists()->conversations().first().lastMessage(), purged);
        QCOMPARE(f.social->lists()->chatList()->index(0).data(ChatListModel::PreviewRole).toString(),
                 purged ? "开始聊天" : "hi");

        // A reload checks again only while no check has completed.
        const int checks = f.sent("GET /chat/retention");
        f.reload();
        QCOMPARE(f.sent("GET /chat/retention"), checks + (f.social->retention()->retentionChecked() ? 0 : 1));
    }

    void equalCutoffPurgesOnlyWhenForced()
    {
        SocialFixture f;
        f.reply("GET /chat/retention", 200, {{"cutoff_at", kCutoff}});
        // This check completes and records the cutoff while there is nothing old to purge.
        f.reload();
        QVERIFY(f.social->retention()->retentionChecked());

        // The server lists an old last message again, and the thread holds old messages.
        f.replyConversations({conversationJson("c1", "2024-02-01T00:00:00Z")});
        // Does not check again, since a check has completed, so the old last message stays in the
        // list.
        f.reload();
        f.social->thread()->setMessages({message("old", kCutoffMicros - 1, withAttachment("att-1")),
                                         message("voice", kCutoffMicros - 1, withAttachment("local-r1"))});

        // The server names the cutoff already recorded, and without force that purges nothing.
        observe(f.social->syncRetention());
        QVERIFY(f.social->lists()->conversations().first().lastMessage());
        QCOMPARE(f.social->thread()->messages().size(), 2);

        const auto changes = f.socialChanges->size();
        observe(f.social->syncRetention(true));
        QVERIFY(!f.social->lists()->conversations().first().lastMessage());
        QVERIFY(f.social->thread()->messages().isEmpty());
        // The list and the thread are both purged, yet `changed` is announced once.
        QCOMPARE(f.socialChanges->size(), changes + 1);
    }

    void laterCutoffPurgesWithoutForce()
    {
        SocialFixture f;
        // Earlier than the last message of 2024-02-01, so the first check removes nothing. The
        // later cutoff below passes that date and purges without force.
        f.reply("GET /chat/retention", 200, {{"cutoff_at", "2024-01-01T00:00:00Z"}});
        f.replyConversations({conversationJson("c1", "2024-02-01T00:00:00Z")});
        f.reload();
        QVERIFY(f.social->lists()->conversations().first().lastMessage());
        f.reply("GET /chat/retention", 200, {{"cutoff_at", kCutoff}});
        observe(f.social->syncRetention());
        QVERIFY(!f.social->lists()->conversations().first().lastMessage());
        QCOMPARE(f.social->retention()->retentionCutoff()->microsSinceEpoch(), kCutoffMicros);
    }

    void checksShareOneRequest()
    {
        SocialFixture f;
        f.hold("GET /chat/retention");
        auto a = observe(f.social->syncRetention());
        auto b = observe(f.social->syncRetention());
        QCOMPARE(f.sent("GET /chat/retention"), 1);
        // One answer finishes both callers. The index counts requests still open, so 0 is the only
        // one held.
        f.transport->answer(0, FakeTransport::json(200, {{"cutoff_at", QJsonValue()}}));
        QVERIFY(a->done && b->done);
    }

    // A forced purge asked for during a plain check waits for it, then asks the server again.
    void forcedCheckDoesNotJoinAPlainOne()
    {
        SocialFixture f;
        f.hold("GET /chat/retention");
        auto plain = observe(f.social->syncRetention());
        auto forced = observe(f.social->syncRetention(true));
        f.transport->answer(0, FakeTransport::json(200, {{"cutoff_at", kCutoff}}));
        QVERIFY(plain->done && !forced->done);
        // The forced check sent its own request once the plain one was answered.
        QCOMPARE(f.sent("GET /chat/retention"), 2);

        // Added after the plain check has ended, and the next answer repeats the same cutoff, so
        // only the forced purge can remove it.
        f.social->thread()->setMessages({message("old", kCutoffMicros - 1)});
        f.transport->answer(0, FakeTransport::json(200, {{"cutoff_at", kCutoff}}));
        QVERIFY(forced->done);
        QVERIFY(f.social->thread()->messages().isEmpty());
    }

    void sweepsOnlyOurVideoFolders()
    {
        QTemporaryDir temp, outside;
        makeDir(temp.path() + "/tavro-video-1");
        // Nothing after the prefix still counts as a match: this folder and tavro-video-1 are the
        // two removed. Other letter case, a deeper level or a plain file does not match.
        makeDir(temp.path() + "/tavro-video-");
        makeDir(temp.path() + "/Tavro-video-2");
        makeDir(temp.path() + "/other/tavro-video-3");
        makeDir(outside.path() + "/target");
        QFile(temp.path() + "/tavro-video-file").open(QIODevice::WriteOnly);
        // Links are removed, never followed.
        QVERIFY(QFile::link(outside.path() + "/target", temp.path() + "/tavro-video-link"));
        // This link goes with its folder, while the top-level tavro-video-link stays in place. The
        // target's file must outlive both.
        QVERIFY(QFile::link(outside.path() + "/target", temp.path() + "/tavro-video-1/inner-link"));

        QCOMPARE(clearPurgedMediaCache(temp.path()), 2);
        QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        // The order is case-sensitive, which puts "Tavro-video-2" before the lower-case names.
        left.sort();
        QCOMPARE(left, QStringList({"Tavro-video-2", "other", "tavro-video-file", "tavro-video-link"}));
        QVERIFY(QFile::exists(temp.path() + "/other/tavro-video-3/v.mp4"));
        QVERIFY(QFile::exists(outside.path() + "/target/v.mp4"));
        // A directory that does not exist counts as nothing removed.
        QCOMPARE(clearPurgedMediaCache(temp.path() + "/missing"), 0);
    }
};

QTEST_GUILESS_MAIN(TestSocialRetention)
#include "tst_social_retention.moc"
