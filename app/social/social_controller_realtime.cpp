#include "social_controller.h"

#include "api/api_client.h"
#include "auth/auth_controller.h"
#include "config.h"
#include "core/json.h"
#include "diagnostics/startup_diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

constexpr qint64 kCatchUpMs = 4'000;
constexpr qint64 kHelloWaitMs = 6'000;
constexpr qint64 kPingIntervalMs = 20'000;
constexpr qint64 kPongLimitMicros = 12'000'000;
constexpr qint64 kResumeProbeMs = 3'000;
constexpr qint64 kBannerDelayMs = 2'500;
constexpr int kBackgroundDropLimit = 5;
constexpr int kFullPage = 200;
constexpr int kPagesPerRun = 25;
constexpr int kRunsPerSync = 3;

const QString kPingFrame = QStringLiteral(R"({"type":"ping"})");

std::optional<QString> textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// One JSON text value, quoted and escaped.
QString quoted(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// The first frame of a session. Written by hand so that its keys keep their order.
QString authFrame(const QString &ticket)
{
    return QStringLiteral(R"({"type":"auth","ticket":%1,"platform":%2,"version":%3})")
        .arg(quoted(ticket), quoted(AppConfig::appPlatform()), quoted(AppConfig::appVersion()));
}

// An event's position, truncated; none when "id" is not a number a cursor can hold.
std::optional<qint64> eventPosition(const QJsonValue &id)
{
    if (!id.isDouble())
        return std::nullopt;
    const double value = std::trunc(id.toDouble());
    if (!std::isfinite(value) || value < 0 || value >= 9.2e18)
        return std::nullopt;
    return qint64(value);
}

// What the user reads when the other side ends or refuses the call.
QString callEndText(const QString &type, const QJsonValue &reason)
{
    if (type == u"call_rejected")
        return QStringLiteral("对方已拒绝通话");
    if (reason == QJsonValue(QStringLiteral("timeout")))
        return QStringLiteral("对方无人接听");
    if (reason == QJsonValue(QStringLiteral("cancel")))
        return QStringLiteral("对方已取消呼叫");
    return QStringLiteral("通话已结束");
}

} // namespace

// --- start, lifecycle and catch-up ---

QCoro::Task<void> SocialController::startRealtime()
{
    const Busy busy(this);
    if (_disposed)
        co_return;
    _catchUpTimer = _clock->periodic(kCatchUpMs, [this] { spawn(_catchUp()); });
    co_await _syncOnce();
    co_await _connectSocket();
}

void SocialController::handleAppPaused()
{
    _inForeground = false;
}

QCoro::Task<void> SocialController::handleAppResumed()
{
    const Busy busy(this);
    _inForeground = true;
    if (_disposed)
        co_return;
    _dropCount = 0;
    _reconnectAttempt = 0;
    spawn(_syncOnce());
    if (_openConversationId)
        spawn(loadMessages());
    if (_socketConnecting)
        co_return;

    if (_socketConnected && _socket) {
        // A session can die unnoticed while the machine sleeps: any frame within 3 s proves it alive.
        const quint64 generation = _socketGeneration;
        _pingSentAt = _clock->monotonicMicros();
        _resumeProbeTimer = _clock->singleShot(kResumeProbeMs, [this, generation] { _resumeProbeFired(generation); });
        if (!_sendPing())
            _handleSocketDropped(generation);
    } else if (!_socketConnected) {
        _reconnectTimer.reset();
        co_await _connectSocket();
    }
}

QCoro::Task<void> SocialController::_catchUp()
{
    const Busy busy(this);
    spawn(_auth->checkProfile());
    if (_disposed)
        co_return;
    const bool reconnectPending = _reconnectTimer && _reconnectTimer->isActive();
    if (!_socketConnected && !_socketConnecting && !reconnectPending)
        _scheduleReconnect(true);
    co_await _syncOnce();
}

// --- sync ---

QCoro::Task<void> SocialController::_syncOnce()
{
    const Busy busy(this);
    if (_syncInFlight.isRunning())
        _syncRerun = true;
    co_await _syncInFlight.run([this] { return _runSyncLoop(); });
}

QCoro::Task<void> SocialController::_runSyncLoop()
{
    const Busy busy(this);
    for (int run = 0; run < kRunsPerSync; ++run) {
        _syncRerun = false;
        for (int page = 0; page < kPagesPerRun && !_disposed; ++page) {
            const int read = co_await _syncPage();
            if (read < kFullPage)
                break;
        }
        if (!_syncRerun || _disposed)
            break;
    }
}

QCoro::Task<int> SocialController::_syncPage()
{
    const Busy busy(this);
    if (_disposed)
        co_return 0;
    try {
        const QJsonObject reply =
            co_await _api(HttpMethod::Get, QStringLiteral("/sync?after=%1").arg(_syncCursor));
        if (_disposed)
            co_return 0;
        const QJsonArray events = reply.value(QLatin1StringView("events")).toArray();

        const bool preferencesChanged = std::any_of(events.cbegin(), events.cend(), [](const QJsonValue &event) {
            return event.toObject().value(QLatin1StringView("type")).toString() == u"conversation_preferences_changed";
        });
        if (preferencesChanged) {
            _preferencesStale = true;
            co_await refreshLists();
            if (_openConversationId && !_disposed)
                co_await loadMessages();
            if (_disposed)
                co_return 0;
        }

        bool reloadLists = false;
        bool reloadConversation = false;
        for (const QJsonValue &item : events) {
            if (!item.isObject())
                continue;
            const QJsonObject event = item.toObject();
            if (const auto position = eventPosition(event.value(QLatin1StringView("id"))); position && *position > _syncCursor)
                _syncCursor = *position;

            const QString type = event.value(QLatin1StringView("type")).toString();
            if (type == u"profile_updated") {
                co_await _auth->checkProfile(true);
                reloadLists = true;
            } else if (type == u"chat_purged") {
                co_await syncRetention(true);
                reloadLists = true;
            } else if (type == u"message_created") {
                const auto messageId = textOf(event, QLatin1StringView("message_id"));
                if (messageId && _knownMessageIds.contains(*messageId))
                    continue;
                spawn(_notifyNewMessage(textOf(event, QLatin1StringView("conversation_id")), messageId));
                reloadLists = reloadConversation = true;
            } else if (type == u"message_retracted" || type == u"read") {
                reloadLists = reloadConversation = true;
            } else if (type == u"call_signal" || type == u"call_accepted") {
                spawn(_pullSignals());
            } else if (type == u"call_rejected" || type == u"call_ended") {
                spawn(_pullSignals());
                reloadLists = true;
            } else {
                reloadLists = true;
            }
            if (_disposed)
                co_return 0;
        }

        if (reloadLists) {
            co_await refreshLists();
            if (reloadConversation && _openConversationId && !_disposed)
                co_await loadMessages();
        }
        if (_disposed)
            co_return 0;
        co_await _retryQueuedMessages();
        co_return int(events.size());
    } catch (...) {
    }
    // The run ends here; the next tick tries again from the events already walked.
    if (!_socketConnected) {
        _socketReconnecting = true;
        _emit();
    }
    co_return 0;
}

QCoro::Task<void> SocialController::_retryQueuedMessages()
{
    const Busy busy(this);
    if (_retryingQueued || _retryQueue.isEmpty())
        co_return;
    _retryingQueued = true;
    QList<ChatMessage> candidates;
    for (const ChatMessage &message : std::as_const(_messages)) {
        if (message.canRetry() && _retryQueue.contains(message.clientRequestId()))
            candidates.append(message);
    }
    for (const ChatMessage &message : std::as_const(candidates)) {
        // Only while its conversation is still the open one.
        if (_disposed || _openConversationId != message.conversationId())
            break;
        _retryQueue.remove(message.clientRequestId());
        const ChatMessage sending = message.copyWith(MessageDelivery::sending, std::nullopt);
        _replaceLocal(sending);
        try {
            co_await _sendPending(sending);
        } catch (...) {
            // The copy shows the failure; a network or server failure queued it again.
        }
    }
    _retryingQueued = false;
}

// --- socket session ---

QCoro::Task<void> SocialController::_connectSocket()
{
    const Busy busy(this);
    if (_disposed || _socketConnecting || _socketConnected)
        co_return;
    _socketConnecting = true;
    _reconnectTimer.reset();
    _pingTimer.reset();
    const quint64 generation = ++_socketGeneration;
    _socketReconnecting = true;
    _armBanner();
    _emit();
    if (auto previous = std::move(_socket))
        closeRealtime(previous.get());
    _diagnostics->record(QStringLiteral("7_ws_connect_start"));

    auto hello = Completion<bool>::create();
    QPointer<RealtimeSocket> socket;
    bool failed = false;
    try {
        const std::optional<QJsonObject> empty = QJsonObject();
        const QJsonObject reply = co_await _api(HttpMethod::Post, QStringLiteral("/ws/ticket"), empty);
        const auto ticket = textOf(reply, QLatin1StringView("ticket"));
        if (!ticket || ticket->isEmpty() || _disposed) {
            failed = true;
        } else {
            RealtimeSocketPtr opened = co_await connectRealtime(_realtime.get(), realtimeUrl(_apiClient.apiBase()));
            if (_disposed || generation != _socketGeneration) {
                // A newer attempt or the disposal owns the session now.
                closeRealtime(opened.get());
                _socketConnecting = false;
                co_return;
            }
            _socket = std::move(opened);
            socket = _socket.get();
            listenRealtime(socket, this,
                           {[this, generation, hello](const std::optional<QString> &text) {
                                _onSocketFrame(generation, hello, text);
                            },
                            [this, generation, hello] { _onSocketEnded(generation, hello); },
                            [this, generation, hello](const QString &) { _onSocketEnded(generation, hello); }});
            sendRealtime(socket, authFrame(*ticket));
        }
    } catch (...) {
        failed = true;
    }
    if (failed) {
        _connectFailed(generation);
        _socketConnecting = false;
        co_return;
    }

    // No answer within 6 s counts as refused.
    TimerPtr helloDeadline = _clock->singleShot(kHelloWaitMs, [hello] { hello->resolve(false); });
    const bool accepted = co_await hello->wait();
    helloDeadline.reset();

    if (accepted && !_disposed && generation == _socketGeneration) {
        _socketConnected = true;
        _socketConnecting = false;
        _socketReconnecting = false;
        _reconnectAttempt = 0;
        _dropCount = 0;
        _pingSentAt.reset();
        _clearBanner();
        _diagnostics->record(QStringLiteral("7_ws_connected"));
        _emit();
        _pingTimer = _clock->periodic(kPingIntervalMs, [this, generation] { _pingTick(generation); });
        spawn(_syncOnce());
        co_return;
    }
    closeRealtime(socket.data());
    _connectFailed(generation);
    _socketConnecting = false;
}

void SocialController::_onSocketFrame(quint64 generation, const std::shared_ptr<Completion<bool>> &hello,
                                      const std::optional<QString> &text)
{
    if (_disposed || generation != _socketGeneration)
        return;
    // Any frame is a sign of life.
    _pingSentAt.reset();
    _resumeProbeTimer.reset();
    if (!text)
        return;
    const auto value = json::parseAny(text->toUtf8());
    if (value && value->isObject())
        _dispatchFrame(value->toObject(), hello);
}

void SocialController::_onSocketEnded(quint64 generation, const std::shared_ptr<Completion<bool>> &hello)
{
    hello->resolve(false);
    _handleSocketDropped(generation);
}

// The socket only says that something changed; every action reads the new state over REST.
void SocialController::_dispatchFrame(const QJsonObject &frame, const std::shared_ptr<Completion<bool>> &hello)
{
    const QString type = frame.value(QLatin1StringView("type")).toString();
    const bool open = _openConversationId.has_value();
    if (type == u"hello") {
        spawn(_auth->checkProfile(true));
        hello->resolve(frame.value(QLatin1StringView("auth")).toString() == u"ticket");
    } else if (type == u"profile_updated") {
        spawn(_auth->checkProfile(true));
        spawn(refreshLists());
    } else if (type == u"conversation_preferences_changed") {
        if (open)
            spawn(loadMessages());
        const QJsonValue preferences = frame.value(QLatin1StringView("preferences"));
        if (preferences.isObject()
            && _applyPreferences(frame.value(QLatin1StringView("conversation_id")).toString(), preferences.toObject()))
            _emit();
        _preferencesStale = true;
        spawn(refreshLists());
    } else if (type == u"message_created") {
        const auto messageId = textOf(frame, QLatin1StringView("message_id"));
        if (messageId && _knownMessageIds.contains(*messageId))
            return;
        spawn(_notifyNewMessage(textOf(frame, QLatin1StringView("conversation_id")), messageId));
        spawn(refreshLists());
        if (open)
            spawn(loadMessages());
    } else if (type == u"message_retracted" || type == u"read") {
        spawn(refreshLists());
        if (open)
            spawn(loadMessages());
    } else if (type == u"call_invite") {
        spawn(_syncPendingCallsThenNotify());
    } else if (type == u"call_accepted") {
        _ringTimer.reset();
        if (_activeCall) {
            _activeCall->insert(QStringLiteral("status"), QStringLiteral("active"));
            _callStatusText = QStringLiteral("对方已接听，正在建立实时媒体…");
            _emit();
        }
        spawn(_pullSignals());
    } else if (type == u"call_signal") {
        spawn(_pullSignals());
    } else if (type == u"call_rejected" || type == u"call_ended") {
        spawn(refreshLists());
        if (open)
            spawn(loadMessages());
        const QJsonValue eventCall = frame.value(QLatin1StringView("call_id"));
        const QJsonValue heldCall = _activeCall ? _activeCall->value(QLatin1StringView("call_id")) : QJsonValue();
        if (eventCall.isString() && heldCall.isString() && eventCall != heldCall)
            return; // another call than ours
        _cleanupCallLocal(callEndText(type, frame.value(QLatin1StringView("reason"))));
    }
}

QCoro::Task<void> SocialController::_syncPendingCallsThenNotify()
{
    const Busy busy(this);
    try {
        co_await _syncPendingCalls();
    } catch (...) {
    }
    _emit();
}

void SocialController::_pingTick(quint64 generation)
{
    if (_disposed || !_socketConnected || generation != _socketGeneration)
        return;
    const qint64 now = _clock->monotonicMicros();
    if (_pingSentAt && now - *_pingSentAt >= kPongLimitMicros) {
        _handleSocketDropped(generation);
        return;
    }
    if (!_pingSentAt)
        _pingSentAt = now; // an older unanswered ping keeps its time
    if (!_sendPing())
        _handleSocketDropped(generation);
}

void SocialController::_resumeProbeFired(quint64 generation)
{
    _resumeProbeTimer.reset();
    if (!_disposed && generation == _socketGeneration && _pingSentAt)
        _handleSocketDropped(generation);
}

bool SocialController::_sendPing()
{
    return sendRealtime(_socket.get(), kPingFrame);
}

void SocialController::_handleSocketDropped(quint64 generation)
{
    if (_disposed || generation != _socketGeneration)
        return;
    ++_socketGeneration;
    _pingTimer.reset();
    _resumeProbeTimer.reset();
    _pingSentAt.reset();
    if (auto socket = std::move(_socket))
        closeRealtime(socket.get());
    _socketConnected = false;
    _socketReconnecting = true;
    ++_dropCount;
    _diagnostics->record(QStringLiteral("7_ws_dropped"), QStringLiteral("fails=%1").arg(_dropCount));
    _armBanner();
    _emit();
    spawn(_syncOnce());
    _scheduleReconnect();
}

void SocialController::_connectFailed(quint64 generation)
{
    _socketConnecting = false;
    if (generation == _socketGeneration)
        _handleSocketDropped(generation);
    else if (!_socketConnected)
        _scheduleReconnect();
}

void SocialController::_scheduleReconnect(bool immediate)
{
    if (_disposed || _socketConnected || _socketConnecting)
        return;
    // In the background a session stops trying after its fifth loss in a row.
    if (!_inForeground && _dropCount >= kBackgroundDropLimit)
        return;
    _reconnectTimer.reset();
    const qint64 delayMs = immediate ? 0 : qint64(1000) << std::clamp(_reconnectAttempt, 0, 3);
    _reconnectAttempt = std::clamp(_reconnectAttempt + 1, 1, 4);
    _reconnectTimer = _clock->singleShot(delayMs, [this] {
        _reconnectTimer.reset();
        if (!_disposed && !_socketConnected)
            spawn(_connectSocket());
    });
}

void SocialController::_armBanner()
{
    if (_socketConnected || _showOfflineBanner || _bannerTimer || _disposed)
        return;
    _bannerTimer = _clock->singleShot(kBannerDelayMs, [this] {
        _bannerTimer.reset();
        if (_disposed || _socketConnected)
            return;
        _showOfflineBanner = true;
        _emit();
    });
}

void SocialController::_clearBanner()
{
    _bannerTimer.reset();
    _showOfflineBanner = false;
}

} // namespace tavro
