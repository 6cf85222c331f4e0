/*
 * Builds the social session from its parts, announces their changes, sends authorised API calls
 * and shuts everything down. A request goes through _api to _apiJson, which refreshes the access
 * token at most once. State changes end in _emit(), which flushes the parts before the
 * controller's own signals. The end has two stages: dispose() stops all activity at once, while
 * release() puts off deletion until no Busy guard is left, so suspended operations can still use
 * the object.
 */
#include "social_controller.h"

#include "api/api_client.h"
#include "core/errors.h"
#include "core/user_paths_io.h"
#include "diagnostics/startup_diagnostics.h"
#include "notify/local_notify.h"
#include "push/push_registrar.h"
#include "push/remote_push.h"

#include <initializer_list>

namespace tavro {

namespace {

// Either sign is enough: the error code or the plain 401 status.
bool needsRefresh(const ApiException &e)
{
    return e.code() == QStringLiteral("token_expired") || e.status() == 401;
}

} // namespace

// Members are initialised in declaration order, and several initialisers read _account, _clock or
// _ownVoiceRoad, so those must stay declared ahead of their users. The lambdas may hold `this` and
// the raw account pointer because the controller owns the parts that keep them.
SocialController::SocialController(std::unique_ptr<SocialAccount> account, LocalNotify *localNotify,
                                   Dependencies deps, QObject *parent)
    : QObject(parent)
    , _account(std::move(account))
    , _apiClient(_account->api())
    , _localNotify(localNotify)
    , _clock(deps.clock ? deps.clock : &_account->clock())
    , _diagnostics(deps.diagnostics ? deps.diagnostics : &StartupDiagnostics::instance())
    , _tempDir(std::move(deps.tempDir))
    , _filePicker(deps.filePicker)
    , _drafts(DraftStore::forAccount(deps.draftsFolder, _account->userId()))
    , _remotePush(std::make_shared<NoRemotePush>())
    , _realtime(deps.realtime ? std::move(deps.realtime) : createRealtimeConnector(_clock))
    , _contacts([account = _account.get()] { return account->publicId(); })
    , _call(CallState::PeerNameSources{
          [this]() -> std::optional<QString> {
              return _thread.isOpen() ? std::optional<QString>(_thread.openTitle()) : std::nullopt;
          },
          [this](const QString &conversationId) {
              // The public id is preferred, then the title; a conversation missing from the lists
              // gives an empty name.
              const std::optional<ConversationSummary> entry = _lists.conversationById(conversationId);
              if (!entry)
                  return QString();
              return entry->publicId().isEmpty() ? entry->title() : entry->publicId();
          }})
    , _callMedia(deps.callEngine ? *deps.callEngine : callEngine())
    , _ownVoiceRoad(deps.voiceRoad ? nullptr : _makeOwnVoiceRoad())
    , _voiceRoad(deps.voiceRoad ? deps.voiceRoad : _ownVoiceRoad.get())
    , _captureTiming(deps.captureTiming)
    , _voiceHold(_makeVoiceHold())
{
    // Connected in the body, when all members exist, so the slot never meets a half-built
    // controller.
    connect(_account.get(), &SocialAccount::changed, this, &SocialController::_onAccountChanged);
}

SocialController::SocialController(AuthController &auth, LocalNotify *localNotify, Dependencies deps,
                                   QObject *parent)
    : SocialController(socialAccountOf(auth), localNotify, std::move(deps), parent)
{
}

SocialController::~SocialController()
{
    dispose();
}

void SocialController::dispose()
{
    // Makes repeated calls harmless: release() disposes first, and the destructor does so again.
    if (_disposed)
        return;
    // Set before the teardown, so an _emit() caused by any step below returns at once.
    _disposed = true;

    disconnect(_account.get(), nullptr, this, nullptr);
    // Swapping in 0 clears the stored token in the same step that hands it over.
    if (_localNotify)
        _localNotify->stopListening(std::exchange(_notifyListenToken, 0));
    _session.nextSocketGeneration();
    for (TimerPtr *timer : {&_catchUpTimer, &_bannerTimer, &_resumeProbeTimer, &_pingTimer, &_reconnectTimer})
        timer->reset();
    _closeSocket();
    if (auto hello = std::exchange(_helloWait, {}))
        hello->resolve(false); // the attempt ends now, not at its deadline
    _callTimers.cancelAll();
    // The media is detached before it is stopped. The stop is a coroutine and this function cannot
    // await it, so it is spawned.
    if (_call.held()) {
        _detachCallMedia();
        spawn(_callMedia.stop());
    }
    _disposeVoice();
    // A disposed session announces nothing, whatever its late work still writes.
    for (SocialPart *part : std::initializer_list<SocialPart *>{&_lists, &_thread, &_session, &_contacts, &_taps, &_retention, &_call, &_voice, &_transfers})
        part->blockSignals(true);
}

void SocialController::release()
{
    // With nothing running the controller goes at once; otherwise the last Busy guard sees
    // _released and arranges the deletion.
    dispose();
    _released = true;
    if (_busyCount == 0)
        deleteLater();
}

SocialController::Busy::~Busy()
{
    // Guards nest: _api holds one while _apiJson holds another, so the inner one ending leaves the
    // count above 0 and only the outer one can reach the deletion below.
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

void SocialController::_emit()
{
    if (_disposed)
        return;
    for (SocialPart *part : std::initializer_list<SocialPart *>{&_lists, &_thread, &_session, &_contacts, &_taps, &_retention, &_call, &_voice, &_transfers})
        part->flush();
    // QString treats null and empty as equal, so isNull is compared as well; going from null to ""
    // is still announced.
    if (_announcedErrorText != _errorText || _announcedErrorText.isNull() != _errorText.isNull()) {
        _announcedErrorText = _errorText;
        Q_EMIT errorTextChanged();
    }
    Q_EMIT changed();
}

void SocialController::setErrorText(const QString &text)
{
    _errorText = text;
    _emit();
}

QString SocialController::failureText(std::exception_ptr failure)
{
    return userText(failure, kNetworkFailure);
}

QCoro::Task<QJsonObject> SocialController::_api(HttpMethod method, QString path, std::optional<JsonBody> body,
                                                bool retried)
{
    // Lives in the coroutine frame, so a released controller is not deleted while the request is
    // suspended.
    const Busy busy(this);
    co_return _apiClient.replyObject(
        co_await _apiJson(method, std::move(path), std::move(body), retried));
}

QCoro::Task<QByteArray> SocialController::_apiJson(HttpMethod method, QString path, std::optional<JsonBody> body,
                                                   bool retried)
{
    const Busy busy(this);
    // C++ forbids co_await inside a catch block, so the error is kept here and the refresh happens
    // after the block.
    std::exception_ptr expired;
    try {
        // The token is read anew on each attempt, so the retry picks up the refreshed one. `path`
        // and `body` are not moved, because the retry needs them.
        co_return co_await _apiClient.sendForJson(method, path, _account->accessToken(), body);
    } catch (const ApiException &e) {
        if (retried || !needsRefresh(e))
            throw;
        expired = std::current_exception();
    }
    // If the refresh fails, the caller sees the original API error.
    if (!co_await _account->refreshAccess())
        std::rethrow_exception(expired);
    // Passing true limits this to one retry: a 401, a refresh and a second 401 end in that second
    // error being thrown.
    co_return co_await _apiJson(method, std::move(path), std::move(body), true);
}

void SocialController::_closeSocket()
{
    // The member is emptied before closing, so code that runs during the close already finds no
    // socket. The local owner then releases it with deleteLater.
    if (auto socket = std::move(_socket))
        closeRealtime(socket.get());
    _session.setSocketConnected(false);
    _session.setSocketConnecting(false);
}

} // namespace tavro
