// Uploads in checked chunks, attachments of messages and ranged downloads of the chat store.
#include "chat_store_replies.h"
#include "fake_chat_store.h"

#include <QRegularExpression>

namespace tavro::test {

namespace {

// Applies when the options set no chunk size. The reply to a new upload then names none, so the
// client has to assume this same value.
constexpr qint64 kDefaultChunk = 8 * 1024 * 1024;
constexpr qint64 kQuotaBytes = qint64(1) << 30;

// Rounds up so that a short last chunk counts: 10 bytes in chunks of 4 give (10 + 3) / 4 = 3. Size
// 0 gives 0 chunks. The chunk size must be above zero, which the creating route sees to.
qint64 chunkCount(qint64 size, qint64 chunk) { return (size + chunk - 1) / chunk; }

// The bytes a Range header asks for, clamped to the content; none for no or an unreadable header.
std::optional<std::pair<qint64, qint64>> requestedRange(const RecordedRequest &request, qint64 total)
{
    const QByteArray header = request.header("Range").value_or(QByteArray());
    // Accepts one range with an explicit start. A suffix such as bytes=-500 or a list of ranges
    // does not match and counts as no range.
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto match = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 first = match.captured(1).toLongLong();
    // Both ends are inclusive. For 100 bytes, "bytes=90-" and "bytes=90-500" both give 90 to 99.
    const qint64 last = match.captured(2).isEmpty() ? total - 1 : std::min(match.captured(2).toLongLong(), total - 1);
    // A start beyond the end, such as 100 for 100 bytes, yields none, and so does any range of
    // empty content, where last is -1. The download then sends everything with status 200.
    if (first > last)
        return std::nullopt;
    return std::pair{first, last};
}

} // namespace

void FakeChatStore::addUploadRoutes()
{
    on("POST", "/storage/uploads", Access::User, [this](Call &c) {
        const QString sha = c.body.value("sha256").toString();
        // A missing size becomes -1 and is refused below. Size 0 is allowed: such an upload needs
        // no chunks and can be completed at once.
        const qint64 size = c.body.value("size").toInteger(-1);
        // The digest is compared as text on completion, hence one fixed spelling: 64 lower-case
        // hex digits.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        if (c.body.value("filename").toString().trimmed().isEmpty() || size < 0 || !hex.match(sha).hasMatch())
            return refused(400, "invalid_request", "上传信息不完整。");
        const QString id = QStringLiteral("up-%1").arg(_nextId++);
        Upload upload;
        upload.owner = c.user->publicId;
        // The whole request is kept, since the chunk and complete routes read size, digest, name
        // and kind from it later.
        upload.request = c.body;
        upload.chunkSize = _options.uploadChunkSize > 0 ? _options.uploadChunkSize : kDefaultChunk;
        _uploads.insert(id, upload);
        QJsonObject reply{{"upload_id", id}};
        if (_options.uploadChunkSize > 0)
            reply.insert("chunk_size", _options.uploadChunkSize);
        return FakeReply::json(201, reply);
    });
    on("PUT", "/storage/uploads/*/chunks/*", Access::User, [this](Call &c) {
        auto it = _uploads.find(c.args[0]);
        if (it == _uploads.end() || it->owner != c.user->publicId)
            return refused(404, "not_found");
        // Completion clears the chunks, so one that arrives later has nothing left to belong to.
        if (!it->attachmentId.isEmpty())
            return refused(409, "upload_completed");
        bool numeric = false;
        const qint64 index = c.args[1].toLongLong(&numeric);
        const qint64 size = it->request.value("size").toInteger();
        if (!numeric || index < 0 || index >= chunkCount(size, it->chunkSize))
            return refused(400, "invalid_chunk", "分片序号无效。");
        // Every chunk is full except perhaps the last: with 10 bytes in chunks of 4, index 2 must
        // hold min(4, 10 - 8) = 2. The index was checked above, so the result cannot be negative.
        const qint64 expected = std::min(it->chunkSize, size - index * it->chunkSize);
        if (c.http.body.size() != expected)
            return refused(400, "invalid_chunk", "分片长度不符。");
        // hashedChunks is the index the running hash expects next. A chunk that comes early is
        // stored but not hashed: after 0, 2, 1 the count stands at 2 of 3, and completion hashes
        // the assembled bytes instead.
        if (it->runningHash && index == it->hashedChunks) {
            it->runningHash->addData(c.http.body);
            ++it->hashedChunks;
        } else if (index < it->hashedChunks) {
            it->runningHash.reset(); // sent again, perhaps with other bytes
        }
        it->chunks.insert(index, c.http.body);
        return FakeReply::json(200, QJsonObject{{"received", index}});
    });
    on("POST", "/storage/uploads/*/complete", Access::User, [this](Call &c) {
        auto it = _uploads.find(c.args[0]);
        if (it == _uploads.end() || it->owner != c.user->publicId)
            return refused(404, "not_found");
        // Completing twice is harmless: the second call skips all this and returns the same
        // attachment id.
        if (it->attachmentId.isEmpty()) {
            const qint64 size = it->request.value("size").toInteger();
            QByteArray bytes;
            bytes.reserve(size);
            for (qint64 i = 0; i < chunkCount(size, it->chunkSize); ++i) {
                // The upload stays open on this refusal, so the client can send the missing chunk
                // and complete again.
                if (!it->chunks.contains(i))
                    return refused(409, "upload_incomplete", "分片不完整。");
                bytes += it->chunks.value(i);
            }
            // The running hash counts only if it has covered every chunk in order; otherwise the
            // joined bytes are hashed from the start.
            const bool hashedInOrder = it->runningHash && it->hashedChunks == chunkCount(size, it->chunkSize);
            const QString sha256 = hashedInOrder ? it->runningHash->hexResult() : Sha256::hex(bytes);
            // Dropped before the comparison. After a mismatch the client may send chunks again,
            // and the next attempt must then hash what is stored at that time.
            it->runningHash.reset();
            if (sha256 != it->request.value("sha256").toString())
                return refused(409, "checksum_mismatch", "文件校验失败。");
            it->chunks.clear();
            // A filled id is what marks the upload as completed for the chunk route and for
            // attachUpload.
            it->attachmentId = QStringLiteral("att-%1").arg(_nextId++);
            Attachment attachment;
            attachment.bytes = bytes;
            attachment.card = QJsonObject{{"id", it->attachmentId},
                                          {"filename", it->request.value("filename")},
                                          {"mime", it->request.value("mime")},
                                          {"kind", it->request.value("kind")},
                                          {"size_bytes", size}};
            // At first the uploader alone may download. attachUpload adds the members of a
            // conversation once the file is sent there.
            attachment.readers.insert(it->owner);
            _attachments.insert(it->attachmentId, attachment);
        }
        return FakeReply::json(200, QJsonObject{{"attachment_id", it->attachmentId}});
    });
    on("GET", "/storage/quota", Access::User, [this](Call &c) {
        qint64 used = 0;
        for (const Attachment &a : std::as_const(_attachments)) {
            // Counts attachments made by completed uploads, recognised by their id prefix, that
            // the caller may read. That includes files received from others, not just the caller's
            // own.
            if (a.card.value("id").toString().startsWith("att-") && a.readers.contains(c.user->publicId))
                used += a.bytes.size();
        }
        return FakeReply::json(200, QJsonObject{{"used_bytes", used}, {"limit_bytes", kQuotaBytes}});
    });

    const auto download = [this](Call &c) {
        const auto it = _attachments.constFind(c.args[0]);
        if (it == _attachments.cend())
            return refused(404, "not_found");
        if (!it->readers.contains(c.user->publicId))
            return refused(403, "forbidden");
        const qint64 total = it->bytes.size();
        FakeReply reply{200, "application/octet-stream", it->bytes, {}};
        if (const auto range = requestedRange(c.http, total)) {
            reply.status = 206;
            // The last position is inclusive, hence the + 1: 90 to 99 are 10 bytes.
            reply.body = it->bytes.mid(range->first, range->second - range->first + 1);
            reply.headers.append({"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(range->first).arg(range->second).arg(total).toLatin1()});
        }
        return reply;
    };
    on("GET", "/attachments/*", Access::User, download);
    on("GET", "/attachments/*/preview", Access::User, download);
    on("GET", "/attachments/*/thumbnail", Access::User, download);
}

// Turns a completed upload of the caller into the attachment fields of a message and opens it to
// the conversation's members. On false, refusal holds the answer and fields is unchanged. The
// conversation must exist, because the operator[] below would otherwise create an empty one.
bool FakeChatStore::attachUpload(Call &c, const QString &conversationId, QJsonObject &fields, FakeReply &refusal)
{
    const auto upload = _uploads.constFind(c.body.value("upload_id").toString());
    if (upload == _uploads.cend() || upload->owner != c.user->publicId || upload->attachmentId.isEmpty()) {
        refusal = refused(400, "invalid_upload", "附件尚未上传完成。");
        return false;
    }
    Attachment &attachment = _attachments[upload->attachmentId];
    // A copy, so the duration goes into this message and not into the stored attachment.
    QJsonObject card = attachment.card;
    const QString kind = card.value("kind").toString();
    if (kind == u"voice")
        card.insert("duration_ms", c.body.value("duration_ms").toInteger());
    // Read access is given to those who are members now. Someone who joins later is not added by
    // this message.
    for (const QString &member : std::as_const(_conversations[conversationId].members))
        attachment.readers.insert(member);
    fields.insert("type", kind);
    fields.insert("body", QString());
    fields.insert("attachment", card);
    return true;
}

} // namespace tavro::test
