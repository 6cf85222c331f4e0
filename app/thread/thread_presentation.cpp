/*
 * Turns a chat message, its neighbour and a few flags into what the thread pane shows: texts, the
 * attachment slot, the delivery mark and the menu entries. The functions keep no state, and
 * callers pass in ownership and the current time. Some rules build on others: grouping first asks
 * whether a new day starts, standing alone depends on the chosen slot, and the menu offers a
 * retraction only when its own check passes.
 */
#include "thread_presentation.h"

namespace tavro::thread {

QString avatarText(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("T");
    // A character outside the BMP, such as an emoji, takes two UTF-16 units; cutting after one
    // would leave half a pair. The size check covers a high surrogate with nothing after it.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QString fileSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (bytes < kKiB)
        return QStringLiteral("%1 B").arg(bytes);
    // The unit is picked from the exact byte count and rounding comes afterwards, so 1048575 bytes
    // is still below one MiB and reads "1024.0 KB".
    if (bytes < kMiB)
        return QStringLiteral("%1 KB").arg(double(bytes) / kKiB, 0, 'f', 1);
    if (bytes >= kGiB)
        return QStringLiteral("%1 GB").arg(double(bytes) / kGiB, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / kMiB, 0, 'f', 1);
}

QString dateHeader(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QString connectionText(bool socketConnected, bool socketReconnecting, bool showOfflineBanner)
{
    // A lost socket still reads as online until the banner is due, so the reconnecting flag counts
    // only once the banner shows.
    if (socketConnected || !showOfflineBanner)
        return QStringLiteral("在线");
    return socketReconnecting ? QStringLiteral("正在重新连接…") : QStringLiteral("离线");
}

namespace {

QDate localDay(const ChatMessage &m)
{
    return m.createdAt().toDateTime().toLocalTime().date();
}

} // namespace

bool startsDay(const ChatMessage *previous, const ChatMessage &m)
{
    return !previous || localDay(*previous) != localDay(m);
}

bool groupedUnder(const ChatMessage *previous, const ChatMessage &m)
{
    // startsDay is true for a null previous, so the short circuit must come before the sender
    // comparison dereferences it.
    if (startsDay(previous, m) || previous->senderId() != m.senderId())
        return false;
    const qint64 micros = m.createdAt().microsSinceEpoch() - previous->createdAt().microsSinceEpoch();
    // Integer division drops the started minute: 2 min 59 s gives 2 and is grouped, 3 min 0 s
    // gives 3 and is not.
    return micros / (qint64(60) * 1000 * 1000) <= kGroupMinutes;
}

QString bodyText(const ChatMessage &m, bool own)
{
    if (m.type() != u"call" || own)
        return m.body();
    QString body = m.body();
    return body.replace(QStringLiteral("未接听"), QStringLiteral("未接来电"));
}

QString repliedPreview(const ChatMessage *repliedTo)
{
    if (!repliedTo)
        return QStringLiteral("回复了一条消息");
    // Tested before the body and the attachment, so a quote of a retracted message shows neither.
    if (repliedTo->retracted())
        return QStringLiteral("回复：消息已撤回");
    const auto &a = repliedTo->attachment();
    if (!a)
        return QStringLiteral("回复：") + repliedTo->body();
    if (a->isImage())
        return QStringLiteral("回复：[图片]");
    if (a->isVoice())
        return QStringLiteral("回复：[语音]");
    return QStringLiteral("回复：[文件] ") + a->filename();
}

AttachmentSlot attachmentSlot(const ChatMessage &m)
{
    const auto &a = m.attachment();
    if (!a)
        return AttachmentSlot::NoAttachment;
    // Expiry outranks the kind: an expired image gets the expired slot, and standsAlone is then
    // false for it too.
    if (a->expired())
        return AttachmentSlot::ExpiredSlot;
    if (a->isImage())
        return AttachmentSlot::ImageSlot;
    if (a->isVoice())
        return AttachmentSlot::VoiceSlot;
    return a->isVideo() ? AttachmentSlot::VideoSlot : AttachmentSlot::FileSlot;
}

bool standsAlone(const ChatMessage &m)
{
    return attachmentSlot(m) == AttachmentSlot::ImageSlot && !m.retracted() && m.replyToId().isEmpty();
}

DeliveryMark deliveryMark(const ChatMessage &m, bool own)
{
    if (!own)
        return DeliveryMark::NoMark;
    switch (m.delivery()) {
    case MessageDelivery::Sending:
        return DeliveryMark::Spinner;
    case MessageDelivery::Failed:
        return DeliveryMark::FailedMark;
    case MessageDelivery::Sent:
        break;
    }
    // Reached only for a sent own message. A read count of 1 still gives the single tick; the
    // double one starts at 2.
    return m.readCount() > 1 ? DeliveryMark::DoubleTick : DeliveryMark::SingleTick;
}

QString failureLine(const ChatMessage &m)
{
    if (m.delivery() != MessageDelivery::Failed)
        return {};
    return m.errorText().isEmpty() ? QStringLiteral("发送失败，长按重试") : m.errorText();
}

bool canRetract(const ChatMessage &m, bool own, qint64 nowMicros)
{
    // The window's end is inclusive: exactly 120 seconds after creation still passes.
    return own && m.delivery() == MessageDelivery::Sent && !m.retracted()
        && nowMicros - m.createdAt().microsSinceEpoch() <= kRetractWindowMicros;
}

QList<MessageAction> actionsFor(const ChatMessage &m, bool own, qint64 nowMicros)
{
    const bool delivered = m.delivery() == MessageDelivery::Sent;
    QList<MessageAction> out;
    // The order of these tests is the order of the menu. Copy does not ask for delivery, so a
    // failed text message can still be copied, while a retracted one that was sent keeps Hide but
    // loses Reply, Copy, Forward and Retract.
    if (m.canRetry())
        out << MessageAction::Retry;
    if (!m.retracted() && delivered)
        out << MessageAction::Reply;
    if (!m.retracted() && !m.attachment() && !m.body().trimmed().isEmpty())
        out << MessageAction::Copy;
    if (!m.retracted() && delivered)
        out << MessageAction::Forward;
    if (canRetract(m, own, nowMicros))
        out << MessageAction::Retract;
    if (delivered)
        out << MessageAction::Hide;
    return out;
}

QString actionTitle(MessageAction action)
{
    switch (action) {
    case MessageAction::Retry:
        return QStringLiteral("重新发送");
    case MessageAction::Reply:
        return QStringLiteral("回复");
    case MessageAction::Copy:
        return QStringLiteral("复制");
    case MessageAction::Forward:
        return QStringLiteral("转发");
    case MessageAction::Retract:
        return QStringLiteral("撤回");
    case MessageAction::Hide:
        return QStringLiteral("仅自己删除");
    }
    return {};
}

bool followsNewMessage(bool firstBatch, qreal distanceFromBottom)
{
    return firstBatch || distanceFromBottom < kFollowWithin;
}

} // namespace tavro::thread
