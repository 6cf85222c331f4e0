#pragma once

#include "core/clock.h"
#include "notify_policy.h"
#include "notify_tap.h"

#include <fenra/encodable_value.h>
#include <fenra/messenger.h>

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tavro {

// The application's side of the channel "tavro.notify". None of these fail: a missing host,
// an unserved method, an error reply, or a host that has not answered within
// kHostReplyLimitMs leaves the notification unshown, the permission refused and no launch tap.
namespace local_notify_io {

inline const QString kChannel = QStringLiteral("tavro.notify");
// The host answers these at once; this only keeps a host that never answers from holding up
// the caller.
inline constexpr qint64 kHostReplyLimitMs = 5000;

// Returns once the host has answered, so notifications shown one after another arrive in order.
QCoro::Task<void> show(fenra::BinaryMessenger *messenger, Clock *clock, NotifyRequest request);
QCoro::Task<void> cancel(fenra::BinaryMessenger *messenger, Clock *clock, QString id);
// True only when the host answers with the bool true.
QCoro::Task<bool> requestPermission(fenra::BinaryMessenger *messenger, Clock *clock);
// The click that started the application, when the host kept one.
QCoro::Task<std::optional<NotifyTap>> takeOpened(fenra::BinaryMessenger *messenger, Clock *clock);

// Makes the application the handler of calls from the host on the channel: an "opened" call
// that carries a tap goes to `onTap`; everything else is ignored. Every call is answered with
// no value. A second call replaces the first handler. Returns the handler's token (never 0).
quint64 listenOpened(fenra::BinaryMessenger *messenger, NotifyTapHandler onTap);
// Removes the handler of `token` while it is still the current one; calls from the host then
// go unanswered by the application. A handler installed since stays.
void stopListening(fenra::BinaryMessenger *messenger, quint64 token);

} // namespace local_notify_io

} // namespace tavro
