/*
 * Moves attachment bytes between this client and the server and keeps the state of those transfers
 * in _transfers. Files from disk and recorded voice bytes both pass through _upload, which sends
 * them in chunks and remembers the next one to send; their callers then post the message that
 * refers to the finished upload. Downloads run through downloadAttachment, which probes for the
 * size, fetches the content in ranges and leaves the caching of previews to its callers. Entries
 * in _transfers can change while a coroutine waits, so the code looks them up again after a
 * co_await instead of keeping pointers.
 */
#include "social_controller.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "core/errors.h"
#include "core/json.h"
#include "file_stream_io.h"
#include "ids.h"
#include "media.h"

#include <algorithm>

namespace tavro {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kDefaultChunkBytes = 8 * kMiB; // also the largest chunk we hold
constexpr qint64 kChunkTimeoutMs = 120'000;    // one 8 MiB chunk on a slow uplink
// Counts for one request, not for a whole download: a file fetched in 4 ranges has up to 30 s for
// each of them, and the same again for each retry.
constexpr qint64 kDownloadTimeoutMs = 30'000;
constexpr qint64 kRangeBytes = kMiB;
// Applies to previews and thumbnails; the smaller kFullLimit is for full downloads whose caller
// names no limit.
constexpr qint64 kPreviewLimit = 32 * kMiB;
constexpr qint64 kFullLimit = 4 * kMiB;
constexpr int kRangeAttempts = 3;

const QString kFileChunkFailed = QStringLiteral("上传失败，可从当前分片重试。");
const QString kVoiceChunkFailed = QStringLiteral("上传失败，可重试续传。");
const QString kUploading = QStringLiteral("正在上传 ");
const QString kFileSent = QStringLiteral("文件已发送");
const QString kFileFailed = QStringLiteral("文件发送失败，可重试");
const QString kNotAnImage = QStringLiteral("所选文件不是图片，请重新选择。");
const QString kFileChanged = QStringLiteral("文件在上传时发生了变化，请重新选择。");
const QString kNoUploadId = QStringLiteral("服务未返回上传标识。");
const QString kNoHeldUpload = QStringLiteral("发送失败，请重新选择文件");
const QString kForbidden = QStringLiteral("无权下载，或消息已撤回。");
const QString kSignedOut = QStringLiteral("登录已失效，请重新登录。");
const QString kDownloadFailed = QStringLiteral("图片或文件下载失败，请重试。");
const QString kDownloadBroken = QStringLiteral("下载中断，请点击重试。");
const QString kDownloading = QStringLiteral("正在下载 ");
const QString kDownloaded = QStringLiteral("下载完成");
const QString kDownloadFailedRetry = QStringLiteral("下载失败，请重试");
const QString kKeptOnServer = QStringLiteral("大文件已按分片续传，未整文件载入内存");
const QString kPreviewEmpty = QStringLiteral("图片内容为空，无法预览");
const QString kPreviewBroken = QStringLiteral("图片数据已损坏，无法预览");
const QString kOriginalTooLarge = QStringLiteral("原图超出内存预览上限，请下载文件查看");
const QString kLoadTimedOut = QStringLiteral("加载超时，请点击重试。");
const QString kPreviewUnavailable = QStringLiteral("图片暂时无法显示，请点击重试。");

QString previewTooLargeText(qint64 limit)
{
    // The division drops fractions, so limits should be whole MiB: 32 * kMiB gives 33554432 /
    // 1048576 = 32 and the text says 32MB.
    return QStringLiteral("图片超过 %1MB 预览上限，无法直接预览").arg(limit / kMiB);
}

ApiException previewTooLarge(qint64 limit)
{
    // No server sent this 413. It gives a refusal decided here the same shape as a server's, so
    // attachmentErrorText shows its sentence unchanged.
    return ApiException(previewTooLargeText(limit), 413, QStringLiteral("preview_too_large"));
}

// The chunk size the server asks for; the default when it names none, a useless one (0 or
// below would never move on) or one larger than we hold in memory.
qint64 chunkSizeOf(const QJsonObject &reply)
{
    const auto asked = json::number(reply, u"chunk_size");
    if (!asked || *asked < 1)
        return kDefaultChunkBytes;
    // A request for 4 MiB is kept, one for 16 MiB comes back as 8 MiB. The result is stored with
    // the resume state, because the offsets of that upload are multiples of it.
    return std::min<qint64>(qint64(*asked), kDefaultChunkBytes);
}

// A file transfer's own failure text: the server's or our sentence, the network sentence
// for a failure that has none.
QString transferFailureText(std::exception_ptr failure)
{
    // Rethrowing is the way to branch on the type inside an exception_ptr. The pointer must not be
    // null; the callers pass std::current_exception() from within a handler.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.message();
    } catch (const StateError &e) {
        return e.message();
    } catch (...) {
        return SocialController::kNetworkFailure;
    }
}

QString messagesPath(const QString &conversationId)
{
    return QStringLiteral("/conversations/") + pathSegment(conversationId) + QStringLiteral("/messages");
}

// One raw GET within the download time limit; a body above `limit` ends as ReplyTooLarge.
QCoro::Task<HttpResponse> getWithin(ApiClient &api, Clock *clock, QString path, QString token,
                                    std::optional<QString> range, qint64 limit)
{
    // The same handle goes to the request and to the timeout, so that running out of time can also
    // end the request.
    auto abort = AbortHandle::create();
    std::optional<qint64> maxReply = limit;
    co_return co_await withTimeout(clock, kDownloadTimeoutMs,
                                   api.getBytes(std::move(path), std::move(token), std::move(range), abort, maxReply),
                                   abort);
}

// The total of a "Content-Range: bytes a-b/total" header; none when it is missing or unreadable.
std::optional<qint64> totalOf(const HttpResponse &response)
{
    const QByteArray header = response.header("Content-Range").value_or(QByteArray());
    const qsizetype slash = header.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok && total >= 0 ? std::optional<qint64>(total) : std::nullopt;
}

void checkProbe(const HttpResponse &probe)
{
    // The two statuses with a sentence of their own come first, since the general test would catch
    // them too. Anything below 400 passes, including a 200 from a server that ignored the range;
    // without a total in its header that leads to the plain GET.
    if (probe.status == 403)
        throw ApiException(kForbidden, 403, QStringLiteral("forbidden"));
    if (probe.status == 401)
        throw ApiException(kSignedOut, 401, QStringLiteral("unauthenticated"));
    if (probe.status >= 400)
        throw ApiException(kDownloadFailed, probe.status);
}

// A coroutine only to match the read callback of _upload. It takes the bytes by value, so the
// buffer lives in its own frame; mid stops at the end of the buffer, and _upload notices a slice
// that came out short.
QCoro::Task<QByteArray> readBuffer(QByteArray bytes, qint64 offset, qint64 length)
{
    co_return bytes.mid(offset, length);
}

// The full-size image load behind `load`: it settles the load and lets go of it on failure,
// so that the next request tries again.
QCoro::Task<void> runOriginalLoad(SocialController *controller, QString attachmentId, Transfers::OriginalLoad load)
{
    try {
        // With default options the limit is kFullLimit, and a larger file comes back as an empty
        // array instead of an exception. Empty is therefore turned into a failure here, or the
        // waiters would receive an image without bytes.
        QByteArray bytes = co_await controller->downloadAttachment(attachmentId);
        if (bytes.isEmpty())
            throw StateError(kOriginalTooLarge);
        load->resolve(std::move(bytes));
    } catch (...) {
        // Dropped before the reject: a waiter that wakes up and asks again must not find the
        // failed load still held and join it.
        controller->transfers()->dropOriginalLoad(attachmentId, load);
        load->reject(std::current_exception());
    }
}

} // namespace

// --- uploads ---

QCoro::Task<QString> SocialController::_upload(QString resumeKey, UploadSpec spec,
                                               std::function<QCoro::Task<QByteArray>(qint64, qint64)> read,
                                               std::function<void(qint64, qint64, bool)> progress,
                                               QString chunkFailure)
{
    const Busy busy(this);
    Transfers::Resume state;
    // A held upload is continued only when hash and size both match, so a file edited under the
    // same path starts over at chunk 0. The state is copied because the held entry may be replaced
    // or dropped while this coroutine waits.
    if (const auto *held = _transfers.resume(resumeKey); held && held->sha256 == spec.sha256 && held->size == spec.size) {
        state = *held;
    } else {
        QJsonObject body{{QStringLiteral("filename"), spec.filename}, {QStringLiteral("mime"), spec.mime},
                         {QStringLiteral("kind"), spec.kind},         {QStringLiteral("size"), spec.size},
                         {QStringLiteral("sha256"), spec.sha256}};
        const QJsonObject created = co_await _api(HttpMethod::Post, QStringLiteral("/storage/uploads"), body);
        state = Transfers::Resume{spec.sha256, spec.size, json::textOr(created, u"upload_id"), chunkSizeOf(created), 0};
        if (state.uploadId.isEmpty())
            throw StateError(kNoUploadId);
        // Stored before the first chunk goes out, so even a failure in chunk 0 can be retried on
        // the same upload id.
        _transfers.setResume(resumeKey, state);
    }
    // Creating the upload may have refreshed the token: the chunks carry the one in use now.
    const QString token = _account->accessToken();
    const QString base = QStringLiteral("/storage/uploads/") + pathSegment(state.uploadId);

    // For 20 MiB in chunks of 8 MiB the offsets are 0, 8 and 16 MiB and the last chunk has 4 MiB;
    // index 3 would start at 24 MiB and ends the loop. A resume after chunk 1 was accepted starts
    // at index 2. A size of 0 sends no chunk, so the progress callbacks never divide by zero.
    for (qint64 index = state.nextIndex; index * state.chunkSize < spec.size; ++index) {
        const qint64 offset = index * state.chunkSize;
        const qint64 end = std::min(spec.size, offset + state.chunkSize);
        QByteArray chunk = co_await read(offset, end - offset);
        // The size was fixed when the upload was announced. A read of another length means the
        // file no longer matches it, and sending the chunk would leave the content short.
        if (chunk.size() != end - offset)
            throw StateError(kFileChanged);
        progress(offset, end, false);
        const QString path = base + QStringLiteral("/chunks/") + QString::number(index);
        auto abort = AbortHandle::create();
        // Stays empty when no reply came. That case is reported as network_error without a status,
        // apart from a status of 400 or more, where the server did answer.
        std::optional<int> status;
        try {
            const HttpResponse reply = co_await withTimeout(
                _clock, kChunkTimeoutMs, _apiClient.putBytes(path, std::move(chunk), token, abort), abort);
            status = reply.status;
        } catch (...) {
            // No reply within the limit, or none at all: a failure without a status.
        }
        if (!status)
            throw ApiException(chunkFailure, std::nullopt, QStringLiteral("network_error"));
        if (*status >= 400) {
            // Only these two statuses forget the upload, so that the next try creates a new one.
            // After other failures the entry stays and a retry begins with this same chunk.
            if (*status == 404 || *status == 410)
                _transfers.dropResume(resumeKey); // the server no longer holds this upload
            throw ApiException(chunkFailure, *status);
        }
        // The position moves on only after the server took the chunk, and only if the entry still
        // exists: storing it regardless would bring back a resume that was dropped during the
        // wait.
        if (auto held = _transfers.resume(resumeKey)) {
            Transfers::Resume next = *held;
            next.nextIndex = index + 1;
            _transfers.setResume(resumeKey, next);
        }
        progress(offset, end, true);
    }
    std::optional<QJsonObject> empty = QJsonObject();
    // If this call fails, the resume stays with nextIndex past the last chunk. A retry then skips
    // the loop and repeats only the completion.
    co_await _api(HttpMethod::Post, base + QStringLiteral("/complete"), empty);
    _transfers.dropResume(resumeKey);
    co_return QString(state.uploadId);
}

// Hashes the file, uploads it through _upload and posts the message that refers to it. A failure
// in these steps becomes _errorText and a false result instead of an exception; with no open
// conversation the result is false without any text.
QCoro::Task<bool> SocialController::sendLocalFile(QString path, QString filename, QString kind, QString mime,
                                                  std::function<void(int)> onProgress)
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return false;
    // The file goes to the conversation it was chosen in, whatever is open when it is up.
    const QString conversationId = _thread.openConversationId();
    try {
        auto source = std::make_shared<LocalFileSource>(path);
        const qint64 size = co_await source->length();
        if (kind == u"image") {
            // An image is announced by its content: no other file goes up as one.
            const QByteArray head = co_await source->read(0, kImageMagicBytes);
            const QString contentMime = imageMimeOfContent(head);
            if (contentMime.isNull())
                throw StateError(kNotAnImage);
            // The type found in the first bytes replaces the one passed in, because the upload is
            // announced with it.
            mime = contentMime;
        }
        const QString sha256 = co_await source->sha256Hex();
        UploadSpec spec{filename, mime, kind, size, sha256};
        // Keyed by path, so choosing the same file again continues a broken upload. Voice bytes
        // have no path and use their hash instead.
        const QString resumeKey = QStringLiteral("file:") + path;
        std::function<QCoro::Task<QByteArray>(qint64, qint64)> read = [source](qint64 offset, qint64 length) {
            return source->read(offset, length);
        };
        std::function<void(qint64, qint64, bool)> progress = [this, filename, size, onProgress](qint64, qint64 end,
                                                                                                bool answered) {
            if (answered)
                return;
            // Counts the chunk being sent as done: 20 MiB in 8 MiB chunks shows 40, 80 and 100,
            // each before its chunk is answered. The call after the answer is skipped, as it would
            // repeat the same number.
            const int percent = int(end * 100 / size);
            _transfers.setUploadPercent(percent);
            _transfers.setUploadStatus(kUploading + filename);
            if (onProgress)
                onProgress(percent);
            _emit();
        };
        const QString chunkFailure = kFileChunkFailed;
        const QString uploadId = co_await _upload(resumeKey, spec, read, progress, chunkFailure);

        QJsonObject body{{QStringLiteral("client_request_id"), newRequestId()}, {QStringLiteral("upload_id"), uploadId}};
        co_await _api(HttpMethod::Post, messagesPath(conversationId), body);
        _transfers.setUploadStatus(kFileSent);
        _emit();
    } catch (...) {
        _errorText = transferFailureText(std::current_exception());
        _transfers.setUploadStatus(kFileFailed);
        _emit();
        co_return false;
    }
    // The message is already posted here, so the reloads stand outside the try: a failing one must
    // not mark the file as failed and invite a second send.
    co_await loadMessages();
    co_await refreshQuota();
    co_return true;
}

QCoro::Task<std::optional<PickedUpload>> SocialController::pickUpload(bool image, bool gallery)
{
    const Busy busy(this);
    co_return co_await tavro::pickUpload(_filePicker, image, gallery);
}

// Takes one file card from Downloading to its outcome, on the same status line and percentage that
// uploads use. A failed download is returned as DownloadFailed and not thrown.
QCoro::Task<Transfers::CardDownload> SocialController::downloadFileCard(QString attachmentId, QString fileName)
{
    using State = Transfers::CardDownload;
    const Busy busy(this);
    _transfers.setCardDownload(attachmentId, State::Downloading);
    _transfers.setUploadStatus(kDownloading + fileName);
    _transfers.setUploadPercent(0);
    _emit();
    State outcome = State::Downloaded;
    try {
        DownloadOptions options;
        options.onProgress = [this](int percent) {
            _transfers.setUploadPercent(percent);
            _emit();
        };
        co_await downloadAttachment(attachmentId, options);
        // Only a download within the limit lands in the cache; a larger file was not fetched,
        // and the line keeps saying so instead of claiming a finished download.
        if (_transfers.hasBytes(attachmentId)) {
            _transfers.setUploadStatus(kDownloaded);
            _transfers.setUploadPercent(100);
        } else {
            outcome = State::KeptOnServer;
        }
    } catch (...) {
        _transfers.setUploadStatus(kDownloadFailedRetry);
        outcome = State::DownloadFailed;
    }
    _transfers.setCardDownload(attachmentId, outcome);
    _emit();
    co_return outcome;
}

// Shows the message first and uploads afterwards. One request id ties together the pending
// message, the held upload, its progress and the later post, so that a retry can find them again.
// Without an open conversation or without bytes nothing happens.
QCoro::Task<void> SocialController::sendPickedBytes(QByteArray bytes, qint64 durationMs, QString filename, QString mime)
{
    const Busy busy(this);
    if (!_thread.isOpen() || bytes.isEmpty())
        co_return;
    const QString requestId = newRequestId();
    const QString localId = QStringLiteral("local-") + requestId;
    ChatMessage::PendingOptions options;
    options.attachment = ChatAttachment(localId, filename, mime, QStringLiteral("voice"), bytes.size(), durationMs);
    options.type = QStringLiteral("voice");

    PendingUpload upload;
    upload.bytes = bytes;
    upload.filename = filename;
    upload.mime = mime;
    upload.localAttachmentId = localId;
    upload.durationMs = durationMs;
    // Must come before the delivery starts: _deliverAttachment looks the upload up by request id
    // and marks the message as failed when it finds none.
    _transfers.holdUpload(requestId, std::move(upload));
    _transfers.cacheBytes(localId, bytes); // playable at once
    _transfers.setUploadProgress(requestId, 0);

    const ChatMessage local = ChatMessage::pending(QString(), requestId, _thread.openConversationId(),
                                                   _account->userId(), _clock->now(), options);
    _thread.appendMessage(local);
    _errorText = QString();
    _emit();
    try {
        co_await _deliverAttachment(local);
    } catch (...) {
        // The local copy shows the failure and offers the retry.
    }
}

// Delivers a held attachment in two steps, upload and post, and can run again for the same
// message. The upload id is kept in the held record, so an attempt that failed at the post does
// not send the bytes again.
QCoro::Task<void> SocialController::_deliverAttachment(ChatMessage local)
{
    const Busy busy(this);
    const QString requestId = local.clientRequestId();
    if (!_transfers.pendingUpload(requestId)) {
        _thread.replaceLocal(local.copyWith(MessageDelivery::Failed, kNoHeldUpload));
        _emit();
        co_return;
    }

    std::exception_ptr failure;
    try {
        if (_transfers.pendingUpload(requestId)->uploadId.isNull()) {
            // A copy, since the held record can be dropped while the upload waits and a pointer to
            // it would dangle. For the same reason the record is looked up again after the upload.
            const PendingUpload upload = *_transfers.pendingUpload(requestId);
            std::function<void(int)> onProgress = [this, requestId](int percent) {
                if (!_transfers.pendingUpload(requestId) || _transfers.uploadProgress(requestId) == percent)
                    return;
                _transfers.setUploadProgress(requestId, percent);
                _emit();
            };
            const QString uploadId = co_await _uploadBytes(upload.bytes, upload.filename, upload.mime, onProgress);
            if (PendingUpload *held = _transfers.pendingUpload(requestId))
                held->uploadId = uploadId;
        }
        const PendingUpload *held = _transfers.pendingUpload(requestId);
        if (!held)
            co_return; // another attempt delivered it meanwhile
        const PendingUpload record = *held;
        // The request id is the same on each attempt, which lets the server recognise a post whose
        // first reply was lost.
        QJsonObject body{{QStringLiteral("client_request_id"), requestId},
                         {QStringLiteral("upload_id"), record.uploadId},
                         {QStringLiteral("duration_ms"), record.durationMs}};
        if (!local.replyToId().isEmpty())
            body.insert(QStringLiteral("reply_to_id"), local.replyToId());
        const QJsonObject reply = co_await _api(HttpMethod::Post, messagesPath(local.conversationId()), body);
        const ChatMessage delivered = ChatMessage::fromMap(reply, _clock);

        // The bytes are filed under the server's attachment id before the local id is dropped, so
        // the voice stays playable without a download.
        if (delivered.attachment() && !delivered.attachment()->id().isEmpty())
            _transfers.cacheBytes(delivered.attachment()->id(), record.bytes);
        _transfers.dropBytes(record.localAttachmentId);
        _transfers.dropUpload(requestId);
        _transfers.clearUploadProgress(requestId);
        _thread.unqueueRetry(requestId);
        // The user may have changed conversation during the upload. The message enters the thread
        // only if its own conversation is still open, while its id is remembered either way.
        if (_thread.openConversationId() == local.conversationId())
            _thread.acceptDelivered(requestId, delivered);
        _thread.addKnownMessageId(delivered.id());
        _errorText = QString();
        if (!_disposed) {
            spawn(refreshLists());
            spawn(refreshQuota());
        }
        _emit();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    const QString text = failureText(failure);
    // The message is marked as failed in any case; only a failure that worthResending accepts is
    // also queued. The upload stays held for the next attempt, and the rethrow tells the caller.
    if (worthResending(failure))
        _thread.queueRetry(requestId);
    _transfers.clearUploadProgress(requestId);
    _thread.replaceLocal(local.copyWith(MessageDelivery::Failed, text));
    _errorText = text;
    _emit();
    std::rethrow_exception(failure);
}

QCoro::Task<QString> SocialController::_uploadBytes(QByteArray bytes, QString filename, QString mime,
                                                    std::function<void(int)> onProgress)
{
    const Busy busy(this);
    const qint64 size = bytes.size();
    UploadSpec spec{filename, mime, QStringLiteral("voice"), size, sha256Hex(bytes)};
    const QString key = QStringLiteral("bytes:") + spec.sha256;
    std::function<QCoro::Task<QByteArray>(qint64, qint64)> read = [bytes](qint64 offset, qint64 length) {
        return readBuffer(bytes, offset, length);
    };
    // Unlike for a file, the percentage here moves only when a chunk is answered: until then its
    // start offset counts, afterwards its end. A recording that fits in one chunk goes from 0
    // straight to 100.
    std::function<void(qint64, qint64, bool)> progress = [onProgress, size](qint64 offset, qint64 end, bool answered) {
        if (onProgress)
            onProgress(int((answered ? end : offset) * 100 / size));
    };
    const QString chunkFailure = kVoiceChunkFailed;
    co_return co_await _upload(key, spec, read, progress, chunkFailure);
}

QCoro::Task<void> SocialController::refreshQuota()
{
    const Busy busy(this);
    // A failure becomes the error line and does not travel on, so sendLocalFile still reports its
    // file as sent.
    try {
        co_await _api(HttpMethod::Get, QStringLiteral("/storage/quota"));
    } catch (...) {
        _errorText = transferFailureText(std::current_exception());
    }
    _emit();
}

// --- downloads ---

QCoro::Task<QByteArray> SocialController::downloadAttachment(QString attachmentId, DownloadOptions options)
{
    const Busy busy(this);
    // A limit named by the caller wins over both defaults. The preview flag also decides whether
    // an oversized file is an error and whether the result is cached; the thumbnail flag changes
    // only the path and takes precedence there.
    const qint64 limit = options.maxMemoryBytes.value_or(options.preview ? kPreviewLimit : kFullLimit);
    QString path = QStringLiteral("/attachments/") + pathSegment(attachmentId);
    if (options.thumbnail)
        path += QStringLiteral("/thumbnail");
    else if (options.preview)
        path += QStringLiteral("/preview");
    const QString token = _account->accessToken();
    const auto progress = [&options](int percent) {
        if (options.onProgress)
            options.onProgress(percent);
    };
    // A file above its limit is never fetched; a preview of one is an error of its own.
    const auto overLimit = [&]() -> QByteArray {
        if (options.preview)
            throw previewTooLarge(limit);
        _transfers.setUploadStatus(kKeptOnServer);
        progress(100);
        return QByteArray();
    };

    // The probe asks for one byte; a server that ignores the range may not send more than
    // the limit either.
    HttpResponse probe;
    bool probeTooLarge = false;
    try {
        std::optional<QString> firstByte = QStringLiteral("bytes=0-0");
        probe = co_await getWithin(_apiClient, _clock, path, token, firstByte, limit);
    } catch (const ReplyTooLarge &) {
        probeTooLarge = true;
    }
    if (probeTooLarge)
        co_return overLimit();
    checkProbe(probe);

    QByteArray result;
    // Only a readable total allows fetching by range. It is checked against the limit before
    // memory is reserved, and a total of 0 skips the loop and yields an empty result.
    if (const std::optional<qint64> total = totalOf(probe)) {
        if (*total > limit)
            co_return overLimit();
        result.reserve(*total);
        for (qint64 start = 0; start < *total;) {
            // Range ends are inclusive, hence the - 1 here and the + 1 below. A file of 2621440
            // bytes is fetched as 0-1048575, 1048576-2097151 and 2097152-2621439, with progress at
            // 40, 80 and 100.
            const qint64 end = std::min(start + kRangeBytes - 1, *total - 1);
            const qint64 expected = end - start + 1;
            std::optional<QString> range = QStringLiteral("bytes=%1-%2").arg(start).arg(end);
            HttpResponse reply;
            for (int attempt = 1;; ++attempt) {
                bool retry = false;
                try {
                    // The reply limit is the exact length of the range, so a server that answers
                    // with more is cut off and its bytes are not appended.
                    reply = co_await getWithin(_apiClient, _clock, path, token, range, expected);
                } catch (const ReplyTooLarge &) {
                    throw ApiException(kDownloadBroken);
                } catch (...) {
                    // Three tries, with waits of 1 and 2 seconds between them. The handler only
                    // sets a flag because co_await is not allowed inside a catch block. A reply
                    // with the wrong status or length is not retried.
                    if (attempt == kRangeAttempts)
                        throw;
                    retry = true;
                }
                if (!retry)
                    break;
                co_await _clock->sleep(attempt * 1000);
            }
            // Only the bytes asked for, exactly, continue the file.
            if (reply.status != 206 || reply.body.size() != expected)
                throw ApiException(kDownloadBroken, reply.status);
            result += reply.body;
            start = end + 1;
            progress(int((end + 1) * 100 / *total));
        }
    } else {
        HttpResponse plain;
        bool plainTooLarge = false;
        try {
            const std::optional<QString> wholeFile;
            plain = co_await getWithin(_apiClient, _clock, path, token, wholeFile, limit);
        } catch (const ReplyTooLarge &) {
            plainTooLarge = true;
        }
        if (plainTooLarge)
            co_return overLimit();
        if (plain.status >= 400)
            throw ApiException(kDownloadFailed, plain.status);
        progress(100);
        result = std::move(plain.body);
    }

    // Previews are left to the caller: loadAttachmentPreview first checks that the bytes decode,
    // and voice playback first checks that it is still wanted.
    if (!options.preview) {
        cacheAttachmentBytes(attachmentId, result);
        _emit();
    }
    co_return result;
}

QByteArray SocialController::cacheAttachmentBytes(const QString &attachmentId, QByteArray bytes)
{
    return _transfers.cacheBytes(attachmentId, std::move(bytes));
}

QCoro::Task<void> SocialController::loadAttachmentPreview(ChatAttachment attachment, bool force)
{
    const Busy busy(this);
    const QString id = attachment.id();
    // An id that is already loading is refused even with force, so two loads do not write the same
    // preview state. Without force, cached bytes or an earlier error end the call too, which makes
    // force the way to retry after an error.
    if (id.isEmpty() || attachment.expired() || _transfers.previewLoading(id))
        co_return;
    if (!force && (_transfers.hasBytes(id) || _transfers.hasPreviewError(id)))
        co_return;
    // Images pass whatever their stated size, because their thumbnail is fetched and not the
    // original.
    if (!attachment.isImage() && attachment.sizeBytes() > kPreviewLimit) {
        _transfers.setPreviewError(id, previewTooLargeText(kPreviewLimit));
        _transfers.dropBytes(id);
        _emit();
        co_return;
    }
    _transfers.setPreviewLoading(id, true);
    _transfers.clearPreviewError(id);
    _emit();

    try {
        DownloadOptions options;
        options.preview = true;
        options.maxMemoryBytes = kPreviewLimit;
        options.thumbnail = attachment.isImage();
        QByteArray bytes = co_await downloadAttachment(id, options);
        const bool empty = bytes.isEmpty();
        if (empty || !co_await canDecodeImageBytes(bytes)) {
            _transfers.setPreviewError(id, empty ? kPreviewEmpty : kPreviewBroken);
            _transfers.dropBytes(id);
        } else {
            cacheAttachmentBytes(id, std::move(bytes));
        }
    } catch (...) {
        _transfers.setPreviewError(id, attachmentErrorText(std::current_exception()));
    }
    // Reached after success and failure alike, as the handler above lets nothing through. A flag
    // left set would block later loads of this id.
    _transfers.setPreviewLoading(id, false);
    _emit();
}

QCoro::Task<QByteArray> SocialController::loadOriginalImage(ChatAttachment attachment)
{
    const Busy busy(this);
    const QString id = attachment.id();
    // Requests for the same image share one download. The load is held before it is spawned, so a
    // request arriving meanwhile joins it and a load that fails at once finds its entry to drop.
    Transfers::OriginalLoad load = _transfers.originalLoad(id);
    if (!load) {
        load = Completion<QByteArray>::create();
        _transfers.holdOriginalLoad(id, load);
        spawn(runOriginalLoad(this, id, load));
    }
    co_return co_await load->wait();
}

QString SocialController::attachmentErrorText(std::exception_ptr failure)
{
    // An ApiException built here, such as the one from previewTooLarge, keeps its own sentence,
    // and an unlisted type gets the general one. The pointer must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.message();
    } catch (const TimeoutError &) {
        return kLoadTimedOut;
    } catch (const TransportError &) {
        return kNetworkFailure;
    } catch (...) {
        return kPreviewUnavailable;
    }
}

qint64 SocialController::clearCaches()
{
    const qint64 freed = _transfers.clearCaches(_transfers.heldAttachmentIds());
    _emit();
    return freed;
}

} // namespace tavro
