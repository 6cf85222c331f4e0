// Message records and transcripts: grouping and placement of records, the texts, the byte
// fetch's limits, the records page's searches and older pages, the transcript's pages and
// attachments, and the end to end road: an administrator of the chat service finds a
// conversation's records and plays a voice record.
#include "../screens/page_harness.h"
#include "admin/r3w8n_records.h"
#include "console_fixture.h"
#include "demo_seed.h"
#include "media/voice_io.h"
#include "media/voice_wav.h"
#include "social/media_cache_io.h"
#include "social/record_file_io.h"
#include "core/user_paths_io.h"
#include "test_helpers.h"

#include "win32/win32_wave.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

// Lets QTest carry such a list in a data column. It has to stand outside any namespace and before
// the first addColumn that uses the type.
Q_DECLARE_METATYPE(QList<QJsonObject>)

namespace {

// Text that doesn't parse gives an empty object rather than a failure, so a typing error in a row
// shows up as a message with no fields.
QJsonObject record(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

QList<QJsonObject> records(const char *json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out.append(v.toObject());
    return out;
}

// Makes 32 bytes of sample data per millisecond, all of one value: tone(800) wraps 25,600 bytes.
// The playback test relies on this length when it moves its clock.
QByteArray tone(int ms)
{
    return pcmWav(QByteArray(ms * 32, '\x10'));
}

} // namespace

class TestR3W8NRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void grouping_data()
    {
        QTest::addColumn<QList<QJsonObject>>("messages");
        // Heads are the indexes of the message that opens each group, in order of arrival, not the
        // groups' keys.
        QTest::addColumn<QList<qsizetype>>("heads");
        QTest::newRow("same pair key, two conversations: one group, the first")
            << records(R"([{"pair_key": "a|b", "conversation_id": "c1"}, {"pair_key": "a|b", "conversation_id": "c2"}])")
            << QList<qsizetype>{0};
        QTest::newRow("no pair key groups by conversation")
            << records(R"([{"conversation_id": "c1"}, {"conversation_id": "c2"}, {"conversation_id": "c1"}])")
            << QList<qsizetype>{0, 1};
        // A pair key wins over the conversation, and the two kinds of key never match each other:
        // index 1 groups by c1, index 2 opens its own group for y although it is also in c1, and
        // index 3 joins x without any conversation id. That leaves heads 0, 1 and 2.
        QTest::newRow("order of first arrival")
            << records(R"([{"pair_key": "x", "conversation_id": "c9"}, {"conversation_id": "c1"}, {"pair_key": "y", "conversation_id": "c1"}, {"pair_key": "x"}])")
            << QList<qsizetype>{0, 1, 2};
        QTest::newRow("empty") << QList<QJsonObject>() << QList<qsizetype>();
    }
    void grouping()
    {
        QFETCH(QList<QJsonObject>, messages);
        QTEST(recordGroupHeads(messages), "heads");
    }

    void texts_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("attachment");
        // Retraction comes before everything else: it replaces the body and also hides the
        // attachment, so nothing of the message can be opened.
        QTest::newRow("retracted with attachment")
            << record(R"({"retracted": true, "body": "hi", "attachment": {"id": "a1", "filename": "x.png", "kind": "image"}})")
            << "消息已撤回" << "";
        QTest::newRow("retracted must be JSON true")
            << record(R"({"retracted": "true", "body": "hi"})") << "hi" << "";
        // An expired attachment replaces even a body that is present, and is no longer offered for
        // opening.
        QTest::newRow("expired beats the body")
            << record(R"({"body": "see", "attachment": {"id": "a1", "filename": "x.png", "expired": true}})")
            << "文件已过期" << "";
        QTest::newRow("body") << record(R"({"body": "你好", "msg_type": "text"})") << "你好" << "";
        // An empty body falls back to the message type in brackets, and an attachment without a
        // file name gets a general word in its place.
        QTest::newRow("no body: the type")
            << record(R"({"body": "", "msg_type": "voice", "attachment": {"id": "a2", "kind": "voice"}})")
            << "[voice]" << "文件";
        QTest::newRow("file") << record(R"({"msg_type": "file", "attachment": {"id": "a3", "filename": "报告.pdf"}})")
                              << "[file]" << "报告.pdf";
    }
    void texts()
    {
        QFETCH(QJsonObject, message);
        QTEST(recordText(message), "text");
        // The attachment is optional; for retracted, expired and plain text messages there is
        // none, which the rows write as an empty name.
        const auto attachment = recordAttachment(message);
        QTEST(attachment ? attachment->filename() : QString(), "attachment");
    }

    void placement_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<bool>("left");
        // The side comes from comparing ids: left when the sender's id sorts before the first
        // receiver's. The two people of a conversation thus keep opposite sides, whoever is
        // looking.
        QTest::newRow("u1 to u2: left") << record(R"({"sender": {"id": "u1"}, "receivers": [{"id": "u2"}]})") << true;
        QTest::newRow("u2 to u1: right") << record(R"({"sender": {"id": "u2"}, "receivers": [{"id": "u1"}]})") << false;
        // "m" sorts before "z", so left. Had the second receiver, "a", been used, the record would
        // be on the right.
        QTest::newRow("only the first receiver counts")
            << record(R"({"sender": {"id": "m"}, "receivers": [{"id": "z"}, {"id": "a"}]})") << true;
        QTest::newRow("no receivers: right") << record(R"({"sender": {"id": "u1"}})") << false;
        QTest::newRow("names without ids") << record(R"({"sender": {"display_name": "Bo"}, "receivers": [{"display_name": "Al"}]})")
                                           << false;
        // Upper case letters have lower code units: "Z" is 0x5A and "a" is 0x61, so "Zed" comes
        // first. A comparison that ignored case would put it on the right.
        QTest::newRow("code units, not case") << record(R"({"sender": {"id": "Zed"}, "receivers": [{"id": "amy"}]})") << true;
    }
    void placement()
    {
        QFETCH(QJsonObject, message);
        QTEST(recordOnLeft(message), "left");
    }

    void times()
    {
        // Built in local time and sent through UTC, so the expected text holds in whatever time
        // zone the test runs. Month and day have no leading zero, hours and minutes do.
        const QDateTime local(QDate(2026, 3, 5), QTime(7, 4));
        QCOMPARE(recordTime(local.toUTC().toString(Qt::ISODate)), QStringLiteral("3月5日 07:04"));
        // Text that is no date and a JSON null both give a null string, so callers can tell "no
        // time" without an exception.
        QVERIFY(recordTime(QStringLiteral("yesterday")).isNull());
        QVERIFY(recordTime(QJsonValue()).isNull());
    }

    // The limit is the declared size before asking and the bytes that arrive; 30 s per request.
    void byteFetchLimits()
    {
        ConsoleFixture f;
        f.server.route("GET", "/admin-api/r3w8n/attachments/small", [](const RecordedRequest &) {
            FakeReply reply;
            reply.contentType = "application/octet-stream";
            reply.body = "bytes";
            return reply;
        });
        f.server.route("GET", "/admin-api/r3w8n/attachments/huge", [](const RecordedRequest &) {
            FakeReply reply;
            reply.contentType = "application/octet-stream";
            // One byte over the limit, the smallest body that must be refused.
            reply.body = QByteArray(kRecordBytesLimit + 1, 'x');
            return reply;
        });
        f.server.route("GET", "/admin-api/r3w8n/attachments/slow", [](const RecordedRequest &) { return FakeReply::held(); });
        QPointer<AuthController> auth = f.auth.get();
        // Runs one fetch to its end and returns the text a user would see, or a marker for success
        // or a hang, so each case below is a single comparison.
        auto failure = [&](const ChatAttachment &a) {
            auto out = observe(fetchRecordAttachment(auth, a));
            // The plain wait function is needed here: the QTRY macros leave with an empty return,
            // which doesn't compile in a lambda that returns text.
            if (!QTest::qWaitFor([&] { return out->done; }))
                return QStringLiteral("<still waiting>");
            return out->error ? consoleFailureText(out->error) : QStringLiteral("<ok>");
        };

        // The limit is inclusive: a declared size of exactly kRecordBytesLimit is still fetched.
        const ChatAttachment atLimit("small", "a.bin", "application/octet-stream", "file", kRecordBytesLimit);
        QCOMPARE(QCoro::waitFor(fetchRecordAttachment(auth, atLimit)), QByteArray("bytes"));
        const qsizetype asked = f.server.requests().size();
        QCOMPARE(failure(ChatAttachment("small", "a.bin", "", "file", kRecordBytesLimit + 1)), QStringLiteral("超过内联读取上限"));
        QCOMPARE(f.server.requests().size(), asked); // refused before asking
        // Only 10 bytes are declared, so the check before asking passes and the count of bytes
        // that arrive has to stop it.
        QCOMPARE(failure(ChatAttachment("huge", "a.bin", "", "file", 10)), QStringLiteral("超过内联读取上限"));
        // No route was set up for this id, so the refusal is the chat service's own; the status
        // goes into the text.
        QCOMPARE(failure(ChatAttachment("gone", "a.bin", "", "file", 10)), QStringLiteral("附件访问失败 (404)"));

        auto slow = observe(fetchRecordAttachment(auth, ChatAttachment("slow", "a.bin", "", "file", 10)));
        QTRY_COMPARE(f.server.openHeldConnections(), 1);
        // Stops one millisecond short of the limit. Events are then processed so that a timer
        // firing too early would show, and the last millisecond must end the request.
        f.clock.advance(kRecordFetchTimeoutMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!slow->done);
        f.clock.advance(1);
        QTRY_VERIFY(slow->done);
        QVERIFY(errorIs<TimeoutError>(slow->error));
        QTRY_COMPARE(f.server.openHeldConnections(), 0); // the request was ended, not left running

        // The ids go into the path as one encoded segment: the server reads them back whole,
        // with no query split off (it records paths decoded).
        failure(ChatAttachment("a?x=1#y", "a.bin", "", "file", 1));
        QCOMPARE(f.server.requests().last().path, QStringLiteral("/admin-api/r3w8n/attachments/a?x=1#y"));
        QVERIFY(f.server.requests().last().query.isEmpty());
    }

    // Older pages keep the search they belong to, whatever the field holds meanwhile.
    void recordsPageSearchesAndOlderPages()
    {
        ConsoleFixture f;
        // Two records to a page makes three records in a conversation take two pages.
        f.store.setConsolePageSize(2);
        f.store.addConversation("c1", "carol", "dave");
        f.store.addConversation("c2", "root", "ops");
        // The last argument counts back in time, so larger is older: c1 gets 30, 29 and 28, c2
        // gets 20, 19 and 18. The first page is therefore the 18 and 19 of c2.
        for (int i = 0; i < 3; ++i)
            f.store.addMessage("c1", "carol", QStringLiteral("c1 第%1条").arg(i), 30 - i);
        for (int i = 0; i < 3; ++i)
            f.store.addMessage("c2", "ops", QStringLiteral("c2 第%1条").arg(i), 20 - i);
        R3W8NRecordsState page;
        QCOMPARE(page.body(), R3W8NRecordsState::Body::Spinner);
        page.setAuth(f.auth.get());
        QTRY_VERIFY(!page.loading());
        // An empty search still sends q, with no value, instead of leaving it out.
        QCOMPARE(f.server.requests().last().query.toString(QUrl::FullyEncoded), QStringLiteral("grouped=true&q="));
        QCOMPARE(page.groupRows().size(), 1); // the two newest records are both of c2
        QCOMPARE(page.more(), R3W8NRecordsState::More::LoadMore);

        // Setting the query only changes the field; load submits it. The outer spaces are gone by
        // the time it is sent, as the older page's request shows further down.
        page.setQuery(QStringLiteral(" carol "));
        page.load();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.groupRows().size(), 1);
        QCOMPARE(page.groupRows()[0].toMap()["title"].toString(), QStringLiteral("carol 与 dave"));
        QCOMPARE(page.groupRows()[0].toMap()["initial"].toString(), QStringLiteral("c"));

        page.setQuery(QStringLiteral("ops")); // edited, not submitted
        page.loadMore();
        QCOMPARE(page.more(), R3W8NRecordsState::More::LoadingMore);
        QTRY_VERIFY(!page.loading());
        // The field says "ops" by now, but the older page belongs to the search for "carol". Using
        // the field would mix the results of two searches in one list.
        QCOMPARE(f.server.requests().last().query.queryItemValue("q"), QStringLiteral("carol"));
        // Two records from the first page and the one left over make three.
        QCOMPARE(page.messages().size(), 3);
        QCOMPARE(page.groupRows().size(), 1); // an older page of a group shown adds no card
        QCOMPARE(page.more(), R3W8NRecordsState::More::NoMore);

        // A failed older page keeps the list and says so in the snack bar.
        page.load();
        QTRY_VERIFY(!page.loading());
        QSignalSpy snacks(&page, &R3W8NPageBase::snack);
        // Replaces the store's answer from here on, so both the older page and the later search
        // fail on the same route.
        f.server.route("GET", "/admin-api/r3w8n/messages", [](const RecordedRequest &) {
            return FakeReply::json(500, QJsonObject());
        });
        // Taken before the failing call, so the comparison shows that the records already listed
        // were neither dropped nor doubled.
        const qsizetype held = page.messages().size();
        page.loadMore();
        QTRY_COMPARE(snacks.size(), 1);
        QVERIFY(snacks[0][0].toString().startsWith(QStringLiteral("加载失败：")));
        QCOMPARE(page.messages().size(), held);
        QCOMPARE(page.body(), R3W8NRecordsState::Body::Groups);

        // A failed search shows its text in place of the list.
        page.load();
        QTRY_VERIFY(!page.loading());
        // The same server failure has another effect on a new search: there is no list that
        // belongs to it, so the error takes the whole body.
        QCOMPARE(page.body(), R3W8NRecordsState::Body::Failed);
    }

    void newSearchSupersedesAnOlderPage()
    {
        ConsoleFixture f;
        f.store.setConsolePageSize(1);
        f.store.addConversation("c1", "carol", "dave");
        f.store.addMessage("c1", "carol", "one", 3);
        f.store.addMessage("c1", "dave", "two", 2);
        R3W8NRecordsState page;
        page.setAuth(f.auth.get());
        QTRY_VERIFY(!page.loading());
        // Only requests for older pages, which carry "before", are held. The others go on to the
        // store, so the new search gets a real answer while the older page hangs.
        f.server.route("GET", "/admin-api/r3w8n/messages", [&](const RecordedRequest &r) {
            if (r.query.hasQueryItem("before"))
                return FakeReply::held();
            return f.store.handle(r);
        });
        // The coroutine itself is observed here, since the test has to know when the superseded
        // request has ended, which the page's own state no longer shows.
        auto more = observe(page._loadMore());
        QTRY_COMPARE(f.server.openHeldConnections(), 1);
        page.setQuery("nobody");
        page.load();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.body(), R3W8NRecordsState::Body::NoRecords);
        // Now the older page times out. Its failure belongs to a search that was replaced, so it
        // must neither set an error nor change the empty result.
        f.clock.advance(ApiClient::kRequestTimeoutMs);
        QTRY_VERIFY(more->done);
        QCOMPARE(page.body(), R3W8NRecordsState::Body::NoRecords);
        QVERIFY(page.errorText().isNull());
    }

    void transcriptPages()
    {
        ConsoleFixture f;
        f.store.setConsolePageSize(2);
        // The id holds characters that would start a query and a fragment, so an unescaped path
        // would ask for conversation "c".
        f.store.addConversation("c?1#x", "carol", "dave");
        // Senders alternate and ages fall from 10 to 8, so m2 is the newest and the first page of
        // two holds m1 and m2.
        for (int i = 0; i < 3; ++i)
            f.store.addMessage("c?1#x", i % 2 ? "dave" : "carol", QStringLiteral("m%1").arg(i), 10 - i);
        R3W8NTranscriptState page;
        page.setAuth(f.auth.get());
        // The one request counted was made before the page had anything to load; setting the
        // account alone adds none.
        QCOMPARE(f.server.requests().size(), 1); // nothing without a conversation
        page.setConversationId("c?1#x");
        QTRY_VERIFY(!page.loading());
        QCOMPARE(f.server.requests().last().path, QStringLiteral("/admin-api/r3w8n/conversations/c?1#x/messages"));
        QCOMPARE(f.server.requests().last().query.toString(), QStringLiteral("grouped=true"));
        auto texts = [&] {
            QStringList out;
            for (const QVariant &row : page.itemRows())
                out.append(row.toMap()["text"].toString());
            return out;
        };
        // Rows run from oldest to newest, so the last one is the latest message.
        QCOMPARE(texts(), QStringList({"m1", "m2"}));
        QCOMPARE(page.itemRows()[0].toMap()["left"].toBool(), false); // dave after carol
        QCOMPARE(page.older(), R3W8NTranscriptState::Older::LoadOlder);

        f.server.route("GET", "/admin-api/r3w8n/conversations/c?1#x/messages", [](const RecordedRequest &) {
            return FakeReply::json(502, QJsonObject());
        });
        // Once messages are shown, load asks for the next older page instead of starting again, so
        // a failure only turns the button into a retry and leaves the transcript in place.
        page.load();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.older(), R3W8NTranscriptState::Older::RetryOlder);
        QCOMPARE(page.body(), R3W8NTranscriptState::Body::Messages);

        // Older pages go on top as they come, repeats and all.
        f.server.route("GET", "/admin-api/r3w8n/conversations/c?1#x/messages", [](const RecordedRequest &) {
            return FakeReply::json(200, QJsonDocument::fromJson(R"({"messages": [{"body": "m0"}, {"body": "m1"}]})").object());
        });
        page.load();
        QTRY_VERIFY(!page.loading());
        // The answer repeats m1, and it is shown twice: the page m0, m1 goes before m1, m2 with no
        // comparison of the two.
        QCOMPARE(texts(), QStringList({"m0", "m1", "m1", "m2"}));
        // The reply names no further page, and that is what ends the paging; the next load then
        // sends nothing.
        QCOMPARE(page.older(), R3W8NTranscriptState::Older::NoOlder);
        const qsizetype asked = f.server.requests().size();
        page.load(); // everything is here
        QCoreApplication::processEvents();
        QCOMPARE(f.server.requests().size(), asked);
    }

    void transcriptFirstLoadFails()
    {
        ConsoleFixture f("carol");
        R3W8NTranscriptState page;
        // The reverse of the order used above: the conversation comes first and the account
        // second. Loading starts when both are set, whichever comes last.
        page.setConversationId("c1");
        page.setAuth(f.auth.get());
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.body(), R3W8NTranscriptState::Body::LoadFailed);
        QCOMPARE(page.errorText(), QStringLiteral("无权访问该资源。"));
    }

    // Images go to the viewer, files into a private record folder that closing the console
    // (or the cache clean-up) deletes, failures to the snack bar.
    void attachments()
    {
        ConsoleFixture f;
        f.store.addConversation("c1", "carol", "dave");
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        picture.save(&buffer, "PNG");
        f.store.addAttachmentMessage("c1", "carol", {{"filename", "p.png"}, {"mime", "image/png"}, {"kind", "image"}}, png);
        // The name tries to climb out of its folder and holds a space; both have to be dealt with
        // before it becomes a file name.
        f.store.addAttachmentMessage("c1", "dave", {{"filename", "../报告 1.pdf"}, {"mime", "application/pdf"}, {"kind", "file"}},
                                     "%PDF");
        // The body is one byte, but the declared size is over the limit, so the refusal comes from
        // the declaration.
        f.store.addAttachmentMessage("c1", "dave", {{"filename", "big.bin"}, {"kind", "file"}, {"size_bytes", kRecordBytesLimit + 1}},
                                     "x");
        // Its kind is a plain file; the video type alone decides that it is played and not saved.
        f.store.addAttachmentMessage("c1", "dave", {{"filename", "v.mp4"}, {"mime", "video/mp4"}, {"kind", "file"}}, "mp4");

        auto page = std::make_unique<R3W8NTranscriptState>();
        page->setConversationId("c1");
        page->setAuth(f.auth.get());
        QTRY_VERIFY(!page->loading());
        QCOMPARE(page->itemRows().size(), 4);
        QSignalSpy images(page.get(), &R3W8NTranscriptState::imageReady);
        QSignalSpy snacks(page.get(), &R3W8NPageBase::snack);
        QSignalSpy videos(page.get(), &R3W8NTranscriptState::videoRequested);

        page->openAttachment(0);
        QTRY_COMPARE(images.size(), 1);
        QVERIFY(images[0][0].toUrl().toString().startsWith("data:image/png;base64,"));

        page->openAttachment(1);
        QTRY_COMPARE(snacks.size(), 1);
        // The snack bar reports success as well: its text is the path of the saved file, which the
        // checks below read from disk.
        const QString saved = snacks[0][0].toString();
        // The slash and the space each become an underscore. The two dots stay, but without a
        // slash after them they are only part of the name.
        QCOMPARE(QFileInfo(saved).fileName(), QStringLiteral("record-.._报告_1.pdf"));
        QVERIFY(saved.startsWith(privateTempDir() + "/tavro-record-"));
        // Neither the group nor others may read the file, since it holds someone's conversation.
        QCOMPARE(QFileInfo(saved).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF"));

        page->openAttachment(2);
        QTRY_COMPARE(snacks.size(), 2);
        QCOMPARE(snacks[1][0].toString(), QStringLiteral("超过内联读取上限"));

        page->openAttachment(3);
        // Nothing is saved or fetched at this point. The signal carries the attachment, and the
        // player gets its bytes through the page's video source when it loads.
        QTRY_COMPARE(videos.size(), 1);
        QCOMPARE(videos[0][0].value<ChatAttachment>().filename(), QStringLiteral("v.mp4"));
        QCOMPARE(QCoro::waitFor(qobject_cast<VideoBytesSource *>(page->videoSource())
                                    ->load(videos[0][0].value<ChatAttachment>(), {})),
                 QByteArray("mp4"));

        // Closing the console takes the saved files along; the clean-up finds any left.
        R3W8NPageState *home = new R3W8NPageState;
        // Destroying any console home deletes the record folders, even one that opened nothing.
        // The transcript page is still alive here, so it is not what removes them.
        delete home;
        QVERIFY(!QFileInfo::exists(saved));
        const QString left = saveRecordFile("x", "left.txt");
        // At least one, because the clean-up may count other things it finds in the same folder.
        QVERIFY(clearPurgedMediaCache(privateTempDir()) >= 1);
        QVERIFY(!QFileInfo::exists(left));
    }

    void recordFilesAreCreatedExclusively()
    {
        QTemporaryDir home;
        // A home of its own keeps folders left by other tests out of the count below.
        usePrivateHome(home.path());
        const QString first = saveRecordFile("one", "same.txt");
        const QString second = saveRecordFile("two", "same.txt");
        // Each save makes its own folder, so the same name twice gives two files and neither
        // overwrites the other.
        QVERIFY(first != second);
        QCOMPARE(QFileInfo(first).dir().dirName().left(13), QStringLiteral("tavro-record-"));
        QCOMPARE(removeRecordFolders(), 2);
        QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));
    }

    // End to end: the super administrator of the seeded chat service opens the console, finds
    // Alice and Brian's conversation by a search, opens it and plays Brian's voice record.
    void administratorFindsAndPlaysAVoiceRecord()
    {
        // Starts signed out, as the test goes through the real login. The braces matter: with
        // parentheses this line would declare a function.
        ConsoleFixture f{QString()};
        seedDemo(f.store);
        const QByteArray voice = tone(800);
        f.store.addAttachmentMessage("demo", "brian", {{"filename", "voice.wav"}, {"mime", "audio/wav"}, {"kind", "voice"}},
                                     voice);
        tavro::win32::DevicelessAudio script;
        // Playback takes its time from the fixture's clock, so a record ends when the test moves
        // that clock and not after real seconds.
        script.monotonicMicros = [&] { return f.clock.monotonicMicros(); };
        tavro::win32::useDevicelessWaveAudio(script);
        // A failed check returns from the function at once, so the clean-up has to be a guard. It
        // stops the player before the system's audio returns, and runs before the fixture goes,
        // whose clock the script refers to.
        const auto endAudio = qScopeGuard([] {
            VoicePlayer::stopActive();
            tavro::win32::useSystemWaveAudio();
        });
        const DemoAdmin root = demoAdmins().first();
        QVERIFY(QCoro::waitFor(f.auth->login(root.account.publicId, root.account.password)));
        QCoro::waitFor(f.auth->refreshAccountFlags()); // what the me tab's entry card asks for
        QCOMPARE(f.auth->adminRole(), QStringLiteral("super"));
        QVERIFY(consoleEntryShown(f.auth->adminRole()));

        auto home = std::make_unique<R3W8NPageState>();
        home->setAuth(f.auth.get());
        QTRY_COMPARE(home->phase(), R3W8NPageState::Phase::Tiles);
        // The tile table holds only the bare file name; the home page puts the resource path in
        // front so that QML can load it.
        QCOMPARE(home->tiles()[0].toMap()["page"].toString(), QStringLiteral("qrc:/Tavro/R3W8NRecordsPage.qml"));

        R3W8NRecordsState records;
        records.setAuth(f.auth.get());
        records.setQuery("alice");
        // The search supersedes the load that setting the account began, so only records that
        // match "alice" are left when loading ends.
        records.load();
        QTRY_VERIFY(!records.loading());
        QCOMPARE(records.groupRows().size(), 1);
        const QVariantMap group = records.groupRows()[0].toMap();
        QCOMPARE(group["title"].toString(), QStringLiteral("Brian 与 Alice"));
        // The card shows the newest record, which is the voice record added last; it has no body,
        // so its type stands in.
        QCOMPARE(group["subtitle"].toString(), QStringLiteral("[voice]"));

        R3W8NTranscriptState transcript;
        transcript.setConversationId(group["conversationId"].toString());
        transcript.setAuth(f.auth.get());
        QTRY_VERIFY(!transcript.loading());
        const QVariantList items = transcript.itemRows();
        // The voice record comes last of five, so its row is 4, the index opened below.
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.last().toMap()["attachment"].toString(), QStringLiteral("voice.wav"));
        QSignalSpy snacks(&transcript, &R3W8NPageBase::snack);
        transcript.openAttachment(4);
        QTRY_VERIFY(VoicePlayer::hasActive());
        QCOMPARE(tavro::win32::openWaveOutHandles(), 1);
        // The tone lasts 800 ms, so 900 takes the clock past its end without waiting.
        f.clock.advance(900); // past the end
        QTRY_VERIFY(!VoicePlayer::hasActive());
        // The player being gone is not enough: the wave handle it opened must be closed too, or
        // each record played would leave one behind.
        QTRY_COMPARE(tavro::win32::openWaveOutHandles(), 0);
        QCOMPARE(snacks.size(), 0);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light-wide") << false << QSize(1100, 720);
        QTest::newRow("dark-narrow") << true << QSize(380, 720);
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        ConsoleFixture f;
        seedDemo(f.store, 3);
        f.store.addAttachmentMessage("demo", "brian", {{"filename", "语音.wav"}, {"mime", "audio/wav"}, {"kind", "voice"}},
                                     tone(100));
        // Comes after the voice record, so that one keeps row 4. The length is there to make the
        // text wrap at the narrow size.
        f.store.addMessage("demo", "alice", QStringLiteral("一条很长的消息，用来看看换行是否正常：周末的计划改到周日下午三点，地点不变，记得带上相机和雨伞。"));
        const QVariantMap auth{{"auth", QVariant::fromValue(f.auth.get())}};
        {
            // The inner block ends this page before the next is built, so the two are not alive
            // together on one account.
            PageHarness page("R3W8NRecordsPage", auth, size, dark);
            QTRY_VERIFY(page.shows("recordGroup-0"));
            page.screenshot(QStringLiteral("r3w8n-records-%1").arg(QTest::currentDataTag()));
        }
        // Extends a copy of the properties, so the page gets its account and its conversation
        // together when it is created.
        QVariantMap transcript = auth;
        transcript.insert("conversationId", "demo");
        PageHarness page("R3W8NTranscriptPage", transcript, size, dark);
        QTRY_VERIFY(page.shows("record-0"));
        QCOMPARE(page.textOf("recordAttachment-4"), QStringLiteral("语音.wav"));
        page.screenshot(QStringLiteral("r3w8n-transcript-%1").arg(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestR3W8NRecords)
#include "tst_r3w8n_records.moc"
