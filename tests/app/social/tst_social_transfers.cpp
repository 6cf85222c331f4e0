/*
 * Drives attachment uploads, voice messages, downloads, previews and the transfer strip against a
 * fake server and a hand-moved clock. A file send creates an upload, PUTs its chunks, completes it
 * and then posts a message carrying the upload id; the tests break that chain at various steps and
 * check where a retry picks it up. Downloads begin with a one-byte probe that tells the total
 * size, then fetch ranges. TransfersFixture supplies the working server routes, and a test
 * overrides just the ones it wants to fail, hold or count.
 */
#include "messages_fixture.h"
#include "social/media.h"
#include "social/transfer_center.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const QString kCreate = "POST /storage/uploads";

// The content must show a chunk that is lost, repeated or out of order. i * 7 alone repeats every
// 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 while byte 256 is 1.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A real encoded picture, for the tests where the client looks at the content and not at the name.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Leaves Content-Range out when it is empty, which is how a test plays a server that does not tell
// the total size.
HttpResponse rawReply(int status, QByteArray body, const QByteArray &contentRange = {})
{
    HttpResponse r = FakeTransport::raw(status, std::move(body), "application/octet-stream");
    if (!contentRange.isEmpty())
        r.headers.append({"Content-Range", contentRange});
    return r;
}

// A file range server for "/attachments/a1": the probe and every range of `content`.
HttpResponse rangeOf(const QByteArray &content, const HttpRequest &r)
{
    // Skips the six characters of "bytes=". For "bytes=0-0" both ends are 0, and the reply is one
    // byte with "bytes 0-0/<total>". A request with no Range header parses to the same 0-0.
    const QByteArray range = r.header("Range").value_or(QByteArray()).mid(6);
    const qint64 first = range.split('-').value(0).toLongLong();
    const qint64 last = range.split('-').value(1).toLongLong();
    // Both ends are inclusive, hence the + 1. Empty content gives an empty body and "bytes 0-0/0".
    return rawReply(206, content.mid(first, last - first + 1),
                    QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(content.size()).toLatin1());
}

// The messages fixture with an upload service: uploads are created with `chunkSize` (none:
// no "chunk_size" in the reply), chunks answer 200 unless a test says otherwise, and file
// messages are answered with the server's copy.
// The host's open-file dialog: answers with `answer` (null: cancelled) or fails.
struct FakePicker : FilePicker {
    fenra::EncodableValue answer;
    bool fail = false;
    QCoro::Task<fenra::EncodableValue> pick(fenra::EncodableValue) override
    {
        // pick is a coroutine, so the exception is kept in the returned task and reaches whoever
        // awaits it. The spaces around the text let a test check that they are trimmed.
        if (fail)
            throw StateError("  对话框打不开。 ");
        co_return fenra::EncodableValue(answer);
    }
};

// Uploads are numbered up1, up2 and so on in the order they are created. Routes are prepared for
// three uploads of up to eight chunks each; a test that needs more has to add its own.
struct TransfersFixture : MessagesFixture {
    QTemporaryDir files;
    QJsonValue chunkSize;
    int uploads = 0;
    QList<int> percents; // uploadPercent as each change announced it
    FakePicker picker;

    TransfersFixture()
    {
        // The same session, with a file picker.
        SocialController::Dependencies deps{&clock, home.path() + "/drafts", temp.path(), &diagnostics};
        // The controller gets a plain pointer to this member, so the picker's answer can be
        // changed after the controller is built.
        deps.filePicker = &picker;
        social = std::make_unique<SocialController>(*auth, &notify, std::move(deps));
        // The spy has to be made anew, because the base fixture's spy watched the controller that
        // was just replaced.
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
        reload();
        // Read at request time, so a test may set chunkSize after the fixture is built but before
        // it sends.
        routes[kCreate] = [this](const HttpRequest &) {
            QJsonObject reply{{"upload_id", QStringLiteral("up%1").arg(++uploads)}};
            if (!chunkSize.isUndefined())
                reply.insert("chunk_size", chunkSize);
            return FakeTransport::json(201, reply);
        };
        reply("GET /storage/quota", 200, {{"used_bytes", 0}});
        for (int u = 1; u <= 3; ++u) {
            const QString base = QStringLiteral("/storage/uploads/up%1").arg(u);
            reply("POST " + base + "/complete", 200, {});
            for (int i = 0; i < 8; ++i)
                reply(QStringLiteral("PUT %1/chunks/%2").arg(base).arg(i), 200, {});
        }
        // Records a percentage only when it differs from the last one, since `changed` is also
        // announced for other reasons. A 12-byte file in 4-byte chunks leaves 33, 66, 100.
        percentsFollower = QObject::connect(social->transfers(), &Transfers::changed, [this] {
            if (percents.isEmpty() || percents.constLast() != social->transfers()->uploadPercent())
                percents.append(social->transfers()->uploadPercent());
        });
    }
    // The base fixture ends held requests after these members are gone: stop following first.
    ~TransfersFixture() { QObject::disconnect(percentsFollower); }
    QMetaObject::Connection percentsFollower;

    // The file is flushed and closed when `f` goes out of scope, so the returned path is ready to
    // read. Writing the same name again replaces the content, which is how a test changes a file
    // between two sends.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(files.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // A file send needs the event loop to finish, so this waits for it with QTRY_VERIFY. It waits
    // for failures too: the caller checks how the send ended.
    void sendFile(const QString &path, const QString &kind = "file", const QString &mime = "application/octet-stream")
    {
        auto done = observe(social->sendLocalFile(path, QFileInfo(path).fileName(), kind, mime));
        QTRY_VERIFY(done->done);
    }

    // The POSTs to `path` (a conversation's messages are also read by GET).
    QList<HttpRequest> postsTo(const QString &path) const
    {
        QList<HttpRequest> out;
        for (const auto &r : requestsTo(path)) {
            if (r.method == "POST")
                out.append(r);
        }
        return out;
    }

    // In the order they were sent and across all uploads, so a repeated chunk appears twice.
    QList<HttpRequest> puts() const
    {
        QList<HttpRequest> out;
        for (const auto &r : transport->requests()) {
            if (r.method == "PUT")
                out.append(r);
        }
        return out;
    }
    QStringList putPaths() const
    {
        QStringList out;
        // Cuts four characters off the front of the URL path, so that what is left starts at
        // "/storage". This depends on the fixture's base path being that long.
        for (const auto &r : puts())
            out << r.url.path().mid(4);
        return out;
    }
};

} // namespace

// Tests on the network side each build their own TransfersFixture, so routes, counters and the
// clock start fresh every time and table rows do not influence one another.
class TestSocialTransfers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- uploads ---

    void fileChunks_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QJsonValue>("chunkSize");
        QTest::addColumn<QList<qint64>>("chunks");
        // Also the default chunk size: the rows with a null chunk size expect 8388608-byte pieces,
        // and one byte more makes a second chunk of a single byte. The values must have exactly
        // the column's type, hence the qint64 casts below.
        const qint64 mib8 = 8 * 1024 * 1024;
        QTest::newRow("no chunk_size, exactly one") << mib8 << QJsonValue() << QList<qint64>{mib8};
        QTest::newRow("no chunk_size, one byte more") << mib8 + 1 << QJsonValue() << QList<qint64>{mib8, 1};
        QTest::newRow("three exact chunks") << qint64(12) << QJsonValue(4) << QList<qint64>{4, 4, 4};
        QTest::newRow("short last chunk") << qint64(10) << QJsonValue(4) << QList<qint64>{4, 4, 2};
        // No chunk is sent, but the upload is still created and completed, and the message is
        // posted.
        QTest::newRow("empty file") << qint64(0) << QJsonValue(4) << QList<qint64>{};
        // A chunk size that would never move on, or one larger than we hold, takes the default.
        QTest::newRow("zero") << qint64(5) << QJsonValue(0) << QList<qint64>{5};
        QTest::newRow("negative") << qint64(5) << QJsonValue(-3) << QList<qint64>{5};
        QTest::newRow("above 8 MiB") << mib8 + 1 << QJsonValue(16 * 1024 * 1024) << QList<qint64>{mib8, 1};
    }
    void fileChunks()
    {
        QFETCH(qint64, size);
        QFETCH(QJsonValue, chunkSize);
        QFETCH(QList<qint64>, chunks);
        TransfersFixture f;
        f.chunkSize = chunkSize;
        f.open("c1");
        const QByteArray content = patterned(size);
        f.sendFile(f.write("data.bin", content));

        const QJsonObject created = f.bodyOf(f.requestsTo("/storage/uploads").value(0));
        // Compares the whole object, so an extra field fails the test as well. Size and hash cover
        // the whole file, not a chunk, and are therefore known before the first chunk goes out.
        QCOMPARE(created, (QJsonObject{{"filename", "data.bin"}, {"mime", "application/octet-stream"}, {"kind", "file"},
                                       {"size", size},
                                       {"sha256", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}}));
        QStringList paths;
        QByteArray sent;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            paths << QStringLiteral("/storage/uploads/up1/chunks/%1").arg(i);
            QCOMPARE(f.puts()[i].body->size(), chunks[i]);
            QCOMPARE(f.puts()[i].header("Content-Type"), QByteArray("application/octet-stream"));
            sent += *f.puts()[i].body;
        }
        // Comparing the full list also proves that no chunk was sent beyond the expected ones.
        QCOMPARE(f.putPaths(), paths);
        QVERIFY(sent == content);
        QCOMPARE(f.requestsTo("/storage/uploads/up1/complete").size(), 1);
        const QJsonObject post = f.bodyOf(f.postsTo("/conversations/c1/messages").value(0));
        // keys() is sorted, and the exact match shows that a plain file carries no duration,
        // unlike a voice message.
        QCOMPARE(post.keys(), (QStringList{"client_request_id", "upload_id"}));
        QCOMPARE(post["upload_id"].toString(), "up1");
        QCOMPARE(f.social->transfers()->uploadStatus(), "文件已发送");
        QCOMPARE(f.requestsTo("/storage/quota").size(), 1);
        // Whole percentages, rounded down: 4 of 12 bytes is 33, 8 of 12 is 66.
        if (size == 12)
            QCOMPARE(f.percents, (QList<int>{33, 66, 100}));
    }

    void failedChunkResumesThere()
    {
        TransfersFixture f;
        f.chunkSize = 4;
        f.open("c1");
        // Ten bytes in chunks of four make chunks 0, 1 and 2. Chunk 0 gets through, and the
        // refusal of chunk 1 stops the send before the upload is completed or a message posted.
        f.reply("PUT /storage/uploads/up1/chunks/1", 503, {});
        const QString path = f.write("data.bin", patterned(10));
        f.sendFile(path);
        QCOMPARE(f.social->errorText(), "上传失败，可从当前分片重试。");
        QCOMPARE(f.social->transfers()->uploadStatus(), "文件发送失败，可重试");
        QVERIFY(f.postsTo("/conversations/c1/messages").isEmpty());

        f.reply("PUT /storage/uploads/up1/chunks/1", 200, {});
        f.sendFile(path);
        QCOMPARE(f.requestsTo("/storage/uploads").size(), 1); // no new upload
        // Chunk 1 appears twice, the refused try and the retry; chunk 0 is not sent again and
        // chunk 2 follows once.
        QCOMPARE(f.putPaths(), (QStringList{"/storage/uploads/up1/chunks/0", "/storage/uploads/up1/chunks/1",
                                            "/storage/uploads/up1/chunks/1", "/storage/uploads/up1/chunks/2"}));
        QCOMPARE(f.social->transfers()->uploadStatus(), "文件已发送");

        // A changed file starts over.
        f.sendFile(f.write("data.bin", patterned(11)));
        QCOMPARE(f.requestsTo("/storage/uploads").size(), 2);
    }

    // Creating the upload refreshed the token: the chunks carry the new one.
    void chunksCarryTheRefreshedToken()
    {
        TransfersFixture f;
        f.open("c1");
        int creates = 0;
        // The first create is answered with an expired token; the client refreshes and creates
        // again, and the second try succeeds.
        f.routes[kCreate] = [&](const HttpRequest &) {
            if (creates++ == 0)
                return FakeTransport::json(401, apiError("token_expired"));
            return FakeTransport::json(201, {{"upload_id", "up1"}});
        };
        f.reply("POST /auth/token/refresh", 200, f.tokens("acc-2", "ref-2"));
        f.sendFile(f.write("a.txt", "hello"));
        QCOMPARE(f.puts().size(), 1);
        QCOMPARE(f.puts()[0].header("Authorization"), QByteArray("Bearer acc-2"));
    }

    void chunkTimeLimit()
    {
        TransfersFixture f;
        f.open("c1");
        f.hold("PUT /storage/uploads/up1/chunks/0");
        auto done = observe(f.social->sendLocalFile(f.write("a.txt", "hello"), "a.txt", "file", "text/plain"));
        // The request must be open before the clock moves, because the time limit starts with it
        // and the file is read first.
        QTRY_COMPARE(f.transport->openCount(), 1);
        // The limit for one chunk is 120 seconds: nothing happens one millisecond earlier, and at
        // the limit the request is aborted and the send ends with the text that offers a retry.
        f.clock.advance(119'999);
        QVERIFY(!done->done);
        f.clock.advance(1);
        QVERIFY(done->done);
        QCOMPARE(f.transport->abortedCount(), 1);
        QCOMPARE(f.social->errorText(), "上传失败，可从当前分片重试。");
    }

    void fileGoesWhereItWasChosen()
    {
        TransfersFixture f;
        f.open("c1");
        auto done = observe(f.social->sendLocalFile(f.write("a.txt", "hello"), "a.txt", "file", "text/plain"));
        // The target conversation is fixed when the send is called, so opening another one before
        // the upload starts must not redirect the message.
        f.open("c2"); // while the file is being read
        QTRY_VERIFY(done->done);
        QCOMPARE(f.postsTo("/conversations/c1/messages").size(), 1);
        QVERIFY(f.postsTo("/conversations/c2/messages").isEmpty());
    }

    void imagesAreCheckedByContent()
    {
        TransfersFixture f;
        f.open("c1");
        f.sendFile(f.write("notes.jpg", "just some text, not a picture"), "image", "image/jpeg");
        QCOMPARE(f.social->errorText(), "所选文件不是图片，请重新选择。");
        // Refused before anything is sent. This also makes the request read below the first one to
        // that path.
        QVERIFY(f.requestsTo("/storage/uploads").isEmpty());

        f.sendFile(f.write("photo.jpg", pngBytes()), "image", "image/jpeg");
        // The type follows the content: PNG bytes are announced as image/png in spite of the .jpg
        // name and the image/jpeg passed in.
        QCOMPARE(f.bodyOf(f.requestsTo("/storage/uploads").value(0))["mime"].toString(), "image/png");
    }

    // --- voice ---

    void voiceIsDeliveredThroughTheUpload()
    {
        TransfersFixture f;
        f.open("c1");
        // Returns the client_request_id it was sent, which ties the server's copy s9 to the local
        // message; without it the local entry could not be matched.
        f.routes["POST /conversations/c1/messages"] = [&](const HttpRequest &r) {
            const QJsonObject body = f.bodyOf(r);
            return FakeTransport::json(201, messageJson("s9", 9, {{"client_request_id", body["client_request_id"]},
                                                                   {"type", "voice"},
                                                                   {"attachment", QJsonObject{{"id", "att9"}, {"kind", "voice"}}}}));
        };
        const QByteArray wav = patterned(100);
        auto done = observe(f.social->sendPickedBytes(wav, 1500, "voice.wav", "audio/wav"));
        // No waiting here: the bytes are already in memory and the fake transport answers at once.
        QVERIFY(done->done);
        const QJsonObject post = f.bodyOf(f.postsTo("/conversations/c1/messages").value(0));
        QCOMPARE(post["upload_id"].toString(), "up1");
        QCOMPARE(post["duration_ms"].toInteger(), 1500);
        QCOMPARE(f.bodyOf(f.requestsTo("/storage/uploads").value(0))["kind"].toString(), "voice");
        // Only s9 is left, so the server's copy replaced the local entry instead of being added
        // next to it.
        QCOMPARE(idsOf(f.social->thread()->messages()), QStringList{"s9"});
        // The recording is now held under the server's attachment id, so playing it needs no
        // download.
        QVERIFY(f.social->transfers()->bytes("att9") == wav);
        QCOMPARE(f.social->transfers()->attachmentBytes().size(), 1); // the local id's bytes went
        QVERIFY(f.social->transfers()->pendingUploads().isEmpty());
        // -1 stands for no upload in progress under that request id.
        QCOMPARE(f.social->transfers()->uploadProgress(f.social->thread()->messages()[0].clientRequestId()), -1);
    }

    void voiceFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: no reply
        QTest::addColumn<bool>("queued");
        // A refusal such as 422 would only be repeated, so the message is not queued for another
        // try. A 503 or a lost connection may pass, so those are queued.
        QTest::newRow("422") << 422 << false;
        QTest::newRow("503") << 503 << true;
        QTest::newRow("no reply") << 0 << true;
    }
    void voiceFailures()
    {
        QFETCH(int, status);
        TransfersFixture f;
        f.open("c1");
        if (status)
            f.reply("POST /conversations/c1/messages", status, apiError("refused"));
        else
            f.routes["POST /conversations/c1/messages"] = [](const HttpRequest &) -> std::optional<HttpResponse> {
                throw TransportError("reset");
            };
        observe(f.social->sendPickedBytes(patterned(10), 800, "v.wav", "audio/wav"));
        // A copy, so the failed message can still be handed to retryMessage after the thread has
        // changed.
        const ChatMessage failed = f.social->thread()->messages().constLast();
        QCOMPARE(failed.delivery(), MessageDelivery::Failed);
        QTEST(f.social->thread()->retryQueue().contains(failed.clientRequestId()), "queued");
        // Only the message was refused, and the finished upload stays on record so that the retry
        // can use its id.
        QCOMPARE(f.social->transfers()->pendingUploads().size(), 1);

        // The upload is complete: a retry posts the message again with the same upload id.
        f.acceptSends("c1");
        // Works for a message that was not queued too: the 422 row takes this path as well.
        observe(f.social->retryMessage(failed));
        QCOMPARE(f.requestsTo("/storage/uploads").size(), 1);
        QCOMPARE(f.bodyOf(f.postsTo("/conversations/c1/messages").constLast())["upload_id"].toString(), "up1");
        QVERIFY(f.social->transfers()->pendingUploads().isEmpty());
        QCOMPARE(f.social->thread()->messages().constLast().delivery(), MessageDelivery::Sent);
    }

    void voiceChunkRefusalIsNotQueued()
    {
        TransfersFixture f;
        f.open("c1");
        // Here a chunk is refused, not the message. A 413 is final for the queue, yet the text
        // still offers the user a manual retry.
        f.reply("PUT /storage/uploads/up1/chunks/0", 413, {});
        observe(f.social->sendPickedBytes(patterned(10), 800, "v.wav", "audio/wav"));
        const ChatMessage failed = f.social->thread()->messages().constLast();
        QCOMPARE(failed.errorText(), "上传失败，可重试续传。");
        QVERIFY(!f.social->thread()->retryQueue().contains(failed.clientRequestId()));
    }

    void clearCachesKeepsWaitingVoice()
    {
        TransfersFixture f;
        f.open("c1");
        // Holding the create request keeps the voice upload waiting, so its 10 bytes exist nowhere
        // but in this cache.
        f.hold(kCreate);
        observe(f.social->sendPickedBytes(patterned(10), 800, "v.wav", "audio/wav"));
        f.social->cacheAttachmentBytes("a1", patterned(300));
        QCOMPARE(f.social->transfers()->cachedBytes(), 310);
        // Returns the bytes freed: of 310, the 300 that can be downloaded again go, and the 10
        // still to be uploaded stay.
        QCOMPARE(f.social->clearCaches(), 300);
        QCOMPARE(f.social->transfers()->cachedBytes(), 10);
    }

    // --- downloads ---

    void downloadsInRanges()
    {
        TransfersFixture f;
        const QByteArray content = patterned(3'000'000);
        f.routes["GET /attachments/a1"] = [&](const HttpRequest &r) { return rangeOf(content, r); };
        QList<int> progress;
        DownloadOptions options;
        // Above the 3,000,000 bytes of the file, so it is loaded into memory and not left on the
        // server.
        options.maxMemoryBytes = 4'000'000;
        options.onProgress = [&](int p) { progress << p; };
        auto got = observe(f.social->downloadAttachment("a1", options));
        QVERIFY(got->done && !got->error);
        QVERIFY(*got->value == content);
        QStringList ranges;
        for (const auto &r : f.requestsTo("/attachments/a1"))
            ranges << QString::fromLatin1(r.header("Range").value_or("-"));
        // The probe asks for one byte to learn the total; the data then comes in ranges of 1 MiB
        // (1048576 bytes). The last range ends at total - 1 and is shorter, 902848 bytes.
        QCOMPARE(ranges, (QStringList{"bytes=0-0", "bytes=0-1048575", "bytes=1048576-2097151", "bytes=2097152-2999999"}));
        // Rounded down after each range: 1048576 of 3000000 is 34, 2097152 is 69.
        QCOMPARE(progress, (QList<int>{34, 69, 100}));
        QVERIFY(f.social->transfers()->bytes("a1") == content);
    }

    void downloadRefusals_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("probeStatus");
        QTest::addColumn<QByteArray>("probeRange"); // empty: none
        QTest::addColumn<int>("rangeStatus");
        QTest::addColumn<int>("rangeLength");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        // A zero rangeStatus marks rows that must fail on the probe, before any range is asked
        // for.
        QTest::newRow("403") << false << 403 << QByteArray() << 0 << 0 << "无权下载，或消息已撤回。" << 403;
        QTest::newRow("401") << false << 401 << QByteArray() << 0 << 0 << "登录已失效，请重新登录。" << 401;
        QTest::newRow("404") << false << 404 << QByteArray() << 0 << 0 << "图片或文件下载失败，请重试。" << 404;
        // 41943040 bytes is 40 MiB. The total in the probe is enough to refuse the preview, and
        // the 413 comes from the client, since the server answered 206.
        QTest::newRow("preview 40 MiB") << true << 206 << QByteArray("bytes 0-0/41943040") << 0 << 0
                                        << "图片超过 32MB 预览上限，无法直接预览" << 413;
        QTest::newRow("range 500") << false << 206 << QByteArray("bytes 0-0/100") << 500 << 100 << "下载中断，请点击重试。" << 500;
        // A range must have both status 206 and the full length: 99 of 100 bytes fails despite the
        // 206, and in the next row all 100 bytes fail because the status is 200. The error carries
        // the status that was received.
        QTest::newRow("short range") << false << 206 << QByteArray("bytes 0-0/100") << 206 << 99 << "下载中断，请点击重试。" << 206;
        QTest::newRow("range ignored") << false << 206 << QByteArray("bytes 0-0/100") << 200 << 100 << "下载中断，请点击重试。" << 200;
    }
    void downloadRefusals()
    {
        QFETCH(int, probeStatus);
        QFETCH(QByteArray, probeRange);
        QFETCH(int, rangeStatus);
        QFETCH(int, rangeLength);
        QFETCH(bool, preview);
        TransfersFixture f;
        const QString route = preview ? "GET /attachments/a1/preview" : "GET /attachments/a1";
        f.routes[route] = [&](const HttpRequest &r) {
            if (r.header("Range") == "bytes=0-0")
                return rawReply(probeStatus, "x", probeRange);
            return rawReply(rangeStatus, QByteArray(rangeLength, 'y'));
        };
        DownloadOptions options;
        options.preview = preview;
        auto got = observe(f.social->downloadAttachment("a1", options));
        QVERIFY(got->done && got->error);
        // Only ApiException is caught, so an error of another type would escape and fail the test.
        try {
            std::rethrow_exception(got->error);
        } catch (const ApiException &e) {
            QTEST(e.message(), "text");
            QTEST(e.status().value_or(0), "status");
        }
        // A failed download leaves nothing behind in the cache.
        QVERIFY(!f.social->transfers()->hasBytes("a1"));
    }

    // A file above its limit is never fetched, whatever the server says about its size.
    void overTheLimit_data()
    {
        QTest::addColumn<QByteArray>("probeRange");
        QTest::addColumn<int>("probeBody");
        QTest::addColumn<int>("plainBody");
        // Three ways to find out that a file is too large: the total in the probe's Content-Range,
        // a probe answered with the whole body, and a plain request made after a probe that told
        // no total.
        QTest::newRow("total 5 MiB") << QByteArray("bytes 0-0/5242880") << 1 << 0;
        QTest::newRow("range ignored, body too long") << QByteArray() << 5 * 1024 * 1024 << 0;
        QTest::newRow("no total, plain body too long") << QByteArray() << 1 << 5 * 1024 * 1024;
    }
    void overTheLimit()
    {
        QFETCH(QByteArray, probeRange);
        QFETCH(int, probeBody);
        QFETCH(int, plainBody);
        TransfersFixture f;
        f.routes["GET /attachments/a1"] = [&](const HttpRequest &r) {
            // A request without Range is the plain one, sent only when the probe did not settle
            // the size.
            if (r.header("Range"))
                return rawReply(probeRange.isEmpty() ? 200 : 206, QByteArray(probeBody, 'x'), probeRange);
            return rawReply(200, QByteArray(plainBody, 'x'));
        };
        QList<int> progress;
        DownloadOptions options;
        options.onProgress = [&](int p) { progress << p; };
        auto got = observe(f.social->downloadAttachment("a1", options));
        QVERIFY(got->done && !got->error);
        // Not an error: the caller gets empty data and has to read that as a file left on the
        // server. Progress still ends at 100.
        QVERIFY(got->value->isEmpty());
        QCOMPARE(progress, QList<int>{100});
        QCOMPARE(f.social->transfers()->uploadStatus(), "大文件已按分片续传，未整文件载入内存");
        QVERIFY(f.requestsTo("/attachments/a1").size() <= 2);
    }

    void rangeRetriesOnTheClock()
    {
        TransfersFixture f;
        const QByteArray content = patterned(10);
        int failures = 0;
        f.routes["GET /attachments/a1"] = [&](const HttpRequest &r) -> std::optional<HttpResponse> {
            // The probe is tested first, so it never counts as a failure: just the first two range
            // requests throw.
            if (r.header("Range") != "bytes=0-0" && failures++ < 2)
                throw TransportError("reset");
            return rangeOf(content, r);
        };
        auto got = observe(f.social->downloadAttachment("a1"));
        QVERIFY(!got->done);
        // The first wait is one second and the second two. Stopping one millisecond short of each
        // shows that neither retry comes early.
        f.clock.advance(999);
        QVERIFY(!got->done);
        f.clock.advance(1);
        QCOMPARE(failures, 2);
        f.clock.advance(1999);
        QVERIFY(!got->done);
        f.clock.advance(1);
        QVERIFY(got->done && !got->error);
        QVERIFY(*got->value == content);
    }

    void rangeGivesUpAfterThreeFailures()
    {
        TransfersFixture f;
        f.routes["GET /attachments/a1"] = [&](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (r.header("Range") == "bytes=0-0")
                return rawReply(206, "x", "bytes 0-0/10");
            throw TransportError("reset");
        };
        auto got = observe(f.social->downloadAttachment("a1"));
        // Covers both waits, 1000 and 2000 ms, in a single step. The third failure is final and no
        // further wait follows.
        f.clock.advance(3000);
        // The last transport error comes out as it is, so the caller can tell a broken connection
        // from a refusal by the server.
        QVERIFY(got->done && errorIs<TransportError>(got->error));
        // One probe and three tries of the range.
        QCOMPARE(f.requestsTo("/attachments/a1").size(), 4);
    }

    // --- previews and originals ---

    void previews_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error"); // null: cached
        // All zero except for four bytes; the client has to treat it as damaged although it is
        // neither empty nor cut short.
        QByteArray placeholder(67, '\0');
        placeholder[0] = char(0x89);
        placeholder[1] = 0x50;
        placeholder[51] = 0x05;
        placeholder[52] = 0x18;
        // A null error means that the picture must end up cached; the test reads it that way
        // through error.isNull(). Empty content has its own text, apart from damaged content.
        QTest::newRow("picture") << pngBytes() << QString();
        QTest::newRow("server placeholder") << placeholder << "图片数据已损坏，无法预览";
        QTest::newRow("15 bytes") << pngBytes().left(15) << "图片数据已损坏，无法预览";
        QTest::newRow("empty") << QByteArray() << "图片内容为空，无法预览";
    }
    void previews()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        TransfersFixture f;
        f.routes["GET /attachments/i1/thumbnail"] = [&](const HttpRequest &r) { return rangeOf(body, r); };
        // Images are previewed through the thumbnail route, and the size given here matches the
        // body.
        const ChatAttachment image("i1", "p.png", "image/png", "image", body.size());
        auto done = observe(f.social->loadAttachmentPreview(image));
        QTRY_VERIFY(done->done);
        QCOMPARE(f.social->transfers()->previewError("i1"), error);
        QCOMPARE(f.social->transfers()->hasBytes("i1"), error.isNull());
        // The loading mark has to be cleared after a failure too, or the picture would seem to
        // load forever.
        QVERIFY(!f.social->transfers()->previewLoading("i1"));
    }

    void largeFilesGetNoPreview()
    {
        TransfersFixture f;
        // The size in the attachment's own description is above the 32 MB limit, so it is refused
        // without asking the server.
        const ChatAttachment file("f1", "big.zip", "application/zip", "file", 40 * 1024 * 1024);
        observe(f.social->loadAttachmentPreview(file));
        QCOMPARE(f.social->transfers()->previewError("f1"), "图片超过 32MB 预览上限，无法直接预览");
        QVERIFY(f.requestsTo("/attachments/f1/preview").isEmpty());
    }

    void originalLoadsAreSharedAndBounded()
    {
        TransfersFixture f;
        const QByteArray content = pngBytes();
        for (int i = 1; i <= 5; ++i)
            f.routes[QStringLiteral("GET /attachments/o%1").arg(i)] = [&](const HttpRequest &r) { return rangeOf(content, r); };
        const auto image = [](int i) { return ChatAttachment(QStringLiteral("o%1").arg(i), "p.png", "image/png", "image", 10); };
        for (int i = 1; i <= 5; ++i)
            QVERIFY(*observe(f.social->loadOriginalImage(image(i)))->value == content);
        // At most four loads are remembered; the fifth pushed out o1, the oldest.
        QCOMPARE(f.social->transfers()->originalLoadIds(), (QStringList{"o2", "o3", "o4", "o5"}));
        observe(f.social->loadOriginalImage(image(3)));
        QCOMPARE(f.requestsTo("/attachments/o3").size(), 2); // shared: probe and one range
        observe(f.social->loadOriginalImage(image(1)));
        // Two requests from the first load and two from this one.
        QCOMPARE(f.requestsTo("/attachments/o1").size(), 4); // dropped: fetched again
    }

    // A file card says what really happened: a file above the memory limit is not downloaded.
    void cardDownloads_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("rangeStatus");
        QTest::addColumn<Transfers::CardDownload>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("percent");
        QTest::newRow("within the limit") << 3000 << 206 << Transfers::CardDownload::Downloaded << "下载完成" << 100;
        // Finishes at 100 percent like a download, so the outcome is the only sure sign that the
        // bytes are not here.
        QTest::newRow("above the limit") << 5 * 1024 * 1024 << 206 << Transfers::CardDownload::KeptOnServer
                                         << "大文件已按分片续传，未整文件载入内存" << 100;
        QTest::newRow("range refused") << 3000 << 500 << Transfers::CardDownload::DownloadFailed << "下载失败，请重试" << 0;
    }
    void cardDownloads()
    {
        QFETCH(int, size);
        QFETCH(int, rangeStatus);
        TransfersFixture f;
        const QByteArray content = patterned(size);
        f.routes["GET /attachments/a1"] = [&](const HttpRequest &r) {
            // Applies to the ranges only; the probe still succeeds, so the failure comes in the
            // middle of the download.
            if (r.header("Range") != "bytes=0-0" && rangeStatus != 206)
                return rawReply(rangeStatus, {});
            return rangeOf(content, r);
        };
        auto got = observe(f.social->downloadFileCard("a1", "big.zip"));
        QVERIFY(got->done && !got->error);
        QTEST(*got->value, "outcome");
        QTEST(f.social->transfers()->cardDownload("a1"), "outcome");
        QTEST(f.social->transfers()->uploadStatus(), "status");
        QTEST(f.social->transfers()->uploadPercent(), "percent");
        // Bytes are held for Downloaded and for no other outcome.
        QCOMPARE(f.social->transfers()->hasBytes("a1"), *got->value == Transfers::CardDownload::Downloaded);
    }

    // --- the screens' entry points ---

    void pickAndSend()
    {
        TransfersFixture f;
        f.open("c1");
        TransferCenter center;
        center.setSocial(f.social.get());
        center.setConversationId("c1");
        const QString path = f.write("report.txt", patterned(10));
        // The picker gives just a path; the file name and the text/plain type checked below are
        // worked out from it.
        f.picker.answer = fenra::EncodableValue(fenra::EncodableMap{{"path", path}});
        auto done = observe(center.pickAndSendNow(false));
        QTRY_VERIFY(done->done);
        QCOMPARE(f.bodyOf(f.requestsTo("/storage/uploads").value(0))["filename"].toString(), "report.txt");
        QCOMPARE(f.bodyOf(f.requestsTo("/storage/uploads").value(0))["mime"].toString(), "text/plain");
        QCOMPARE(f.postsTo("/conversations/c1/messages").size(), 1);
        // The strip disappears once the file has been sent.
        QCOMPARE(center.stripState(), TransferCenter::StripState::NoTransfer);

        // Cancelled: nothing happens.
        f.picker.answer = fenra::EncodableValue();
        observe(center.pickAndSendNow(true));
        // Still the one upload from before, so a cancelled dialog creates none.
        QCOMPARE(f.requestsTo("/storage/uploads").size(), 1);

        // A failed dialog shows its own sentence, without the state prefix.
        f.picker.fail = true;
        observe(center.pickAndSendNow(true));
        QCOMPARE(f.social->errorText(), "对话框打不开。");
        // An error text that is blank after trimming falls back to a general sentence.
        QCOMPARE(TransferCenter::pickFailureText(std::make_exception_ptr(StateError(" "))), "无法选择或发送文件，请重试。");
    }

    // The strip belongs to the conversation the file was chosen in; its retry goes on from the
    // chunk that failed.
    void stripPerConversationAndRetry()
    {
        TransfersFixture f;
        f.chunkSize = 4;
        f.open("c1");
        f.reply("PUT /storage/uploads/up1/chunks/1", 503, {});
        // Holding chunk 0 stops the send in the middle, so the strip can be examined while the
        // upload runs.
        f.hold("PUT /storage/uploads/up1/chunks/0");
        TransferCenter center;
        center.setSocial(f.social.get());
        center.setConversationId("c1");
        f.picker.answer = fenra::EncodableValue(fenra::EncodableMap{{"path", f.write("a.bin", patterned(10))}});
        auto done = observe(center.pickAndSendNow(false));
        QTRY_COMPARE(f.transport->openCount(), 1);
        QCOMPARE(center.stripState(), TransferCenter::StripState::Sending);
        // The percentage includes the chunk now under way: 4 of 10 bytes is 40, although chunk 0
        // has no answer yet.
        QCOMPARE(center.stripText(), "正在上传 a.bin (40%)");
        QCOMPARE(center.stripProgress(), 0.4);
        // Only the view moves to another conversation. The upload goes on, and its strip is back
        // as soon as c1 is chosen again.
        center.setConversationId("c2");
        QCOMPARE(center.stripState(), TransferCenter::StripState::NoTransfer);
        center.setConversationId("c1");

        // Changes the route for later requests; the one already held still needs its own answer on
        // the next line. Chunk 1 then meets the 503.
        f.reply("PUT /storage/uploads/up1/chunks/0", 200, {});
        f.transport->answer(0, FakeTransport::json(200, {}));
        QTRY_VERIFY(done->done);
        QCOMPARE(center.stripState(), TransferCenter::StripState::SendFailed);
        QCOMPARE(center.stripText(), "文件发送失败，可重试");

        f.reply("PUT /storage/uploads/up1/chunks/1", 200, {});
        auto retried = observe(center.retryNow());
        QTRY_VERIFY(retried->done);
        QCOMPARE(center.stripState(), TransferCenter::StripState::NoTransfer);
        QCOMPARE(f.putPaths(), (QStringList{"/storage/uploads/up1/chunks/0", "/storage/uploads/up1/chunks/1",
                                            "/storage/uploads/up1/chunks/1", "/storage/uploads/up1/chunks/2"}));
        // The failed first try posted no message, so the retry's is the only one.
        QCOMPARE(f.postsTo("/conversations/c1/messages").size(), 1);
    }

    void attachmentErrorTexts()
    {
        // Taking the error by its own type keeps that type inside the exception pointer, and the
        // text is chosen by it.
        const auto text = [](auto e) { return SocialController::attachmentErrorText(std::make_exception_ptr(e)); };
        // A server's sentence is shown as it is; timeouts, transport errors and anything else get
        // a fixed text of their own.
        QCOMPARE(text(ApiException("服务说不", 500)), "服务说不");
        QCOMPARE(text(TimeoutError(30'000)), "加载超时，请点击重试。");
        QCOMPARE(text(TransportError("reset")), "网络连接异常，请稍后重试。");
        QCOMPARE(text(StateError("x")), "图片暂时无法显示，请点击重试。");
    }
};

QTEST_MAIN(TestSocialTransfers)
#include "tst_social_transfers.moc"
