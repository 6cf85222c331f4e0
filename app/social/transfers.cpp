/*
 * Keeps a session's transfer state in memory, in tables keyed by request id, attachment id or
 * resume key; it moves no bytes over the network itself. Setters for progress, card state and
 * preview errors call markChanged() only when a stored value really differs, so repeated reports
 * stay quiet. Held uploads, resume points and full-size loads change without that call. The byte
 * cache keeps a running total that each insertion and removal must adjust.
 */
#include "transfers.h"

namespace tavro {

// The pointer reaches into the hash, so use it before the next insertion or removal and don't keep
// it across an await.
PendingUpload *Transfers::pendingUpload(const QString &requestId)
{
    auto it = _pendingUploads.find(requestId);
    return it == _pendingUploads.end() ? nullptr : &*it;
}

void Transfers::holdUpload(const QString &requestId, PendingUpload upload)
{
    _pendingUploads.insert(requestId, std::move(upload));
}

QSet<QString> Transfers::heldAttachmentIds() const
{
    QSet<QString> ids;
    for (const PendingUpload &upload : _pendingUploads)
        ids.insert(upload.localAttachmentId);
    return ids;
}

void Transfers::setCardDownload(const QString &attachmentId, CardDownload state)
{
    const auto it = _cardDownloads.constFind(attachmentId);
    if (it != _cardDownloads.cend() && *it == state)
        return;
    _cardDownloads.insert(attachmentId, state);
    markChanged();
}

void Transfers::setUploadProgress(const QString &requestId, int percent)
{
    const auto it = _uploadProgress.constFind(requestId);
    if (it != _uploadProgress.cend() && *it == percent)
        return;
    _uploadProgress.insert(requestId, percent);
    markChanged();
}

void Transfers::clearUploadProgress(const QString &requestId)
{
    if (_uploadProgress.remove(requestId))
        markChanged();
}

const Transfers::Resume *Transfers::resume(const QString &key) const
{
    const auto it = _resumes.constFind(key);
    return it == _resumes.cend() ? nullptr : &*it;
}

QByteArray Transfers::cacheBytes(const QString &attachmentId, QByteArray bytes)
{
    clearPreviewError(attachmentId);
    auto it = _bytes.find(attachmentId);
    if (it != _bytes.end()) {
        // The same shared buffer is already counted, so the total and the entry stay as they are.
        if (it->isSharedWith(bytes))
            return *it;
        // Replacing takes the old size off first: with 1000 in total, a 500-byte buffer over a
        // 300-byte one gives 700, then 1200.
        _cachedBytes -= it->size();
    }
    _cachedBytes += bytes.size();
    _bytes.insert(attachmentId, bytes);
    markChanged();
    return bytes;
}

void Transfers::dropBytes(const QString &attachmentId)
{
    const auto it = _bytes.constFind(attachmentId);
    if (it == _bytes.cend())
        return;
    _cachedBytes -= it->size();
    _bytes.erase(it);
    markChanged();
}

qint64 Transfers::clearCaches(const QSet<QString> &keep)
{
    qint64 freed = 0;
    for (auto it = _bytes.begin(); it != _bytes.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        freed += it->size();
        it = _bytes.erase(it);
    }
    _cachedBytes -= freed;
    _previewErrors.clear();
    markChanged();
    return freed;
}

void Transfers::setPreviewError(const QString &attachmentId, const QString &text)
{
    // Comparing with the end iterator keeps an empty error text distinct from no error, which
    // hasPreviewError() relies on.
    const auto it = _previewErrors.constFind(attachmentId);
    if (it != _previewErrors.cend() && *it == text)
        return;
    _previewErrors.insert(attachmentId, text);
    markChanged();
}

void Transfers::clearPreviewError(const QString &attachmentId)
{
    if (_previewErrors.remove(attachmentId))
        markChanged();
}

Transfers::OriginalLoad Transfers::originalLoad(const QString &attachmentId) const
{
    for (const auto &[id, load] : _originalLoads) {
        if (id == attachmentId)
            return load;
    }
    return nullptr;
}

void Transfers::holdOriginalLoad(const QString &attachmentId, OriginalLoad load)
{
    // With four loads held, one goes before the append, so the list never exceeds
    // kMaxOriginalLoads. Removal releases only this list's reference; other holders keep the load
    // alive.
    while (_originalLoads.size() >= kMaxOriginalLoads)
        _originalLoads.removeFirst();
    _originalLoads.append({attachmentId, std::move(load)});
}

void Transfers::dropOriginalLoad(const QString &attachmentId, const OriginalLoad &load)
{
    // Matching the pointer too keeps a late finisher from removing a newer load under the same id.
    _originalLoads.removeIf([&](const auto &entry) { return entry.first == attachmentId && entry.second == load; });
}

QStringList Transfers::originalLoadIds() const
{
    QStringList ids;
    for (const auto &entry : _originalLoads)
        ids.append(entry.first);
    return ids;
}

} // namespace tavro
