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
            _retention.setRetentionChecked(true);
            co_return;
        }
        const auto cutoff = raw.isString() ? Instant::parse(raw.toString()) : std::nullopt;
        if (!cutoff)
            co_return;
        const auto &applied = _retention.retentionCutoff();
        if (!force && applied && *cutoff <= *applied) {
            _retention.setRetentionChecked(true);
            co_return;
        }
        _retention.setRetentionCutoff(cutoff);
        _retention.setRetentionChecked(true);

        // Voice messages still waiting for their upload keep their bytes.
        LocalChatPurge purge = purgeLocalChat(_lists.conversations(), *cutoff, _transfers.heldAttachmentIds(),
                                              _thread.messages());
        for (const QString &attachmentId : std::as_const(purge.purgedAttachmentIds))
            _transfers.dropBytes(attachmentId);
        _thread.setMessages(std::move(purge.messages));
        _lists.setConversations(std::move(purge.conversations));
        clearPurgedMediaCache(_tempDir.isEmpty() ? privateTempDir() : _tempDir);

        _emit();
        if (_thread.isOpen())
            co_await loadMessages();
    } catch (...) {
        qDebug("retention check ended early; the next list reload tries again");
    }
}

} // namespace tavro
