#include "social_controller.h"

#include "chat_purge.h"
#include "core/user_paths_io.h"
#include "media_cache_io.h"

namespace tavro {

QCoro::Task<void> SocialController::syncRetention(bool force)
{
    const Busy busy(this);
    // A forced purge must see the server's cutoff after the event that asked for it, so it
    // does not settle for a check that was already running.
    if (force && _retentionInFlight.isRunning())
        co_await _retentionInFlight.run([this] { return _syncRetentionBody(false); });
    co_await _retentionInFlight.run([this, force] { return _syncRetentionBody(force); });
}

// Every failure ends the check silently; what was changed before it stays. A failure before
// the cutoff is taken leaves the check undone, so the next list reload tries again.
QCoro::Task<void> SocialController::_syncRetentionBody(bool force)
{
    const Busy busy(this);
    try {
        const QJsonObject reply = co_await _api(HttpMethod::Get, QStringLiteral("/chat/retention"));
        if (_disposed)
            co_return;
        const QJsonValue raw = reply.value(QLatin1StringView("cutoff_at"));
        if (raw.isUndefined() || raw.isNull() || (raw.isString() && raw.toString().isEmpty())) {
            _retentionChecked = true;
            co_return;
        }
        const auto cutoff = raw.isString() ? Instant::parse(raw.toString()) : std::nullopt;
        if (!cutoff)
            co_return;
        if (!force && _retentionCutoff && *cutoff <= *_retentionCutoff) {
            _retentionChecked = true;
            co_return;
        }
        _retentionCutoff = cutoff;
        _retentionChecked = true;

        QSet<QString> keep;
        for (const PendingUpload &upload : std::as_const(_pendingUploads))
            keep.insert(upload.localAttachmentId);
        LocalChatPurge purge = purgeLocalChat(_conversations, *cutoff, keep, _messages);
        _messages = std::move(purge.messages);
        _setConversations(std::move(purge.conversations));
        for (const QString &id : std::as_const(purge.purgedAttachmentIds)) {
            if (_attachmentImages.remove(id))
                _evictCachedImage(id);
            _attachmentBytes.remove(id);
            _previewErrors.remove(id);
            _previewLoading.remove(id);
        }

        clearPurgedMediaCache(_tempDir.isEmpty() ? privateTempDir() : _tempDir);

        _emit();
        if (_openConversationId)
            co_await loadMessages();
    } catch (...) {
    }
}

} // namespace tavro
