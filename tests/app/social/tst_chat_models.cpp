/*
 * Checks how JSON from the server becomes ChatMessage, ChatAttachment and ConversationSummary
 * values: defaults, type failures, number truncation, time parsing, and the texts derived for
 * titles and previews. It also covers locally created pending messages, request ids and the
 * merging and ordering of conversations. A manual clock supplies the time used when a message has
 * no readable one, which keeps results exact. The chat-list reply is read by two routes, and their
 * results and error messages are compared. The zone set in initTestCase applies to all the tests
 * that follow it.
 */
#include "core/errors.h"
#include "manual_clock.h"
#include "social/chat_models.h"
#include "social/ids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <ctime>

using namespace tavro;

namespace {

// Microseconds since 1970, like the other times here. The time tests expect exactly this value
// whenever parsing falls back to the clock.
const qint64 kNow = 1'700'000'000'000'000;

// Without a time the last_at key is left out altogether, which is how a conversation without
// activity is written. The preferences object is present even when pinned is false.
ConversationSummary entry(const QString &id, std::optional<qint64> lastAtMicros, bool pinned = false)
{
    QJsonObject o{{"id", id}, {"preferences", QJsonObject{{"is_pinned", pinned}}}};
    if (lastAtMicros)
        o.insert("last_at", Instant::fromMicros(*lastAtMicros).toIso8601());
    return ConversationSummary::fromMap(o);
}

// JSON text written with single quotes, for readable replies that QJsonObject cannot build
// (repeated keys, numbers beyond 2^53).
QByteArray json(const char *singleQuoted)
{
    // Every single quote is replaced, so a quote inside a text needs a backslash before it: x\'y
    // becomes x\"y, a valid JSON escape.
    return QByteArray(singleQuoted).replace('\'', '"');
}

ConversationSummary withLast(const QJsonObject &message)
{
    return ConversationSummary::fromMap(QJsonObject{{"id", "c"}, {"last_message", message}});
}

} // namespace

class TestChatModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A zone east of UTC, so that local and UTC times differ.
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library read TZ again, as changing the environment alone need not affect a
        // zone it has already loaded.
        tzset();
    }

    void messageDefaults()
    {
        test::ManualClock clock(kNow);
        // With no created_at in the map, the message takes its time from the clock passed in.
        const ChatMessage m = ChatMessage::fromMap(QJsonObject{{"id", "m1"}}, &clock);
        QCOMPARE(m.id(), "m1");
        QCOMPARE(m.type(), "text");
        QCOMPARE(m.body(), "");
        QCOMPARE(m.seq(), 0);
        QVERIFY(!m.retracted() && !m.attachment() && m.replyToId().isNull() && m.forwardFromId().isNull());
        QCOMPARE(m.readCount(), 0);
        QCOMPARE(m.memberCount(), 0);
        QCOMPARE(m.delivery(), MessageDelivery::Sent);
        QVERIFY(m.errorText().isNull());
        QCOMPARE(m.createdAt().microsSinceEpoch(), kNow);
        QVERIFY(!m.createdAt().isUtc());

        // An empty map still gives a usable attachment: a placeholder name, a generic type and
        // size 0. Duration has no default, so an unknown length stays distinct from 0 ms.
        const ChatAttachment a = ChatAttachment::fromMap({});
        QCOMPARE(a.filename(), "文件");
        QCOMPARE(a.mime(), "application/octet-stream");
        QCOMPARE(a.kind(), "file");
        QCOMPARE(a.sizeBytes(), 0);
        QVERIFY(!a.durationMs() && !a.expired());
    }

    // Wrongly typed text and number keys fail the whole conversion; flags and nested objects
    // of another type never do.
    void typeFailures_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<bool>("fails");
        QTest::newRow("body number") << QJsonObject{{"body", 3}} << true;
        QTest::newRow("seq text") << QJsonObject{{"seq", "3"}} << true;
        QTest::newRow("created_at number") << QJsonObject{{"created_at", 5}} << true;
        QTest::newRow("reply_to_id number") << QJsonObject{{"reply_to_id", 9}} << true;
        QTest::newRow("size_bytes text")
            << QJsonObject{{"attachment", QJsonObject{{"size_bytes", "12"}}}} << true;
        QTest::newRow("retracted text") << QJsonObject{{"retracted", "true"}} << false;
        QTest::newRow("attachment array") << QJsonObject{{"attachment", QJsonArray{1}}} << false;
        // An explicit null counts as a missing key, so it yields the default instead of a type
        // failure.
        QTest::newRow("nulls") << QJsonObject{{"body", QJsonValue()}, {"seq", QJsonValue()}} << false;
    }
    void typeFailures()
    {
        QFETCH(QJsonObject, message);
        QFETCH(bool, fails);
        bool failed = false;
        try {
            ChatMessage::fromMap(message);
        } catch (const StateError &) {
            failed = true;
        }
        QCOMPARE(failed, fails);
    }

    void numbersAndFlags()
    {
        const ChatMessage m = ChatMessage::fromMap(QJsonObject{
            {"seq", 12.9}, {"read_count", -2.5}, {"retracted", "true"},
            {"attachment", QJsonObject{{"expired", 1}, {"duration_ms", 1500.7}, {"size_bytes", 9007199254740993.0}}}});
        // Fractions are cut toward zero, not rounded or floored: 12.9 becomes 12, and -2.5 becomes
        // -2 where flooring would give -3.
        QCOMPARE(m.seq(), 12);
        QCOMPARE(m.readCount(), -2);
        // A flag is set only by a JSON true. The text "true" and the number 1 both read as false.
        QVERIFY(!m.retracted());
        QVERIFY(!m.attachment()->expired());
        QCOMPARE(m.attachment()->durationMs(), 1500);
        QCOMPARE(ChatMessage::fromMap(QJsonObject{{"retracted", true}}).retracted(), true);
    }

    void times_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<qint64>("micros");
        QTest::newRow("utc with microseconds") << "2024-05-06T07:08:09.123456Z" << qint64(1714979289123456);
        // 15:08:09 at +08:00 is 07:08:09 UTC, the same second as in the row above.
        QTest::newRow("offset") << "2024-05-06T15:08:09.000001+08:00" << qint64(1714979289000001);
        QTest::newRow("one fraction digit") << "2024-05-06T07:08:09.5Z" << qint64(1714979289500000);
        // Digits after the sixth are dropped, so .123456789 keeps 123456 microseconds.
        QTest::newRow("nine fraction digits") << "2024-05-06T07:08:09.123456789Z" << qint64(1714979289123456);
        // 23:38:09 at -07:30 is 07:08:09 UTC on the next day, so the offset has to carry across
        // midnight.
        QTest::newRow("no fraction, negative offset") << "2024-05-05T23:38:09-07:30" << qint64(1714979289000000);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800000000);
        // One microsecond before the epoch is a real time, so -1 cannot serve as a mark for failed
        // parsing.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59.999999Z" << qint64(-1);
        // 2023 is not a leap year. An impossible date is not rolled over to March 1 but falls back
        // to the clock, as do hour 24 and unparsable text.
        QTest::newRow("no such day") << "2023-02-29T00:00:00Z" << kNow;
        QTest::newRow("hour 24") << "2024-05-06T24:00:00Z" << kNow;
        QTest::newRow("space separator") << "2024-05-06 07:08:09.123456Z" << qint64(1714979289123456);
        QTest::newRow("unparsable") << "yesterday" << kNow;
    }
    void times()
    {
        QFETCH(QString, createdAt);
        QFETCH(qint64, micros);
        test::ManualClock clock(kNow);
        const Instant t = ChatMessage::fromMap(QJsonObject{{"created_at", createdAt}}, &clock).createdAt();
        QCOMPARE(t.microsSinceEpoch(), micros);
        // The instant is kept in local time even when the text ends in Z; only the microseconds
        // are the same as in UTC.
        QVERIFY(!t.isUtc());
        // A time without zone is local time.
        const Instant local = ChatMessage::fromMap(QJsonObject{{"created_at", "2024-05-06T07:08:09"}}).createdAt();
        QCOMPARE(local.toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime));
    }

    void pendingAndLocalState()
    {
        const QString requestId = newRequestId();
        const ChatMessage p = ChatMessage::pending("hi", requestId, "c1", "u1", Instant::fromMicros(kNow));
        QCOMPARE(p.id(), "pending-" + requestId);
        // This is 2^62, a fixed placeholder far above ordinary sequence numbers, used until the
        // message has a real one.
        QCOMPARE(p.seq(), qint64(4611686018427387904));
        QCOMPARE(p.delivery(), MessageDelivery::Sending);
        QVERIFY(p.isMine(QStringLiteral("u1")));
        QVERIFY(!p.isMine(QString()));
        // Retrying needs both a failed delivery and a request id: this message is still sending,
        // and the anonymous one below has failed but has an empty id.
        QVERIFY(!p.canRetry());

        const ChatMessage failed = p.copyWith(MessageDelivery::Failed, QStringLiteral("boom"));
        QVERIFY(failed.canRetry());
        QCOMPARE(failed.errorText(), "boom");
        // copyWith does not carry the old error over; leaving the argument out clears it.
        QVERIFY(failed.copyWith(MessageDelivery::Failed).errorText().isNull());
        QCOMPARE(failed.body(), "hi");
        const ChatMessage anonymous = ChatMessage::pending("x", "", "c1", "u1", Instant::fromMicros(kNow));
        QVERIFY(!anonymous.copyWith(MessageDelivery::Failed).canRetry());
    }

    void requestIdFormat()
    {
        // The shape of a random UUID in lower case: the third group starts with version digit 4,
        // the fourth with 8, 9, a or b.
        static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = newRequestId();
            QVERIFY2(uuid.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
    }

    void video_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<QString>("videoMime");
        // A generic MIME type does not rule out video: the extension decides, whatever its case.
        QTest::newRow("mov by name") << "Clip.MOV" << "application/octet-stream" << true << "video/quicktime";
        QTest::newRow("m4v") << "a.m4v" << "application/octet-stream" << true << "video/mp4";
        // A MIME type that already names a video wins over the extension and is returned with its
        // original spelling.
        QTest::newRow("mime kept") << "x.bin" << "Video/WebM" << true << "Video/WebM";
        QTest::newRow("webm") << "x.webm" << "" << true << "video/webm";
        QTest::newRow("avi") << "x.AVI" << "" << true << "video/x-msvideo";
        // An inner .mp4 does not make a video when the name ends in .txt. videoMime still answers
        // video/mp4 here, so isVideo has to be asked first.
        QTest::newRow("not video") << "x.mp4.txt" << "text/plain" << false << "video/mp4";
    }
    void video()
    {
        QFETCH(QString, filename);
        QFETCH(QString, mime);
        const ChatAttachment a("a", filename, mime, "file", 0);
        QTEST(a.isVideo(), "isVideo");
        QTEST(a.videoMime(), "videoMime");
    }

    void summaryFields()
    {
        const auto c = ConversationSummary::fromMap(QJsonObject{
            {"id", "c1"}, {"unread", 3.7},
            {"peer", QJsonObject{{"public_id", "bob"}, {"kind", "group"}, {"official", true}, {"avatar_png", "iVBO"}}},
            {"preferences", QJsonObject{{"is_pinned", true}, {"updated_at", "2024-01-02T03:04:05.000007Z"}}}});
        // There is no title or kind at the top level, so both come from the peer.
        QCOMPARE(c.title(), "bob");
        QCOMPARE(c.kind(), "group");
        QVERIFY(c.isGroup() && c.official() && c.isPinned() && c.hasPreferences() && !c.notificationsMuted());
        QCOMPARE(c.avatarPng(), "iVBO");
        QCOMPARE(c.unread(), 3);
        // Unlike a message's createdAt, the preference time stays in UTC.
        QVERIFY(c.updatedAt()->isUtc());

        // The preferences survive a round trip with their microseconds.
        const QJsonObject prefs = c.preferences();
        QCOMPARE(prefs.value("updated_at").toString(), "2024-01-02T03:04:05.000007Z");
        // Starts from a conversation without preferences, so the pin and the time checked below
        // can only come from the map passed in.
        const auto back = ConversationSummary::fromMap(QJsonObject{{"id", "c1"}}).withPreferences(prefs);
        QCOMPARE(back.isPinned(), true);
        QCOMPARE(back.updatedAt(), c.updatedAt());
        QVERIFY(back.hasPreferences());

        QCOMPARE(ConversationSummary::fromMap(QJsonObject{{"id", "x"}}).title(), "会话");
        // An empty title is kept as given. Only a missing or null title falls through to the
        // peer's names, and then to the fixed text checked above.
        QCOMPARE(ConversationSummary::fromMap(QJsonObject{{"title", ""}, {"peer", QJsonObject{{"public_id", "b"}}}}).title(), "");
        QCOMPARE(ConversationSummary::fromMap(QJsonObject{{"title", QJsonValue()}, {"peer", QJsonObject{{"display_name", "B"}}}}).title(), "B");
        // Preferences of the wrong type count as absent and do not fail the conversion.
        QVERIFY(!ConversationSummary::fromMap(QJsonObject{{"preferences", QJsonArray()}}).hasPreferences());
        QCOMPARE(ConversationSummary::fromMap(QJsonObject{}).kind(), "direct");
    }

    // The chat-list reply goes through a faster parser than Qt's document; it must read every
    // reply exactly as the general conversion does, failures included.
    void fastReaderAgrees_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("fails");
        // Puts escapes, a surrogate pair, a zone offset and fractional numbers into one reply. The
        // seq is 2^53 + 1, which a double cannot hold exactly, so a difference in how the two
        // readers treat large integers would show.
        const QByteArray full = json(
            "{'conversations':[{'id':'c1','kind':'group','title':'T \\u00e9\\n\\ud83d\\ude00',"
            "'unread':3.7,'last_at':'2024-05-06T07:08:09.123456+08:00',"
            "'peer':{'public_id':'bob','official':true,'avatar_png':'iVBO','display_name':'B'},"
            "'preferences':{'is_pinned':true,'notifications_muted':false,'updated_at':'2024-01-02T03:04:05.000007Z'},"
            "'last_message':{'id':'m','seq':9007199254740993,'read_count':-2.5,'retracted':1,'body':'x\\'y',"
            "'attachment':{'id':'a','size_bytes':12.0,'duration_ms':1500.7,'expired':true,'kind':'voice'}}}]}");
        QTest::newRow("every field") << full << false;
        QTest::newRow("defaults") << json("{'conversations':[{},{'id':'c2','peer':{'kind':'group','public_id':'p'}}]}") << false;
        QTest::newRow("nulls") << json("{'conversations':[{'id':null,'title':null,'peer':null,'last_message':null,'preferences':null}]}") << false;
        // List items that are not objects are passed over, so only c3 remains.
        QTest::newRow("other items skipped") << json("{'conversations':[1,'x',null,[],{'id':'c3'}]}") << false;
        // A conversations value of another type, like a missing one, means an empty list and not
        // an error.
        QTest::newRow("not a list") << json("{'conversations':{'id':'c'}}") << false;
        QTest::newRow("missing list") << json("{'other':[]}") << false;
        // The last value wins even when it is null: the id is b, and the title x is discarded.
        QTest::newRow("last of a repeated key") << json("{'conversations':[{'id':'a','id':'b','title':'x','title':null}]}") << false;
        QTest::newRow("wrong types of flags and objects") << json("{'conversations':[{'id':'c','peer':[1],'preferences':'yes','last_message':{'retracted':'true','attachment':[]}}]}") << false;
        QTest::newRow("text where a number belongs") << json("{'conversations':[{'id':'c','unread':'3'}]}") << true;
        QTest::newRow("number where a text belongs") << json("{'conversations':[{'id':7}]}") << true;
        QTest::newRow("nested type failure") << json("{'conversations':[{'id':'c','last_message':{'attachment':{'size_bytes':'1'}}}]}") << true;
        // 2^64 - 1 does not fit a signed 64-bit count. It has to fail rather than wrap to -1, and
        // 1e300 below has to fail for the same reason.
        QTest::newRow("number out of range") << json("{'conversations':[{'id':'c','unread':18446744073709551615}]}") << true;
        QTest::newRow("huge double") << json("{'conversations':[{'id':'c','unread':1e300}]}") << true;
        // Unlike a wrong type, unreadable time text is no failure.
        QTest::newRow("unparsable time") << json("{'conversations':[{'id':'c','last_at':'yesterday','last_message':{'created_at':'soon'}}]}") << false;
    }
    void fastReaderAgrees()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, fails);
        // Both readers get the same fixed clock. With a running one, the fallback time for 'soon'
        // could differ between two correct results.
        test::ManualClock clock(kNow);
        // Turns a StateError into its message so that both outcomes can be compared as values. An
        // empty message stands for success.
        auto convert = [&](auto read) -> std::pair<QList<ConversationSummary>, QString> {
            try {
                return {read(), {}};
            } catch (const StateError &e) {
                return {{}, e.message()};
            }
        };
        const auto fast = ConversationListReply::read(reply);
        // The fast reader has to accept the reply even in the failing rows: wrong types are
        // reported later, by entries(), not by read().
        QVERIFY(fast);
        const auto expected = convert([&] { return ConversationListReply::entriesOf(QJsonDocument::fromJson(reply).object(), &clock); });
        const auto actual = convert([&] { return fast->entries(&clock); });
        // Tests the general conversion against the table first, so two readers that agree on the
        // wrong outcome still fail.
        QCOMPARE(!expected.second.isEmpty(), fails);
        QCOMPARE(actual.second, expected.second);
        QCOMPARE(actual.first.size(), expected.first.size());
        QVERIFY(actual.first == expected.first);
    }

    // What the fast parser does not take goes the general way, which reports it.
    void fastReaderDeclines()
    {
        // In order: broken syntax, an array and a null at the top level, empty input, and a byte
        // that is not valid UTF-8.
        const QByteArrayList replies{"{\"conversations\":[}", "[]", "null", "", "{\"a\":\"\xff\"}"};
        for (const QByteArray &reply : replies)
            QVERIFY2(!ConversationListReply::read(reply), reply.constData());
    }

    void normalized()
    {
        // One day in microseconds.
        const qint64 day = 86'400'000'000;
        const auto a = entry("1", std::nullopt, true);
        const auto b = entry("2", kNow - day);
        const auto c = entry("3", kNow);
        const auto b2 = entry("2", kNow + day);
        QStringList ids;
        // The quote mark shows which copy of conversation 2 survived: it is added only when the
        // time equals that of b2.
        for (const auto &e : ConversationSummary::normalized({a, b, c, b2}))
            ids << e.id() + (e.lastAt() == b2.lastAt() ? "'" : "");
        // The pinned entry leads although it has no activity. b2 replaces b, and its time, one day
        // after c, puts it before 3.
        QCOMPARE(ids, QStringList({"1", "2'", "3"}));

        ids.clear();
        for (const auto &e : ConversationSummary::normalized({entry("a", std::nullopt), entry("b", std::nullopt)}))
            ids << e.id();
        // With neither pin nor time to tell them apart, the entries come out with the higher id
        // first, so the order does not keep that of the input.
        QCOMPARE(ids, QStringList({"b", "a"}));

        // No activity sorts as 1970-01-01 local, after any later activity and before none.
        ids.clear();
        // Local midnight in this zone is 8 hours before the UTC epoch, so y at time 0 is the later
        // one. Were the two treated as equal, z would come first by id, as b does above.
        for (const auto &e : ConversationSummary::normalized({entry("z", std::nullopt), entry("y", 0)}))
            ids << e.id();
        QCOMPARE(ids, QStringList({"y", "z"}));
    }

    void preview_data()
    {
        QTest::addColumn<QJsonObject>("lastMessage");
        QTest::addColumn<QString>("preview");
        // Wraps attachment fields in a message that has no body.
        const auto att = [](QJsonObject a) { return QJsonObject{{"attachment", a}}; };
        QTest::newRow("retracted") << QJsonObject{{"retracted", true}, {"body", "x"}} << "消息已撤回";
        // Outer whitespace is trimmed and the inner line break becomes a space, giving a single
        // line.
        QTest::newRow("text lines") << QJsonObject{{"body", "  a\nb \n"}} << "a b";
        QTest::newRow("empty body") << QJsonObject{} << "";
        // Expiry is checked before the kind, so an expired image is not announced as an image.
        QTest::newRow("expired") << att({{"expired", true}, {"kind", "image"}}) << "文件已过期";
        QTest::newRow("image") << att({{"kind", "image"}}) << "[图片]";
        // No kind is given, so it defaults to file; the .mp4 extension is what makes this a video.
        QTest::newRow("video") << att({{"filename", "v.mp4"}}) << "[视频] v.mp4";
        // Seconds are rounded up: 1001 ms shows as 2. A length of 0 is left out, just like an
        // unknown one.
        QTest::newRow("voice 1001 ms") << att({{"kind", "voice"}, {"duration_ms", 1001}}) << "[语音] 2 秒";
        QTest::newRow("voice 0 ms") << att({{"kind", "voice"}, {"duration_ms", 0}}) << "[语音]";
        QTest::newRow("voice no duration") << att({{"kind", "voice"}}) << "[语音]";
        QTest::newRow("file") << att({{"filename", "a.pdf"}}) << "[文件] a.pdf";
    }
    void preview()
    {
        QFETCH(QJsonObject, lastMessage);
        QTEST(withLast(lastMessage).preview(), "preview");
        // A conversation with no last message gets an invitation to chat, whereas a last message
        // with an empty body previews as empty text.
        QCOMPARE(ConversationSummary::fromMap(QJsonObject{{"id", "c"}}).preview(), "开始聊天");
    }
};

QTEST_GUILESS_MAIN(TestChatModels)
#include "tst_chat_models.moc"
