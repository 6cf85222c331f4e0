/*
 * Keeps the client in step with the server by two routes: a walk over /sync pages behind a stored
 * cursor, repeated on a timer, and a socket whose frames trigger reloads over REST. Each
 * connection attempt takes a new socket generation, and socket callbacks carrying an older one do
 * not touch the session. A drop moves the generation on, starts a sync to cover the gap and
 * schedules a reconnect with a growing delay. Reloads that failed are remembered as owed and
 * repeated by a later page, and queued messages are sent again after a page was read.
 */
#include "social_controller.h"

#include "api/api_client.h"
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
// In microseconds, unlike the other times here, because it is compared with differences of
// monotonicMicros().
constexpr qint64 kPongLimitMicros = 12'000'000;
constexpr qint64 kResumeProbeMs = 3'000;
constexpr qint64 kBannerDelayMs = 2'500;
constexpr int kBackgroundDropLimit = 5;
constexpr int kFullPage = 200;
// With 200 events a page, one run reads up to 5,000 events and one sync up to 15,000. What is left
// waits for the next sync, which goes on from the cursor.
constexpr int kPagesPerRun = 25;
constexpr int kRunsPerSync = 3;

const QString kPingFrame = QStringLiteral(R"({"type":"ping"})");

// The text under `key`; null when it is not a text.
QString textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// One JSON text value, quoted and escaped.
QString quoted(const QString &text)
{
    // The text is wrapped in an array to get Qt's escaping, then the two brackets are cut off: a"b
    // is written as ["a\"b"] and comes back as "a\"b".
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// The first frame of a session. Written by hand so that its keys keep their order.
QString authFrame(const QString &ticket)
{
    // The arg() overload with several texts fills all places in one pass, so a ticket that itself
    // contains %2 is not filled in again.
    return QStringLiteral(R"({"type":"auth","ticket":%1,"platform":%2,"version":%3})")
        .arg(quoted(ticket), quoted(AppConfig::appPlatform()), quoted(AppConfig::appVersion()));
}

// An event's position, truncated; none when "id" is not a number a cursor can hold.
std::optional<qint64> eventPosition(const QJsonValue &id)
{
    if (!id.isDouble())
        return std::nullopt;
    const double value = std::trunc(id.toDouble());
    // The upper bound lies just under the largest qint64, about 9.223e18, so the cast below cannot
    // overflow. For example, 41.7 gives 41, while -1 and the text "41" give none.
    if (!std::isfinite(value) || value < 0 || value >= 9.2e18)
        return std::nullopt;
    return qint64(value);
}

} // namespace

// --- start, lifecycle and catch-up ---

QCoro::Task<void> SocialController::startRealtime()
{
    const Busy busy(this);
    if (_disposed)
        co_return;
    // Started before the first await, so the ticks go on whatever becomes of the first sync and
    // connection.
    _catchUpTimer = _clock->periodic(kCatchUpMs, [this] { spawn(_catchUp()); });
    co_await _syncOnce();
    if (!_disposed)
        spawn(refreshQuota());
    co_await _connectSocket();
}

// Only the flag changes; timers and socket keep running. _scheduleReconnect() reads it to limit
// attempts, and new-message notices carry it.
void SocialController::handleAppPaused()
{
    _session.setInForeground(false);
}

QCoro::Task<void> SocialController::handleAppResumed()
{
    const Busy busy(this);
    _session.setInForeground(true);
    if (_disposed)
        co_return;
    // Clears the background losses, which could otherwise keep _scheduleReconnect() from trying,
    // and starts the delays from the shortest again.
    _session.setDropCount(0);
    _session.setReconnectAttempt(0);
    spawn(_syncOnce());
    if (_thread.isOpen())
        spawn(loadMessages());
    if (_session.socketConnecting())
        co_return;

    if (_session.socketConnected() && _socketOpen()) {
        // A session can die unnoticed while the machine sleeps: any frame within 3 s proves it alive.
        const quint64 generation = _session.socketGeneration();
        // The probe fires after 3 s and drops the session if this time is still set. An arriving
        // frame clears both the time and the timer.
        _session.setPingSentAt(_clock->monotonicMicros());
        _resumeProbeTimer = _clock->singleShot(kResumeProbeMs, [this, generation] { _resumeProbeFired(generation); });
        if (!_sendPing())
            _handleSocketDropped(generation);
    } else if (!_session.socketConnected()) {
        // Coming back to the foreground does not wait out a reconnect delay; the attempt starts
        // now.
        _reconnectTimer.reset();
        co_await _connectSocket();
    }
}

QCoro::Task<void> SocialController::_catchUp()
{
    const Busy busy(this);
    spawn(_account->checkProfile(false));
    if (_disposed)
        co_return;
    // A reconnect already waiting keeps its delay. Without this check the 4 s tick would cut the
    // longer waits short.
    const bool reconnectPending = _reconnectTimer && _reconnectTimer->isActive();
    if (!_session.socketConnected() && !_session.socketConnecting() && !reconnectPending)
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

// A run ends at the first page that is not full: pages of 200, 200 and 37 events make three reads.
// The flag is cleared before the walk, so a request made during it leads to another run, up to
// three in all.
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

// Returns the number of events in the page, or 0 on failure or disposal, which also ends the run.
QCoro::Task<int> SocialController::_syncPage()
{
    const Busy busy(this);
    if (_disposed)
        co_return 0;
    try {
        const QJsonObject reply =
            co_await _api(HttpMethod::Get, QStringLiteral("/sync?after=%1").arg(_session.syncCursor()));
        if (_disposed)
            co_return 0;
        const QJsonArray events = reply.value(QLatin1StringView("events")).toArray();

        // Preference changes are looked for before the events are walked, so a message earlier in
        // the same page is judged by the new mute state. The stale mark is set first; if it
        // outlasts the reload, _notifyNewMessage() reloads the lists itself.
        const bool preferencesChanged = std::any_of(events.cbegin(), events.cend(), [](const QJsonValue &event) {
            return syncEventKind(event.toObject().value(QLatin1StringView("type")).toString())
                == SyncEventKind::ConversationPreferencesChanged;
        });
        if (preferencesChanged) {
            _lists.setPreferencesStale(true);
            co_await refreshLists();
            if (_thread.isOpen() && !_disposed)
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
            // The cursor only moves forward: from 40, the ids 41, 39 and 42 leave it at 41, 41 and
            // 42. It moves before the event is acted on, so a failure further down does not bring
            // this event back.
            if (const auto position = eventPosition(event.value(QLatin1StringView("id"))); position && *position > _session.syncCursor())
                _session.setSyncCursor(*position);

            switch (syncEventKind(event.value(QLatin1StringView("type")).toString())) {
            case SyncEventKind::ProfileUpdated:
                co_await _account->checkProfile(true);
                reloadLists = true;
                break;
            case SyncEventKind::ChatPurged:
                co_await syncRetention(true);
                reloadLists = true;
                break;
            case SyncEventKind::MessageCreated: {
                const QString messageId = textOf(event, QLatin1StringView("message_id"));
                // A message already in the thread needs neither a notification nor a reload. An
                // event without an id cannot be matched, so it still reloads, but
                // _notifyNewMessage() returns on the empty id.
                if (!messageId.isNull() && _thread.knownMessageIds().contains(messageId))
                    continue;
                spawn(_notifyNewMessage(textOf(event, QLatin1StringView("conversation_id")), messageId));
                reloadLists = reloadConversation = true;
                break;
            }
            case SyncEventKind::MessageRetracted:
            case SyncEventKind::Read:
                reloadLists = reloadConversation = true;
                break;
            case SyncEventKind::CallSignal:
            case SyncEventKind::CallAccepted:
                spawn(_pullSignals());
                break;
            case SyncEventKind::CallRejected:
            case SyncEventKind::CallEnded:
                spawn(_pullSignals());
                reloadLists = true;
                break;
            case SyncEventKind::Unknown:
                // Something this client does not know changed: the lists are read again.
            case SyncEventKind::Hello:
            case SyncEventKind::ConversationPreferencesChanged:
            case SyncEventKind::CallInvite:
                reloadLists = true;
                break;
            }
            if (_disposed)
                co_return 0;
        }

        // A reload that an earlier page asked for and that failed is owed, even to an empty page.
        reloadLists = reloadLists || _listsReloadOwed;
        reloadConversation = reloadConversation || _threadReloadOwed;
        if (reloadLists) {
            co_await refreshLists();
            _listsReloadOwed = !_lists.listsOk();
        }
        if (reloadConversation && _thread.isOpen() && !_disposed)
            _threadReloadOwed = !co_await _loadMessages(std::nullopt);
        else if (reloadConversation)
            _threadReloadOwed = false; // no thread open: the next open reads it anyway
        if (_disposed)
            co_return 0;
        // Only reached once the page was read and its reloads are done, so the server has just
        // answered and the thread's copies are recent.
        co_await _retryQueuedMessages();
        // Skipped entries count too, since the caller compares this with the size of a full page.
        co_return int(events.size());
    } catch (...) {
        qDebug("sync page not read");
    }
    // The run ends here; the next tick tries again from the events already walked.
    if (!_session.socketConnected()) {
        _session.setSocketReconnecting(true);
        _emit();
    }
    co_return 0;
}

QCoro::Task<void> SocialController::_retryQueuedMessages()
{
    const Busy busy(this);
    // Sending suspends, and a second pass started meanwhile would work through the same queue.
    if (_retryingQueued || _thread.retryQueue().isEmpty())
        co_return;
    _retryingQueued = true;
    // Ids are collected instead of pointers, because the thread's messages can change during each
    // send. heldCopy() looks the message up afresh every time.
    QStringList candidates;
    for (const ChatMessage &message : _thread.messages()) {
        if (message.canRetry() && _thread.retryQueue().contains(message.clientRequestId()))
            candidates.append(message.clientRequestId());
    }
    for (const QString &requestId : std::as_const(candidates)) {
        // The held copy decides right before each post: a user retry may be sending it, a
        // reload may have brought the server's copy, or the thread may have moved on.
        const ChatMessage *held = _thread.heldCopy(requestId);
        if (!held)
            continue;
        // The candidates come from one thread, so once another is open the rest of the pass is
        // given up. Their ids stay queued.
        if (_disposed || _thread.openConversationId() != held->conversationId())
            break;
        if (held->delivery() == MessageDelivery::Sent)
            _thread.unqueueRetry(requestId);
        if (!held->canRetry())
            continue;
        // Taken off the queue before the post, so that a failure which queues the message again is
        // not undone afterwards.
        _thread.unqueueRetry(requestId);
        const ChatMessage sending = held->copyWith(MessageDelivery::Sending);
        _thread.replaceLocal(sending);
        _emit();
        try {
            co_await _sendPending(sending);
            _clearResentDraft(sending);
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
    if (_disposed || _session.socketConnecting() || _session.socketConnected())
        co_return;
    // Set before the first await, so a second call made during the attempt returns at the check
    // above.
    _session.setSocketConnecting(true);
    _reconnectTimer.reset();
    _pingTimer.reset();
    // Must come before the previous socket is closed: its end callback then carries an old
    // generation and is not counted as a drop of the new session.
    const quint64 generation = _session.nextSocketGeneration();
    _session.setSocketReconnecting(true);
    _armBanner();
    _emit();
    if (auto previous = std::move(_socket))
        closeRealtime(previous.get());
    _diagnostics->record(QStringLiteral("7_ws_connect_start"));

    // Each attempt has its own completion, shared with its callbacks, so a late frame or end from
    // an old socket cannot settle a newer attempt.
    auto hello = Completion<bool>::create();
    _helloWait = hello;
    // Does not own the socket; _socket does. A drop during the hello wait can destroy it, and this
    // pointer then reads null.
    QPointer<RealtimeSocket> socket;
    bool failed = false;
    try {
        const std::optional<QJsonObject> empty = QJsonObject();
        const QJsonObject reply = co_await _api(HttpMethod::Post, QStringLiteral("/ws/ticket"), empty);
        const QString ticket = textOf(reply, QLatin1StringView("ticket"));
        if (ticket.isEmpty() || _disposed) {
            failed = true;
        } else {
            RealtimeSocketPtr opened = co_await connectRealtime(_realtime.get(), realtimeUrl(_apiClient.apiBase()));
            if (_disposed || generation != _session.socketGeneration()) {
                // A newer attempt or the disposal owns the session now.
                closeRealtime(opened.get());
                _session.setSocketConnecting(false);
                co_return;
            }
            _socket = std::move(opened);
            socket = _socket.get();
            // The listeners are attached before the auth frame goes out, so the server's answer
            // cannot arrive unheard.
            listenRealtime(socket, this,
                           {[this, generation, hello](const std::optional<QString> &text) {
                                _onSocketFrame(generation, hello, text);
                            },
                            [this, generation, hello] { _onSocketEnded(generation, hello); },
                            [this, generation, hello](const QString &) { _onSocketEnded(generation, hello); }});
            sendRealtime(socket, authFrame(ticket));
        }
    } catch (...) {
        failed = true; // no ticket or no connection: the attempt counts as dropped
    }
    if (failed) {
        _connectFailed(generation);
        _session.setSocketConnecting(false);
        co_return;
    }

    // No answer within 6 s counts as refused.
    TimerPtr helloDeadline = _clock->singleShot(kHelloWaitMs, [hello] { hello->resolve(false); });
    // True only for a hello frame whose auth is "ticket". Any other hello, the end of the socket
    // or the deadline gives false.
    const bool accepted = co_await hello->wait();
    helloDeadline.reset();
    if (_helloWait == hello)
        _helloWait.reset();

    // The generation is checked again because the session may have dropped between the hello and
    // this resumption.
    if (accepted && !_disposed && generation == _session.socketGeneration()) {
        _session.setSocketConnected(true);
        _session.setSocketConnecting(false);
        _session.setSocketReconnecting(false);
        // Reset here and not when the socket opens, so a server that accepts connections but
        // refuses the ticket still meets growing delays.
        _session.setReconnectAttempt(0);
        _session.setDropCount(0);
        _session.setPingSentAt(std::nullopt);
        _clearBanner();
        _diagnostics->record(QStringLiteral("7_ws_connected"));
        _emit();
        _pingTimer = _clock->periodic(kPingIntervalMs, [this, generation] { _pingTick(generation); });
        // Reads what happened between the last page and the moment the socket began to report.
        spawn(_syncOnce());
        co_return;
    }
    closeRealtime(socket.data());
    _connectFailed(generation);
    _session.setSocketConnecting(false);
}

void SocialController::_onSocketFrame(quint64 generation, const std::shared_ptr<Completion<bool>> &hello,
                                      const std::optional<QString> &text)
{
    if (_disposed || generation != _session.socketGeneration())
        return;
    // Any frame is a sign of life.
    _session.setPingSentAt(std::nullopt);
    // The probe has its answer. Frames are not matched to pings, so any frame of the current
    // session counts, even one without text.
    _resumeProbeTimer.reset();
    if (!text)
        return;
    const auto value = json::parseAny(text->toUtf8());
    if (value && value->isObject())
        _dispatchFrame(value->toObject(), hello);
}

void SocialController::_onSocketEnded(quint64 generation, const std::shared_ptr<Completion<bool>> &hello)
{
    // Settled before the generation check, so an attempt waiting for its hello fails now instead
    // of waiting out the 6 s.
    hello->resolve(false);
    _handleSocketDropped(generation);
}

// The socket only says that something changed; every action reads the new state over REST.
void SocialController::_dispatchFrame(const QJsonObject &frame, const std::shared_ptr<Completion<bool>> &hello)
{
    const bool open = _thread.isOpen();
    switch (syncEventKind(frame.value(QLatin1StringView("type")).toString())) {
    case SyncEventKind::Hello:
        spawn(_account->checkProfile(true));
        hello->resolve(frame.value(QLatin1StringView("auth")).toString() == u"ticket");
        break;
    case SyncEventKind::ProfileUpdated:
        spawn(_account->checkProfile(true));
        spawn(refreshLists());
        break;
    case SyncEventKind::ConversationPreferencesChanged: {
        if (open)
            spawn(loadMessages());
        // The values in the frame are applied first so the change shows at once. The lists are
        // then marked stale and reloaded, and new messages wait for that before they notify.
        const QJsonValue preferences = frame.value(QLatin1StringView("preferences"));
        if (preferences.isObject()
            && _lists.applyPreferences(frame.value(QLatin1StringView("conversation_id")).toString(), preferences.toObject()))
            _emit();
        _lists.setPreferencesStale(true);
        spawn(refreshLists());
        break;
    }
    case SyncEventKind::MessageCreated: {
        const QString messageId = textOf(frame, QLatin1StringView("message_id"));
        if (!messageId.isNull() && _thread.knownMessageIds().contains(messageId))
            return;
        spawn(_notifyNewMessage(textOf(frame, QLatin1StringView("conversation_id")), messageId));
        spawn(refreshLists());
        if (open)
            spawn(loadMessages());
        break;
    }
    case SyncEventKind::MessageRetracted:
    case SyncEventKind::Read:
        spawn(refreshLists());
        if (open)
            spawn(loadMessages());
        break;
    case SyncEventKind::CallInvite:
        spawn(_syncPendingCallsThenNotify());
        break;
    case SyncEventKind::CallAccepted:
        spawn(_onCallAccepted());
        break;
    case SyncEventKind::CallSignal:
        spawn(_pullSignals());
        break;
    case SyncEventKind::CallRejected:
    case SyncEventKind::CallEnded:
        // The call ends first, so the reload's look at the pending calls finds it gone.
        spawn(_onCallEndedEvent(frame));
        spawn(refreshLists());
        if (open)
            spawn(loadMessages());
        break;
    case SyncEventKind::ChatPurged:
    case SyncEventKind::Unknown:
        // The next sync page carries what the socket does not act on.
        break;
    }
}

QCoro::Task<void> SocialController::_syncPendingCallsThenNotify()
{
    const Busy busy(this);
    try {
        co_await _syncPendingCalls();
    } catch (...) {
        // The held call stays as it is; the next list reload looks again.
    }
    _emit();
}

void SocialController::_pingTick(quint64 generation)
{
    if (_disposed || !_session.socketConnected() || generation != _session.socketGeneration())
        return;
    const qint64 now = _clock->monotonicMicros();
    // A ping from one tick is judged at the next: after 20 s without a frame, 20,000,000 is over
    // the limit of 12,000,000 and the session drops. A resume probe sent 2 s before a tick is
    // still within it.
    if (_session.pingSentAt() && now - *_session.pingSentAt() >= kPongLimitMicros) {
        _handleSocketDropped(generation);
        return;
    }
    if (!_socketOpen())
        return; // its end is on its way and drops the session
    if (!_session.pingSentAt())
        _session.setPingSentAt(now); // an older unanswered ping keeps its time
    if (!_sendPing())
        _handleSocketDropped(generation);
}

void SocialController::_resumeProbeFired(quint64 generation)
{
    _resumeProbeTimer.reset();
    // A time that is still set means no frame has come since the probe was sent.
    if (!_disposed && generation == _session.socketGeneration() && _session.pingSentAt())
        _handleSocketDropped(generation);
}

bool SocialController::_sendPing()
{
    return sendRealtime(_socket.get(), kPingFrame);
}

bool SocialController::_socketOpen() const
{
    return _socket && _socket->isOpen();
}

// Moving the generation on first makes this run once per session: the closing socket's own
// callback, or a second report of the same loss, no longer matches and returns.
void SocialController::_handleSocketDropped(quint64 generation)
{
    if (_disposed || generation != _session.socketGeneration())
        return;
    _session.nextSocketGeneration();
    _pingTimer.reset();
    _resumeProbeTimer.reset();
    _session.setPingSentAt(std::nullopt);
    if (auto socket = std::move(_socket))
        closeRealtime(socket.get());
    _session.setSocketConnected(false);
    _session.setSocketReconnecting(true);
    _session.setDropCount(_session.dropCount() + 1);
    _diagnostics->record(QStringLiteral("7_ws_dropped"), QStringLiteral("fails=%1").arg(_session.dropCount()));
    _armBanner();
    _emit();
    spawn(_syncOnce());
    // Does nothing while an attempt is still marked as connecting; _connectFailed() clears that
    // mark and schedules instead.
    _scheduleReconnect();
}

void SocialController::_connectFailed(quint64 generation)
{
    // Cleared first, because _scheduleReconnect() returns while it is set. If the socket's end has
    // already dropped this session, the generation differs and only the reconnect is scheduled, so
    // one loss is not counted twice.
    _session.setSocketConnecting(false);
    if (generation == _session.socketGeneration())
        _handleSocketDropped(generation);
    else if (!_session.socketConnected())
        _scheduleReconnect();
}

void SocialController::_scheduleReconnect(bool immediate)
{
    if (_disposed || _session.socketConnected() || _session.socketConnecting())
        return;
    // In the background a session stops trying after its fifth loss in a row.
    if (!_session.inForeground() && _session.dropCount() >= kBackgroundDropLimit)
        return;
    _reconnectTimer.reset();
    // Attempts 0, 1, 2 and 3 wait 1, 2, 4 and 8 s, and later ones stay at 8 s. An immediate try
    // raises the count too, so the one after it waits 2 s if the count was 0.
    const qint64 delayMs = immediate ? 0 : qint64(1000) << std::clamp(_session.reconnectAttempt(), 0, 3);
    _session.setReconnectAttempt(std::clamp(_session.reconnectAttempt() + 1, 1, 4));
    _reconnectTimer = _clock->singleShot(delayMs, [this] {
        _reconnectTimer.reset();
        if (!_disposed && !_session.socketConnected())
            spawn(_connectSocket());
    });
}

// The banner waits 2.5 s, so a short loss shows nothing. A timer already running is kept, so
// repeated attempts do not push the banner back.
void SocialController::_armBanner()
{
    if (_session.socketConnected() || _session.showOfflineBanner() || _bannerTimer || _disposed)
        return;
    _bannerTimer = _clock->singleShot(kBannerDelayMs, [this] {
        _bannerTimer.reset();
        if (_disposed || _session.socketConnected())
            return;
        _session.setShowOfflineBanner(true);
        _emit();
    });
}

// Stopping the timer keeps a banner armed by this attempt from showing later, and lets
// _armBanner() arm again on the next loss. The caller emits the change.
void SocialController::_clearBanner()
{
    _bannerTimer.reset();
    _session.setShowOfflineBanner(false);
}

} // namespace tavro
