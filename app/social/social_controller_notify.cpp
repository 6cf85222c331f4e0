#include "social_controller.h"

#include "auth/auth_controller.h"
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
constexpr qsizetype kTapTargetMax = 80;

// The logout hook outlives no controller: it does nothing once the controller is gone.
QCoro::Task<void> disablePush(QPointer<SocialController> controller)
{
    if (controller)
        co_await controller->_push().disable();
}

} // namespace

void SocialController::setNotifyPreview(bool on)
{
    _notifyPreview = on;
    _emit();
}

void SocialController::setNotifySound(bool on)
{
    _notifySound = on;
    _emit();
}

QCoro::Task<void> SocialController::_notifyNewMessage(std::optional<QString> conversationId,
                                                      std::optional<QString> messageId)
{
    const Busy busy(this);
    if (!messageId || messageId->isEmpty())
        co_return;
    if (_preferencesStale) {
        // A mute set on another device is known before deciding.
        co_await refreshLists();
        if (_preferencesStale || _disposed)
            co_return;
    }
    if (_notifiedMessageIds.contains(*messageId))
        co_return;
    _notifiedMessageIds.insert(*messageId);
    if (_knownMessageIds.contains(*messageId))
        co_return;

    const auto entry = conversationId ? _conversationById(*conversationId) : std::nullopt;
    NewMessageNotice notice;
    notice.foreground = _inForeground;
    notice.conversationId = conversationId.value_or(QString());
    notice.muted = entry && entry->notificationsMuted();
    if (entry && _notifyPreview)
        notice.preview = entry->preview();
    notice.showPreview = _notifyPreview;
    notice.silent = !_notifySound;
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
    _localNotify->listenOpened([this](const NotifyTap &tap) { spawn(openFromNotification(tap)); });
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

QCoro::Task<void> SocialController::openFromNotification(NotifyTap tap)
{
    const Busy busy(this);
    const QString &event = tap.event();
    if (tap.kind() == u"call") {
        if (event.isEmpty() || _handledTapEvents.contains(event))
            co_return;
        _handledTapEvents.insert(event);
        if (!_auth->signedIn())
            co_return;
        try {
            co_await _syncPendingCalls();
        } catch (...) {
            // Whether a call is held afterwards is what counts.
        }
        if (!_activeCall)
            _errorText = kCallGone;
        _emit();
    } else if (tap.kind() == u"message") {
        if (event.isEmpty() || _handledTapEvents.contains(event) || _drainingTapEvent == event)
            co_return;
        _pendingTap = tap;
        co_await _drainPendingMessageTap();
    }
}

QCoro::Task<void> SocialController::_drainPendingMessageTap()
{
    const Busy busy(this);
    if (_drainingTap || _disposed || !_pendingTap)
        co_return;
    const NotifyTap tap = *_pendingTap;
    if (_handledTapEvents.contains(tap.event())) {
        _pendingTap.reset();
        co_return;
    }
    if (!_auth->signedIn())
        co_return; // opened after the next sign-in
    _drainingTap = true;
    _drainingTapEvent = tap.event();

    std::exception_ptr failure;
    try {
        co_await _openTappedConversation(tap);
    } catch (...) {
        failure = std::current_exception();
    }

    if (_drainingTapEvent == tap.event())
        _drainingTapEvent.reset();
    _drainingTap = false;
    if (_pendingTap && _pendingTap->event() != tap.event() && !_disposed)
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
    auto entry = _conversationById(target);
    if (!entry) {
        co_await refreshLists();
        if (_disposed)
            co_return;
        if (!_listsOk) {
            // The tap stays pending and is opened after the next successful reload.
            _tapNotice = kTapListsUnavailable;
            ++_openGeneration;
            _emit();
            co_return;
        }
        entry = _conversationById(target);
        if (!entry) {
            _failMessageTap(tap, kTapNotFound);
            co_return;
        }
    }

    _tapNotice.reset();
    ++_openGeneration;
    if (_localNotify)
        co_await _localNotify->cancel(target);
    if (_disposed)
        co_return;
    if (_openConversationId == target) {
        _emit();
    } else {
        QString title = entry->title().trimmed().isEmpty() ? entry->publicId() : entry->title();
        co_await openConversation(target, std::move(title));
    }

    _handledTapEvents.insert(tap.event());
    if (_pendingTap && _pendingTap->event() == tap.event())
        _pendingTap.reset();
}

void SocialController::_failMessageTap(const NotifyTap &tap, const QString &text)
{
    _handledTapEvents.insert(tap.event());
    if (_pendingTap && _pendingTap->event() == tap.event())
        _pendingTap.reset();
    _tapNotice = text;
    ++_openGeneration;
    _emit();
}

void SocialController::_onAuthForNotifyTap()
{
    if (!_disposed && _auth->signedIn() && _pendingTap && !_drainingTap)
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
    _auth->setOnLogout([controller = QPointer<SocialController>(this)] { return disablePush(controller); });
    co_await _push().syncSilently();
    _emit();
}

} // namespace tavro
