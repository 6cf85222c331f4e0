/*
 * Turns what is known about a new message or an incoming call into a complete notification, or
 * into none. The results depend on the arguments alone: suppression is decided first, then blank
 * texts are replaced by fixed wording through trimmedOr.
 */
#include "notify_policy.h"

namespace tavro {

namespace {

// The trimmed text, or `fallback` when it is blank.
QString trimmedOr(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

std::optional<NotifyRequest> NotifyPolicy::message(const NewMessageNotice &notice)
{
    if (notice.foreground || notice.muted)
        return std::nullopt;
    // With previews off the preview is ignored even if it is filled in, and the empty text forces
    // the generic line.
    const QString body = trimmedOr(notice.showPreview ? notice.preview : QString(),
                                   QStringLiteral("你有一条新消息"));
    const QString title = trimmedOr(notice.title, QStringLiteral("Tavro"));
    const QString id = notice.conversationId.isEmpty() ? QStringLiteral("message")
                                                       : notice.conversationId;
    return NotifyRequest(notice.silent, QStringLiteral("message"), id, title, body);
}

std::optional<NotifyRequest> NotifyPolicy::incomingCall(bool foreground, const QString &peerName,
                                                        bool isVideo)
{
    if (foreground)
        return std::nullopt;
    // A blank name with isVideo true gives "好友 邀请你视频通话".
    const QString body = trimmedOr(peerName, QStringLiteral("好友")) + QStringLiteral(" 邀请你")
                         + (isVideo ? QStringLiteral("视频") : QStringLiteral("语音"))
                         + QStringLiteral("通话");
    return NotifyRequest(false, QStringLiteral("call"), QStringLiteral("incoming-call"),
                         QStringLiteral("来电"), body);
}

} // namespace tavro
