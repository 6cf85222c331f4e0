#pragma once

#include "social/chat_models.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The closed sets of the thread pane, shared by C++ and QML ("Thread.Reply").
namespace Thread {
Q_NAMESPACE
QML_NAMED_ELEMENT(Thread)

// What the user can do with one message, in the order the menu offers it.
enum class MessageAction { Retry, Reply, Copy, Forward, Retract, Hide };
Q_ENUM_NS(MessageAction)

// The slot a message's attachment takes in its bubble; the media views fill the slots.
enum class AttachmentSlot { NoAttachment, ImageSlot, VoiceSlot, VideoSlot, FileSlot, ExpiredSlot };
Q_ENUM_NS(AttachmentSlot)

// The delivery mark of an own message.
enum class DeliveryMark { NoMark, Spinner, FailedMark, SingleTick, DoubleTick };
Q_ENUM_NS(DeliveryMark)
} // namespace Thread

using Thread::AttachmentSlot;
using Thread::DeliveryMark;
using Thread::MessageAction;

// The thread pane's texts and rules, pure so that tests call them directly.
namespace thread {

// A message may be retracted for this long after it was created.
inline constexpr qint64 kRetractWindowMicros = qint64(120) * 1000 * 1000;
// Paging starts this close to the top; new messages are followed this close to the bottom.
inline constexpr qreal kPageOlderWithin = 100;
inline constexpr qreal kFollowWithin = 180;
// Two messages of one sender at most this many whole minutes apart sit together.
inline constexpr qint64 kGroupMinutes = 2;

// The letter of a round avatar: the trimmed name's first code point, upper-cased; "T" when blank.
QString avatarText(const QString &name);
// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB", "1.0 GB".
QString fileSize(qint64 bytes);
// "2024年3月1日".
QString dateHeader(const QDate &date);
// The connection line under the title.
QString connectionText(bool socketConnected, bool socketReconnecting, bool showOfflineBanner);

// Whether `m` opens a new local day after `previous` (none: the first message).
bool startsDay(const ChatMessage *previous, const ChatMessage &m);
// Whether `m` sits close under `previous`: same day, same sender, at most two whole minutes later.
bool groupedUnder(const ChatMessage *previous, const ChatMessage &m);

// The text a bubble shows for its body: a missed call received from the peer reads as one.
QString bodyText(const ChatMessage &m, bool own);
// The one-line preview of the message `m` replies to, looked up among `held`.
QString repliedPreview(const ChatMessage *repliedTo);
AttachmentSlot attachmentSlot(const ChatMessage &m);
// An image that is neither retracted nor a reply stands without a bubble.
bool standsAlone(const ChatMessage &m);
DeliveryMark deliveryMark(const ChatMessage &m, bool own);
// The failure line under a failed bubble; empty for any other.
QString failureLine(const ChatMessage &m);

// The entries of a message's menu. Reply and forward need the server's copy: a local copy has
// no id the server knows.
QList<MessageAction> actionsFor(const ChatMessage &m, bool own, qint64 nowMicros);
bool canRetract(const ChatMessage &m, bool own, qint64 nowMicros);
QString actionTitle(MessageAction action);

// Follow the newest message: always for the first batch of a view, else only when the view
// was this close to the bottom before it arrived.
bool followsNewMessage(bool firstBatch, qreal distanceFromBottom);

} // namespace thread
} // namespace tavro
