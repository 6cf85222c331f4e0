#include "social_controller.h"

#include "api/api_client.h"
#include "auth/auth_controller.h"
#include "core/errors.h"
#include "core/user_paths_io.h"
#include "diagnostics/startup_diagnostics.h"
#include "notify/local_notify.h"
#include "push/push_registrar.h"
#include "push/remote_push.h"

namespace tavro {

namespace {

const QString kNotYetSupported = QStringLiteral("尚未支持");

bool needsRefresh(const ApiException &e)
{
    return e.code() == QStringLiteral("token_expired") || e.status() == 401;
}

} // namespace

SocialController::SocialController(AuthController &auth, LocalNotify *localNotify, Dependencies deps,
                                   QObject *parent)
    : QObject(parent)
    , _auth(&auth)
    , _apiClient(auth.api())
    , _localNotify(localNotify)
    , _clock(deps.clock ? deps.clock : &auth.clock())
    , _diagnostics(deps.diagnostics ? deps.diagnostics : &StartupDiagnostics::instance())
    , _tempDir(std::move(deps.tempDir))
    , _drafts(std::move(deps.draftsFolder))
    , _remotePush(std::make_shared<NoRemotePush>())
    , _realtime(deps.realtime ? std::move(deps.realtime) : createRealtimeConnector(_clock))
{
    connect(_auth, &AuthController::changed, this, &SocialController::_onAuthForNotifyTap);
}

SocialController::~SocialController()
{
    dispose();
}

void SocialController::dispose()
{
    if (_disposed)
        return;
    _disposed = true;

    ++_voiceGeneration;
    _voiceTickTimer.reset();
    _stopVoiceEngine();
    disconnect(_auth, nullptr, this, nullptr);
    if (_localNotify)
        _localNotify->stopListening();
    ++_socketGeneration;
    for (TimerPtr *timer : {&_catchUpTimer, &_bannerTimer, &_resumeProbeTimer, &_pingTimer, &_reconnectTimer,
                            &_signalPollTimer, &_ringTimer, &_callClockTimer, &_iceRecoveryTimer,
                            &_callStatsTimer, &_iceRestartTimer})
        timer->reset();
    _stopCallMedia();
    _closeSocket();
}

void SocialController::release()
{
    dispose();
    _released = true;
    if (_busyCount == 0)
        deleteLater();
}

SocialController::Busy::~Busy()
{
    if (--_controller->_busyCount > 0 || !_controller->_released)
        return;
    // The caller of the operation that just ended may go on at once with another one, so the
    // controller is deleted only if it is still idle on the next turn of the event loop.
    QMetaObject::invokeMethod(
        _controller,
        [controller = _controller] {
            if (controller->_busyCount == 0)
                controller->deleteLater();
        },
        Qt::QueuedConnection);
}

// Emitting without listeners costs nothing in Qt, so the only rule kept here is the one that
// matters: a disposed controller notifies nobody.
void SocialController::_emit()
{
    if (!_disposed)
        Q_EMIT changed();
}

QString SocialController::failureText(std::exception_ptr failure)
{
    return userText(failure, kNetworkFailure);
}

std::optional<QString> SocialController::_token()
{
    return _auth->_access();
}

QCoro::Task<QJsonObject> SocialController::_api(HttpMethod method, QString path, std::optional<QJsonObject> body,
                                                bool retried)
{
    const Busy busy(this);
    co_return _apiClient.replyObject(
        co_await _apiJson(method, std::move(path), std::move(body), retried));
}

QCoro::Task<QByteArray> SocialController::_apiJson(HttpMethod method, QString path, std::optional<QJsonObject> body,
                                                   bool retried)
{
    const Busy busy(this);
    std::exception_ptr expired;
    try {
        co_return co_await _apiClient.sendForJson(method, path, _token().value_or(QString()), body);
    } catch (const ApiException &e) {
        if (retried || !needsRefresh(e))
            throw;
        expired = std::current_exception();
    }
    if (!co_await _auth->_tryRefresh())
        std::rethrow_exception(expired);
    co_return co_await _apiJson(method, std::move(path), std::move(body), true);
}

// --- forwards into later parts of the controller ---

QCoro::Task<void> SocialController::_syncPendingCalls()
{
    const Busy busy(this);
    throw StateError(kNotYetSupported);
    co_return;
}

QCoro::Task<void> SocialController::_pullSignals()
{
    const Busy busy(this);
    throw StateError(kNotYetSupported);
    co_return;
}

// Every end of a call passes through here. The status text stays for the screens to show.
void SocialController::_cleanupCallLocal(const QString &text)
{
    for (TimerPtr *timer : {&_signalPollTimer, &_ringTimer, &_callClockTimer, &_iceRecoveryTimer,
                            &_callStatsTimer, &_iceRestartTimer})
        timer->reset();
    _statsPolling = false;
    _remoteCameraOff = false;
    _remoteVideoFlowing = false;
    _callQualityText.reset();
    _framesDecoded = -1;
    _videoBytesReceived = -1;
    _stallTicks = 0;
    _iceRestartCount = 0;

    _pullingSignals = false;
    _pendingLocalIce.clear();
    _stopCallMedia();
    if (_localNotify)
        spawn(_localNotify->cancel(QStringLiteral("incoming-call")));
    _activeCall.reset();
    _remoteMediaConnected = false;
    _micMuted = false;
    _cameraOff = false;
    _callMinimized = false;
    _speakerOn = true;
    _mediaConnectedAt.reset();
    _callSeconds = 0;
    _callerPublicId.reset();
    _connectionState.clear();
    _callStatusText = text;
    _emit();
}

void SocialController::_evictCachedImage(const QString &)
{
    // No image provider holds decoded attachments yet.
}

void SocialController::_stopVoiceEngine()
{
    // Nothing plays until the voice engine exists.
}

void SocialController::_stopCallMedia()
{
    // No peer connection exists until the call engine does.
}

void SocialController::_closeSocket()
{
    if (auto socket = std::move(_socket))
        closeRealtime(socket.get());
    _socketConnected = false;
    _socketConnecting = false;
}

} // namespace tavro
