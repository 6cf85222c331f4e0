#pragma once

#include "core/completion.h"
#include "social_parts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>

namespace tavro {

// A voice message that is not on the server yet. It stays until the server accepts its
// message, so that a retry can send it again; once the upload is complete `uploadId` holds
// the server's id and a retry only posts the message.
struct PendingUpload {
    QByteArray bytes;
    QString filename;
    QString mime;
    QString kind = QStringLiteral("voice");
    QString localAttachmentId; // "local-" + the message's client request id
    qint64 durationMs = 0;
    QString uploadId; // null until the upload is complete

    bool operator==(const PendingUpload &) const = default;
};

// File transfers and attachment bytes: the status line of the running file transfer, the
// progress of each held voice message, the attachment byte cache with its preview state, and
// the full-size image loads shared by the image viewer.
class Transfers : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its transfers.")
    Q_PROPERTY(QString uploadStatus READ uploadStatus NOTIFY changed)
    Q_PROPERTY(int uploadPercent READ uploadPercent NOTIFY changed)
    Q_PROPERTY(qint64 cachedBytes READ cachedBytes NOTIFY changed)

public:
    // What a file card's download came to. `KeptOnServer`: the file is above the memory limit
    // and was not downloaded; nothing of it is held.
    enum class CardDownload { NotDownloaded, Downloading, Downloaded, KeptOnServer, DownloadFailed };
    Q_ENUM(CardDownload)

    using SocialPart::SocialPart;

    // --- file cards' downloads, by attachment id ---
    Q_INVOKABLE tavro::Transfers::CardDownload cardDownload(const QString &attachmentId) const
    {
        return _cardDownloads.value(attachmentId, CardDownload::NotDownloaded);
    }
    void setCardDownload(const QString &attachmentId, CardDownload state);

    // The shared line of file transfers (uploads and large downloads): the last writer wins.
    const QString &uploadStatus() const { return _uploadStatus; }
    int uploadPercent() const { return _uploadPercent; }
    void setUploadStatus(const QString &text) { assign(_uploadStatus, text); }
    void setUploadPercent(int percent) { assign(_uploadPercent, percent); }

    // --- held voice messages, by client request id ---
    const QHash<QString, PendingUpload> &pendingUploads() const { return _pendingUploads; }
    PendingUpload *pendingUpload(const QString &requestId);
    void holdUpload(const QString &requestId, PendingUpload upload);
    void dropUpload(const QString &requestId) { _pendingUploads.remove(requestId); }
    // The local attachment ids of the held voice messages, whose bytes are never dropped.
    QSet<QString> heldAttachmentIds() const;

    // Upload progress 0..100 of a held voice message; -1 when none is running.
    Q_INVOKABLE int uploadProgress(const QString &requestId) const { return _uploadProgress.value(requestId, -1); }
    void setUploadProgress(const QString &requestId, int percent);
    void clearUploadProgress(const QString &requestId);

    // --- uploads that failed after some chunks, by resume key ---
    struct Resume {
        QString sha256;
        qint64 size = 0;
        QString uploadId;
        qint64 chunkSize = 0;
        qint64 nextIndex = 0; // the first chunk not yet accepted
    };
    const Resume *resume(const QString &key) const;
    void setResume(const QString &key, Resume resume) { _resumes.insert(key, std::move(resume)); }
    void dropResume(const QString &key) { _resumes.remove(key); }

    // --- the attachment byte cache ---
    const QHash<QString, QByteArray> &attachmentBytes() const { return _bytes; }
    bool hasBytes(const QString &attachmentId) const { return _bytes.contains(attachmentId); }
    QByteArray bytes(const QString &attachmentId) const { return _bytes.value(attachmentId); }
    // Stores the bytes and clears the attachment's preview error; the cached buffer.
    QByteArray cacheBytes(const QString &attachmentId, QByteArray bytes);
    void dropBytes(const QString &attachmentId);
    qint64 cachedBytes() const { return _cachedBytes; }
    // Drops every buffer but those of `keep` and every preview error; the bytes freed.
    qint64 clearCaches(const QSet<QString> &keep);

    // --- previews ---
    Q_INVOKABLE bool previewLoading(const QString &attachmentId) const { return _previewLoading.contains(attachmentId); }
    Q_INVOKABLE QString previewError(const QString &attachmentId) const { return _previewErrors.value(attachmentId); }
    bool hasPreviewError(const QString &attachmentId) const { return _previewErrors.contains(attachmentId); }
    void setPreviewLoading(const QString &attachmentId, bool on) { assignMembership(_previewLoading, attachmentId, on); }
    void setPreviewError(const QString &attachmentId, const QString &text);
    void clearPreviewError(const QString &attachmentId);

    // --- full-size image loads, oldest first: bookkeeping, not shown ---
    using OriginalLoad = std::shared_ptr<Completion<QByteArray>>;
    static constexpr int kMaxOriginalLoads = 4;
    OriginalLoad originalLoad(const QString &attachmentId) const;
    // Holds the load, dropping the oldest ones beyond the limit.
    void holdOriginalLoad(const QString &attachmentId, OriginalLoad load);
    // Drops the load of this id when it is still this one.
    void dropOriginalLoad(const QString &attachmentId, const OriginalLoad &load);
    QStringList originalLoadIds() const;

private:
    QString _uploadStatus;
    int _uploadPercent = 0;
    QHash<QString, PendingUpload> _pendingUploads;
    QHash<QString, int> _uploadProgress;
    QHash<QString, Resume> _resumes;
    QHash<QString, QByteArray> _bytes;
    qint64 _cachedBytes = 0;
    QSet<QString> _previewLoading;
    QHash<QString, QString> _previewErrors;
    QList<std::pair<QString, OriginalLoad>> _originalLoads;
    QHash<QString, CardDownload> _cardDownloads;
};

} // namespace tavro
