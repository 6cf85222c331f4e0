/*
 * Turns new messages into local notifications, opens what a tapped notification points at, and
 * hands push requests to a registrar built on first use. A message tap is stored as the single
 * pending tap and then drained: the drain opens its conversation, while a tap that cannot be
 * opened yet stays pending. Call taps skip that path and look at the pending calls at once. The
 * ids of handled events keep a repeated tap from acting twice.
 */
#include "social_controller.h"

#include "core/errors.h"
#include "notify/local_notify.h"
#include "push/push_registrar.h"
#include "push/remote_push.h"

#include <QPointer>

namespace tavro {

namespace {

const QString kTapUnreadable = QStringLiteral("无法打开这条通知。");
const QString kTapNotFound = QStringLiteral("找不到这条通知对应的会话。");
const QString kTapListsUnavailable = QStringLiteral("会话列表暂时无法刷新，打开通知将在加载完成后继续。");
const QString kCallGone = QStringLiteral("来电已结束或已在其他设备处理。");
// Counted in UTF-16 units after trimming: a target of 80 still passes, one of 81 is reported as
// unreadable.
constexpr qsizetype kTapTargetMax = 80;

} // namespace

// The logout hook outlives no controller: it does nothing once the controller is gone.
QCoro::Task<void> SocialController::_disablePush(QPointer<SocialController> controller)
{
    if (controller)
        co_await controller->_push().disable();
}

void SocialController::setNotifyPreview(bool on)
{
    _taps.setNotifyPreview(on);
    _emit();
}

void SocialController::setNotifySound(bool on)
{
    _taps.setNotifySound(on);
    _emit();
}

QCoro::Task<void> SocialController::_notifyNewMessage(QString conversationId, QString messageId)
{
    const Busy busy(this);
    if (messageId.isEmpty())
        co_return;
    // If the preferences are still stale after the reload, the message is dropped without
    // recording its id, so a later event for it can still notify.
    if (_lists.preferencesStale()) {
        // A mute set on another device is known before deciding.
        co_await refreshLists();
        if (_lists.preferencesStale() || _disposed)
            co_return;
    }
    // Checked after the await and recorded with no suspension in between, so a message reported by
    // both the socket and a sync page is announced once.
    if (_taps.notifiedMessageIds().contains(messageId))
        co_return;
    _taps.addNotifiedMessageId(messageId);
    if (_thread.knownMessageIds().contains(messageId))
        co_return;

    // A conversation missing from the lists counts as not muted and leaves title and preview
    // unset; the policy still gets the notice.
    const auto entry = _lists.conversationById(conversationId);
    NewMessageNotice notice;
    notice.foreground = _session.inForeground();
    notice.conversationId = conversationId;
    notice.muted = entry && entry->notificationsMuted();
    if (entry && _taps.notifyPreview())
        notice.preview = entry->preview();
    notice.showPreview = _taps.notifyPreview();
    notice.silent = !_taps.notifySound();
    if (entry)
        notice.title = entry->title();

    const auto request = NotifyPolicy::message(notice);
    if (request && _localNotify)
        co_await _localNotify->show(*request);
}

void SocialController::startNotifyTapHandling()
{
    if (!_localNotify || _disposed)
        return;
    // Listening starts before the stored tap is taken, so a tap arriving during that await has a
    // receiver. Should one tap come both ways, the event checks in openFromNotification() drop the
    // second.
    _notifyListenToken = _localNotify->listenOpened([this](const NotifyTap &tap) { spawn(openFromNotification(tap)); });
    spawn(_consumePendingNotifyTap());
}

QCoro::Task<void> SocialController::_consumePendingNotifyTap()
{
    const Busy busy(this);
    if (!_localNotify)
        co_return;
    const auto tap = co_await _localNotify->takeOpened();
    if (tap && !_disposed)
        co_await openFromNotification(*tap);
}

// The tap is taken by value because the reference to its event must stay valid across the awaits.
// Kinds other than call and message are ignored.
QCoro::Task<void> SocialController::openFromNotification(NotifyTap tap)
{
    const Busy busy(this);
    const QString &event = tap.event();
    if (tap.kind() == u"call") {
        if (event.isEmpty() || _taps.handledTapEvents().contains(event))
            co_return;
        // Marked before the sign-in check, so a call tap made while signed out is used up. A
        // message tap in the same state stays pending instead.
        _taps.addHandledTapEvent(event);
        if (!_account->signedIn())
            co_return;
        try {
            co_await _syncPendingCalls();
        } catch (...) {
            // Whether a call is held afterwards is what counts.
        }
        if (!_call.held())
            _errorText = kCallGone;
        _emit();
    } else if (tap.kind() == u"message") {
        if (event.isEmpty() || _taps.handledTapEvents().contains(event) || _taps.drainingTapEvent() == event)
            co_return;
        // Replaces an older pending tap. If A is being drained when B arrives, the drain call
        // below returns at once, and the end of A's drain starts B's.
        _taps.setPendingTap(tap);
        co_await _drainPendingMessageTap();
    }
}

QCoro::Task<void> SocialController::_drainPendingMessageTap()
{
    const Busy busy(this);
    if (_taps.drainingTap() || _disposed || !_taps.pendingTap())
        co_return;
    // Copied, because a newer tap can replace the pending one during the await.
    const NotifyTap tap = *_taps.pendingTap();
    if (_taps.handledTapEvents().contains(tap.event())) {
        _taps.setPendingTap(std::nullopt);
        co_return;
    }
    if (!_account->signedIn())
        co_return; // opened after the next sign-in
    _taps.setDraining(true, tap.event());

    // The failure is held back until the draining flag is cleared. Left set, that flag would make
    // later drains return at their first check.
    std::exception_ptr failure;
    try {
        co_await _openTappedConversation(tap);
    } catch (...) {
        failure = std::current_exception();
    }

    const QString draining = _taps.drainingTapEvent() == tap.event() ? QString() : _taps.drainingTapEvent();
    _taps.setDraining(false, draining);
    // Only a different event starts another drain. A tap left pending by a failed list reload
    // would otherwise retry itself in a tight loop.
    if (_taps.pendingTap() && _taps.pendingTap()->event() != tap.event() && !_disposed)
        spawn(_drainPendingMessageTap());
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SocialController::_openTappedConversation(NotifyTap tap)
{
    const Busy busy(this);
    const QString target = tap.target().trimmed();
    if (target.isEmpty() || target.size() > kTapTargetMax) {
        _failMessageTap(tap, kTapUnreadable);
        co_return;
    }
    auto entry = _lists.conversationById(target);
    if (!entry) {
        co_await refreshLists();
        if (_disposed)
            co_return;
        // A failed reload cannot prove that the conversation is missing, so it is kept apart from
        // the not-found case, which uses the tap up.
        if (!_lists.listsOk()) {
            // The tap stays pending and is opened after the next successful reload.
            _taps.setTapNotice(kTapListsUnavailable);
            _thread.bumpOpenGeneration();
            _emit();
            co_return;
        }
        entry = _lists.conversationById(target);
        if (!entry) {
            _failMessageTap(tap, kTapNotFound);
            co_return;
        }
    }

    _taps.setTapNotice(QString());
    _thread.bumpOpenGeneration();
    if (_localNotify)
        co_await _localNotify->cancel(target);
    if (_disposed)
        co_return;
    if (_thread.openConversationId() == target) {
        _emit();
    } else {
        QString title = entry->title().trimmed().isEmpty() ? entry->publicId() : entry->title();
        co_await openConversation(target, std::move(title));
    }

    // Reached only when opening did not throw, so a failed open leaves the tap pending. The
    // pending slot is cleared only if it still holds this event, which spares a newer tap.
    _taps.addHandledTapEvent(tap.event());
    if (_taps.pendingTap() && _taps.pendingTap()->event() == tap.event())
        _taps.setPendingTap(std::nullopt);
}

void SocialController::_failMessageTap(const NotifyTap &tap, const QString &text)
{
    _taps.addHandledTapEvent(tap.event());
    if (_taps.pendingTap() && _taps.pendingTap()->event() == tap.event())
        _taps.setPendingTap(std::nullopt);
    _taps.setTapNotice(text);
    _thread.bumpOpenGeneration();
    _emit();
}

// Picks up a tap that _drainPendingMessageTap() left pending because nobody was signed in.
void SocialController::_onAccountChanged()
{
    if (!_disposed && _account->signedIn() && _taps.pendingTap() && !_taps.drainingTap())
        spawn(_drainPendingMessageTap());
}

PushRegistrar &SocialController::_push()
{
    if (!_pushRegistrar) {
        _pushRegistrar = std::make_unique<PushRegistrar>(
            _remotePush, [this](HttpMethod method, QString path, std::optional<QJsonObject> body) {
                return _api(method, std::move(path), std::move(body));
            });
    }
    return *_pushRegistrar;
}

QString SocialController::remotePushMessage()
{
    return _push().message();
}

QString SocialController::remotePushStatus()
{
    return _push().status();
}

QCoro::Task<void> SocialController::enableNotifications()
{
    const Busy busy(this);
    if (_localNotify)
        co_await _localNotify->requestPermission();
    co_await _push().enable();
    _emit();
}

QCoro::Task<void> SocialController::syncRemotePush()
{
    const Busy busy(this);
    // Set before the await, so a logout during the silent sync already finds the hook. The lambda
    // passes the pointer on by value, so the coroutine does not depend on the lambda's capture.
    _account->setOnLogout([controller = QPointer<SocialController>(this)] { return _disablePush(controller); });
    co_await _push().syncSilently();
    _emit();
}

} // namespace tavro
