// One-to-one calls: signalling over REST, the call's state, its quality watch and its controls.
// The realtime socket only announces call events; every step reads or writes over the API.
//
// Each call has a generation (CallState::generation), raised when a call begins and when one is
// cleaned up. Work that awaits compares it afterwards, so a reply or an engine result that
// arrives after its call ended (or after another call began) changes nothing.

#include "api/api_exception.h"
#include "core/errors.h"
#include "notify/local_notify.h"
#include "notify/notify_policy.h"
#include "social_controller.h"

#include <QJsonArray>
#include <QPointer>

namespace tavro {

namespace {

// The time constants are in milliseconds, while kMaxIceRestarts and kStallTicks count attempts and
// ticks. The poll period bounds how long a signal waits when no socket event hurries it along.
constexpr qint64 kSignalPollMs = 700;
constexpr qint64 kRingMs = 45'000;
constexpr qint64 kClockTickMs = 1000;
constexpr qint64 kStatsTickMs = 1000;
constexpr qint64 kRecoveryMs = 10'000;
// After a Disconnected state the first restart waits one step, after a Failed one none, and later
// attempts follow two steps apart. A failed path is thus retried at about 0 s and 6 s; a third try
// at 12 s comes only if a newer state event has re-armed the 10 s recovery limit.
constexpr qint64 kRestartStepMs = 3000;
constexpr int kMaxIceRestarts = 3;
// Compared with "greater than", so the warning comes on the fourth reading in a row without
// progress, about 4 s at one reading a second.
constexpr int kStallTicks = 3;

const QString kIncomingCallNotification = QStringLiteral("incoming-call");
const QString kCallEnded = QStringLiteral("通话已结束");
const QString kPeerRejected = QStringLiteral("对方已拒绝通话");
const QString kPeerNoAnswer = QStringLiteral("对方无人接听");
const QString kSwitchedToVoice = QStringLiteral("已切换为语音通话");

// What a failure of a call step shows: the server's sentence, else the failure's own text
// without the state-error prefix.
QString callFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.message();
    } catch (...) {
        QString text = errorText(failure);
        const QString prefix = QStringLiteral("Bad state: ");
        // Cuts the first occurrence wherever it stands, so text before the prefix is kept: "x: Bad
        // state: y" becomes "x: y".
        if (const qsizetype at = text.indexOf(prefix); at >= 0)
            text.remove(at, prefix.size());
        return text;
    }
}

bool endsCallOnPull(std::exception_ptr failure)
{
    // Yields the HTTP status of a server refusal, or nothing for a network or other failure. An
    // empty optional equals neither 404 nor 409, so a dropped connection does not end the call.
    const auto api = [&]() -> std::optional<int> {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            return e.status();
        } catch (...) {
            return std::nullopt;
        }
    }();
    return api == 404 || api == 409;
}

QString callPath(const QString &callId, const char *action)
{
    return QStringLiteral("/calls/") + callId + QLatin1Char('/') + QLatin1StringView(action);
}

QString textAt(const QJsonObject &object, QLatin1StringView key)
{
    // A missing key or a value that is not a string gives an empty string, so callers test for
    // emptiness instead of type.
    return object.value(key).toString();
}

} // namespace

// --- placing, answering, hanging up ---

QCoro::Task<void> SocialController::startCall(bool video)
{
    // The start runs in a fixed order: end a held call, take a new generation, create the call on
    // the server, open the local media, post the offer, then poll for the answer. After each wait
    // the generation is compared before anything more is touched.
    const Busy busy(this);
    if (_disposed || !_thread.isOpen())
        co_return;
    if (_call.held()) {
        const QString cancel = QStringLiteral("cancel");
        // hangupCall also waits for the server and reloads the lists and the thread, so the
        // conversation may be closed by the time it returns. The conditions are therefore tested
        // again.
        co_await hangupCall(cancel);
        if (_disposed || !_thread.isOpen())
            co_return;
    }

    // The generation is raised before the state is reset, so work of an earlier attempt that is
    // still waiting no longer matches. From here until the server replies the new call has no id.
    const quint64 generation = _call.nextGeneration();
    _call.resetForCall();
    _call.resetQuality();
    _callMedia.resetPipState();
    _callTimers.clock.reset();
    _call.setActiveCall(std::nullopt);
    _call.setCallerPublicId(_thread.openTitle());
    _call.setCallStatusText(video ? QStringLiteral("正在启动摄像头与麦克风…") : QStringLiteral("正在启动麦克风…"));
    _call.pendingLocalIce.clear();
    _emit();

    const QString media = video ? QStringLiteral("video") : QStringLiteral("audio");
    QString callId;
    // The failure is kept and handled after the try block because C++ does not allow co_await
    // inside a catch handler, and ending the call needs one. The other methods here that store an
    // exception_ptr do it for the same reason.
    std::exception_ptr failure;
    try {
        const QJsonObject body{{"conversation_id", _thread.openConversationId()}, {"media", media}};
        const QString path = QStringLiteral("/calls");
        const QJsonObject reply = co_await _api(HttpMethod::Post, path, body);
        const QJsonValue id = reply.value(QLatin1StringView("call_id"));
        // A reply whose id is missing, empty or not a string counts as a failed start: without an
        // id no signal or hangup could be addressed.
        if (!id.isString() || id.toString().isEmpty())
            throw StateError(QStringLiteral("服务器未返回通话编号"));
        callId = id.toString();
        if (generation != _call.generation()) {
            // Hung up (or replaced) while the server created it: nobody holds this call.
            QJsonObject cancel{{"reason", "cancel"}};
            spawn(_api(HttpMethod::Post, callPath(callId, "hangup"), std::move(cancel)));
            co_return;
        }
        _call.setActiveCall(reply);
        _callMedia.engine().applyTurnConfig(reply.value(QLatin1StringView("turn")));
        // The 45 s run from the server's creation of the call, not from the offer, so time spent
        // opening the camera and microphone counts against them.
        _armRingTimeout(callId);
        // The hooks go in before the local media starts, since candidates can appear as soon as it
        // does. They remember the current generation, so each new call has to arm them again.
        _armCallMedia();

        const QString offer = co_await _callMedia.startLocal(video);
        if (generation != _call.generation())
            co_return;
        const QJsonObject offerBody{{"type", "offer"}, {"sdp", offer}};
        const QString signalPath = callPath(callId, "signal");
        co_await _api(HttpMethod::Post, signalPath, offerBody);
        if (generation != _call.generation())
            co_return;
        // The queue is emptied in one move before sending, so a candidate appended during a POST
        // neither disturbs the loop nor gets lost. With three queued and one arriving meanwhile,
        // the first round sends three and the second sends one.
        while (!_call.pendingLocalIce.isEmpty()) {
            const QStringList candidates = std::exchange(_call.pendingLocalIce, {});
            for (const QString &candidate : candidates) {
                const QJsonObject iceBody{{"type", "ice"}, {"candidate", candidate}};
                co_await _api(HttpMethod::Post, signalPath, iceBody);
                if (generation != _call.generation())
                    co_return;
            }
        }
        _call.setCallStatusText(video ? QStringLiteral("正在视频呼叫对方，等待接听…")
                                      : QStringLiteral("正在语音呼叫对方，等待接听…"));
        _pollSignals();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // CallMediaSuperseded means that other media work took over from this start, and a changed
        // generation means that the call is no longer this one. Both leave silently, because the
        // state now belongs to something newer.
        _emit();
    } else if (!errorIs<CallMediaSuperseded>(failure) && generation == _call.generation()) {
        const QString prefix = QStringLiteral("呼叫失败：");
        co_await _failCall(generation, prefix, failure);
    }
}

QCoro::Task<void> SocialController::answerCall(bool accept)
{
    const Busy busy(this);
    const QString callId = _call.callId();
    if (_disposed || callId.isEmpty())
        co_return;
    // Stopped before the first wait, so that the ring time-out cannot hang up a call the user is
    // just answering. The generation stays the same, since answering continues the same call.
    _callTimers.ring.reset();
    const quint64 generation = _call.generation();

    if (!accept) {
        try {
            const QJsonObject body{{"accept", false}};
            const QString path = callPath(callId, "answer");
            co_await _api(HttpMethod::Post, path, body);
        } catch (...) {
            // The server ends an unanswered call on its own.
        }
        if (generation == _call.generation()) {
            const QString text = QStringLiteral("已拒绝来电");
            co_await _cleanupCallLocal(text);
        }
        co_return;
    }

    std::exception_ptr failure;
    try {
        try {
            const QString path = callPath(callId, "ice");
            // Newer relay settings are asked for but not required: if the request fails, the
            // answer goes on with the "turn" value the call already carries.
            const QJsonObject ice = co_await _api(HttpMethod::Get, path);
            if (generation != _call.generation())
                co_return;
            _call.setCallField(QStringLiteral("turn"), ice.value(QLatin1StringView("turn")));
        } catch (...) {
            if (generation != _call.generation())
                co_return;
        }
        // The optional call can be dereferenced here because both paths above have checked the
        // generation, and a clean-up, which empties it, raises the generation.
        _callMedia.engine().applyTurnConfig(_call.activeCall()->value(QLatin1StringView("turn")));

        const bool video = _call.videoCall();
        _call.setCallMinimized(false);
        _callMedia.resetPipState();
        _call.setSpeakerOn(true);
        _call.setCallStatusText(QStringLiteral("正在接听并开启麦克风") + (video ? QStringLiteral("/摄像头") : QString())
                                + QStringLiteral("…"));
        _emit();

        _armCallMedia();
        // The microphone and camera are opened before the server hears of the acceptance. If they
        // fail, the caller gets a failed call and not an accepted one without media.
        co_await _callMedia.prepareLocal(video);
        if (generation != _call.generation())
            co_return;
        const QJsonObject body{{"accept", true}};
        const QString path = callPath(callId, "answer");
        const QJsonObject reply = co_await _api(HttpMethod::Post, path, body);
        if (generation != _call.generation())
            co_return;
        const QString status = textAt(reply, QLatin1StringView("status"));
        // The status has to leave "ringing" before the pull below, because _pullSignals returns at
        // once while an incoming ring is pending. A reply without a status is taken as "active".
        _call.setCallField(QStringLiteral("status"), status.isEmpty() ? QStringLiteral("active") : status);
        _call.setCallField(QStringLiteral("peer_state"), QStringLiteral("joined"));
        _call.setCallStatusText(QStringLiteral("已接听，正在连接实时音视频…"));
        _emit();
        // The caller's offer is normally waiting already, so it is fetched now and not a poll
        // period later.
        co_await _pullSignals();
        if (generation != _call.generation())
            co_return;
        _pollSignals();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !errorIs<CallMediaSuperseded>(failure) && generation == _call.generation()) {
        const QString prefix = QStringLiteral("接听失败：");
        co_await _failCall(generation, prefix, failure);
    }
}

QCoro::Task<void> SocialController::_failCall(quint64 generation, QString prefix, std::exception_ptr failure)
{
    const Busy busy(this);
    // The id is copied before the first wait. The server is told first and the local clean-up
    // follows, even when that request fails.
    const QString callId = _call.callId();
    if (!callId.isEmpty()) {
        try {
            const QJsonObject body{{"reason", "fail"}};
            const QString path = callPath(callId, "hangup");
            co_await _api(HttpMethod::Post, path, body);
        } catch (...) {
            // The peer's poll or the server's ring time-out ends it.
        }
    }
    // The user may have hung up while the request was on its way; the closing text shown for that
    // must stay.
    if (generation != _call.generation())
        co_return;
    const QString text = callFailureText(failure);
    // The call's status line gets the prefixed sentence and errorText the bare one. errorText is
    // set after the clean-up, and the last flush announces it.
    const QString shown = prefix + text;
    co_await _cleanupCallLocal(shown);
    _errorText = text;
    _emit();
}

QCoro::Task<void> SocialController::hangupCall(QString reason)
{
    const Busy busy(this);
    // A caller who hangs up before the answer withdraws the call: "ended" becomes "cancel", both
    // in the text shown and in what the server is told. The called side, or a call already active,
    // keeps "ended".
    if (reason == u"ended" && _call.ringing() && _call.isCaller())
        reason = QStringLiteral("cancel");
    QString text = kCallEnded;
    if (reason == u"cancel")
        text = QStringLiteral("已取消呼叫");
    else if (reason == u"timeout")
        text = QStringLiteral("对方无人接听，已自动结束");
    else if (reason == u"ice_failed")
        text = QStringLiteral("媒体连接中断，已停止占用麦克风与摄像头（跨公网需配置 TURN 中继）");

    // The id must be read before the clean-up, which drops the call it comes from. Ending locally
    // first means that a slow or failing request does not keep the microphone and camera open.
    const QString callId = _call.callId();
    co_await _cleanupCallLocal(text);
    if (callId.isEmpty() || _disposed)
        co_return;
    try {
        const QJsonObject body{{"reason", reason == u"ice_failed" ? QStringLiteral("ended") : reason}};
        const QString path = callPath(callId, "hangup");
        co_await _api(HttpMethod::Post, path, body);
    } catch (...) {
        // Ended here already; the server ends it on the peer's next look.
    }
    if (_disposed)
        co_return;
    co_await refreshLists();
    if (_thread.isOpen() && !_disposed)
        co_await loadMessages();
}

QCoro::Task<void> SocialController::_cleanupCallLocal(QString text)
{
    // Shared by hangups, failures, refusals and ends learned from the server. It raises the
    // generation, so a caller must do its own generation check and copy the call id before calling
    // it.
    const Busy busy(this);
    // The call is gone at once, before the engine has stopped: a reply or an event that comes
    // meanwhile finds no call (and a newer generation) instead of ending it a second time.
    _call.nextGeneration();
    _callTimers.cancelAll();
    _resetCallQuality();
    // A pull that is still waiting sees the new generation and returns without clearing this flag.
    // If it stayed set here, the next call would not read any signals.
    _call.pullingSignals = false;
    _call.pendingLocalIce.clear();
    // The engine's late events of this call must not reach the next one, nor end it again.
    _detachCallMedia();
    _call.setActiveCall(std::nullopt);
    _call.resetForCall();
    _callMedia.resetPipState();
    _call.setCallerPublicId(QString());
    _call.setCallStatusText(text);
    // Announced before the engine is stopped, so the screens let go of the call without waiting
    // for the devices. A failing stop is logged and changes nothing in the call's state.
    _emit();
    try {
        co_await _callMedia.stop();
    } catch (...) {
        qWarning("call media did not stop cleanly");
    }
    if (_localNotify)
        spawn(_localNotify->cancel(kIncomingCallNotification));
}

// --- incoming calls ---

QCoro::Task<void> SocialController::_syncPendingCalls()
{
    const Busy busy(this);
    const quint64 generation = _call.generation();
    const QString path = QStringLiteral("/calls/pending");
    const QJsonObject reply = co_await _api(HttpMethod::Get, path);
    // A call that began or ended while the list was read is newer than the list.
    if (_disposed || generation != _call.generation())
        co_return;
    // Only the first object in the list is taken up; further pending calls are ignored, since one
    // call is held at a time.
    QJsonObject first;
    for (const QJsonValue &entry : reply.value(QLatin1StringView("calls")).toArray()) {
        if (entry.isObject()) {
            first = entry.toObject();
            break;
        }
    }
    // The server's list decides: when it names no call, a call still held here has ended. An empty
    // object counts as no call too.
    if (first.isEmpty()) {
        if (_call.held())
            co_await _cleanupCallLocal(kCallEnded);
        co_return;
    }

    const QString previousId = _call.callId();
    const bool hadCall = _call.held();
    _call.setActiveCall(first);
    _callMedia.engine().applyTurnConfig(first.value(QLatin1StringView("turn")));
    const QString id = _call.callId();
    // The same id again only refreshes the call's fields and relay settings, and its timers and
    // waiting work go on. If "b" is listed while "a" is held, the notification of "a" is
    // withdrawn, the generation rises, the timers stop and "b" starts from a reset state.
    if (id != previousId || !hadCall) {
        if (hadCall) {
            if (_localNotify)
                spawn(_localNotify->cancel(kIncomingCallNotification));
            _call.notifiedCallIds.remove(previousId);
        }
        _call.nextGeneration();
        _callTimers.cancelAll();
        _call.resetForCall();
        _call.resetQuality();
        _call.pullingSignals = false;
        _callMedia.resetPipState();
        // A listed call that is not ringing for this user gets no ring time-out, caller text or
        // notification.
        if (_call.hasIncomingRing()) {
            QString name = textAt(first, QLatin1StringView("caller_public_id"));
            if (name.isEmpty())
                name = QStringLiteral("好友");
            _call.setCallerPublicId(name);
            _call.setCallStatusText(QStringLiteral("收到 ") + name + QStringLiteral(" 的")
                                    + (_call.videoCall() ? QStringLiteral("视频") : QStringLiteral("语音"))
                                    + QStringLiteral("来电"));
            if (!id.isEmpty())
                _armRingTimeout(id);
            _notifyIncomingCallIfNeeded();
        }
    }
    _emit();
}

void SocialController::_notifyIncomingCallIfNeeded()
{
    const QString id = _call.callId();
    if (!_call.hasIncomingRing() || _call.notifiedCallIds.contains(id))
        return;
    // Recorded before it is known whether anything will be shown. A call the policy keeps quiet,
    // for instance because of the foreground state, is therefore not announced by a later sync
    // either.
    _call.notifiedCallIds.insert(id);
    if (!_localNotify)
        return;
    if (auto request = NotifyPolicy::incomingCall(_session.inForeground(), _call.activeCallPeerName(), _call.videoCall()))
        spawn(_localNotify->show(std::move(*request)));
}

void SocialController::_armRingTimeout(const QString &callId)
{
    // Serves outgoing and incoming rings alike; assigning it replaces an earlier timer. When it
    // fires, the id and the ringing state are tested again, so a call answered after 44 s or
    // replaced by another is left alone.
    _callTimers.ring = _clock->singleShot(kRingMs, [this, callId] {
        _callTimers.ring.reset();
        if (!_disposed && _call.callId() == callId && _call.ringing())
            spawn(hangupCall(QStringLiteral("timeout")));
    });
}

// --- signals ---

void SocialController::_pollSignals()
{
    // The ticks do not wait for one another: when a reply takes longer than the period, the ticks
    // in between find a pull running and return.
    _callTimers.signalPoll = _clock->periodic(kSignalPollMs, [this] { spawn(_pullSignals()); });
}

QCoro::Task<void> SocialController::_pullSignals()
{
    const Busy busy(this);
    // One pull at a time, because each starts from lastSignalId and two would apply the same
    // signals twice. While an incoming call rings nothing is read, so the offer stays on the
    // server until the user has accepted.
    if (_disposed || _call.callId().isEmpty() || _call.pullingSignals || _call.hasIncomingRing())
        co_return;
    const quint64 generation = _call.generation();
    _call.pullingSignals = true;
    std::exception_ptr failure;
    std::exception_ptr sdpFailure;
    try {
        sdpFailure = (co_await _pullSignalsBody(generation)).sdpFailure;
    } catch (...) {
        failure = std::current_exception();
    }
    // With a newer generation the flag is left as it is: the clean-up has cleared it, and it may
    // by now belong to the next call's pull.
    if (generation != _call.generation())
        co_return;
    _call.pullingSignals = false;
    // Failures of the engine with a description come back as a value and those of the request as
    // an exception, because they are treated differently. The first tells the server and ends the
    // call, while a 404 or 409 ends it only here, as the server has already refused it.
    if (sdpFailure && !errorIs<CallMediaSuperseded>(sdpFailure)) {
        // The engine could not take the peer's description: the call cannot go on.
        const QString prefix = QStringLiteral("通话失败：");
        co_await _failCall(generation, prefix, sdpFailure);
    } else if (failure && endsCallOnPull(failure)) {
        co_await _cleanupCallLocal(kCallEnded);
    }
    // Any other failure waits for the next tick.
}

QCoro::Task<SocialController::SignalPull> SocialController::_pullSignalsBody(quint64 generation)
{
    const QString callId = _call.callId();
    // Asks only for signals newer than the last one seen: after signal 12 of call "c1" the path is
    // "/calls/c1/signals?after=12".
    const QString path = QStringLiteral("/calls/%1/signals?after=%2").arg(callId).arg(_call.lastSignalId);
    const QJsonObject reply = co_await _api(HttpMethod::Get, path);
    if (generation != _call.generation())
        co_return SignalPull{};

    if (const QJsonValue media = reply.value(QLatin1StringView("call_media")); media.isString())
        _call.setCallField(QStringLiteral("media"), media);
    if (const QJsonValue status = reply.value(QLatin1StringView("call_status")); status.isString()) {
        const QString word = status.toString();
        // Stops the ring time-out even when the socket event about the answer never came.
        if (word == u"active") {
            _call.setCallField(QStringLiteral("status"), word);
            _callTimers.ring.reset();
        } else if (word != u"ringing") {
            // Any word other than "active" and "ringing" ends the call, an unknown one too.
            // "rejected" and "timeout" have sentences of their own and the rest share the general
            // one. The caller then notices the end by the changed generation.
            const QString text = word == u"rejected" ? kPeerRejected : word == u"timeout" ? kPeerNoAnswer : kCallEnded;
            co_await _cleanupCallLocal(text);
            co_return SignalPull{};
        }
    }

    for (const QJsonValue &value : reply.value(QLatin1StringView("signals")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject signal = value.toObject();
        const qint64 id = signal.value(QLatin1StringView("id")).toInteger(_call.lastSignalId);
        // Advanced before the signal is handled, so one that fails is not fetched again. The
        // maximum keeps the position from moving back: after 12, an id of 15 gives 15, while a
        // missing or lower id leaves 12.
        _call.lastSignalId = std::max(_call.lastSignalId, id);
        const QString type = textAt(signal, QLatin1StringView("type"));
        // Whatever key a signal was posted under ("sdp", "candidate" or "payload"), its content is
        // read from "payload" here.
        const QString payload = textAt(signal, QLatin1StringView("payload"));

        if (type == u"offer") {
            // An offer already handled is passed over, while an ICE restart brings an offer with a
            // new id and is answered like the first.
            if (id == _call.lastOfferSignalId)
                continue;
            _call.lastOfferSignalId = id;
            std::optional<QString> answer;
            try {
                answer = co_await _callMedia.engine().acceptOfferAndCreateAnswer(payload, _call.videoCall());
            } catch (...) {
                co_return SignalPull{std::current_exception()};
            }
            if (generation != _call.generation())
                co_return SignalPull{};
            if (answer && !answer->isEmpty()) {
                const QJsonObject body{{"type", "answer"}, {"sdp", *answer}};
                const QString signalPath = callPath(callId, "signal");
                co_await _api(HttpMethod::Post, signalPath, body);
                if (generation != _call.generation())
                    co_return SignalPull{};
                _call.setCallStatusText(QStringLiteral("已发送应答，正在连接实时媒体…"));
                _emit();
            }
        } else if (type == u"answer") {
            // An answer proves that the peer accepted, so the call becomes active without waiting
            // for the status in a later reply.
            _callTimers.ring.reset();
            _call.setCallField(QStringLiteral("status"), QStringLiteral("active"));
            try {
                co_await _callMedia.engine().applyRemote(payload);
            } catch (...) {
                co_return SignalPull{std::current_exception()};
            }
            if (generation != _call.generation())
                co_return SignalPull{};
            // The answer to an ICE restart can arrive when media has already been connected once;
            // the text of a running call is then kept.
            if (!_call.remoteMediaConnected())
                _call.setCallStatusText(QStringLiteral("对方已接听，正在建立实时媒体…"));
            _emit();
        } else if (type == u"ice") {
            // Call controls travel as "ice" signals and are told apart from real candidates by
            // these exact substrings, without spaces around the colon. They must be caught here,
            // before the payload is handed to the engine as a candidate.
            if (payload.contains(u"\"tavro_mode\":\"audio\"")) {
                co_await _switchToVoiceReceived(generation);
            } else if (payload.contains(u"\"tavro_cam\"")) {
                // A camera control that does not say "off" is read as on.
                const bool off = payload.contains(u"\"tavro_cam\":\"off\"");
                _call.setRemoteCameraOff(off);
                // Missing frames are expected while the peer's camera is off, so stalled readings
                // counted so far must not lead to a network warning.
                if (off)
                    _call.stallTicks = 0;
                _emit();
            } else {
                try {
                    co_await _callMedia.engine().addIceCandidate(payload);
                } catch (...) {
                    // One unusable candidate leaves the others.
                }
            }
        } else if (type == u"mode" && payload == u"audio") {
            // The form in which switchCallToAudio announces the change; the audio marker inside an
            // "ice" signal above leads to the same step.
            co_await _switchToVoiceReceived(generation);
        }
        // One check for the branches that waited: the remaining signals in this reply belong to
        // the old call and must not reach a newer one.
        if (generation != _call.generation())
            co_return SignalPull{};
    }
    co_return SignalPull{};
}

QCoro::Task<void> SocialController::_switchToVoiceReceived(quint64 generation)
{
    // Follows the peer's switch without posting one back, so the two sides do not send it to and
    // fro.
    _call.setCallField(QStringLiteral("media"), QStringLiteral("audio"));
    _call.setCameraOff(true);
    co_await _callMedia.engine().switchToAudioOnly();
    if (generation != _call.generation())
        co_return;
    _call.setCallStatusText(kSwitchedToVoice);
    _emit();
}

QCoro::Task<void> SocialController::_postSignal(QString callId, QJsonObject body)
{
    // The arguments are taken by value because the engine's hook starts this without waiting, and
    // its own variables are gone before the request ends.
    const Busy busy(this);
    try {
        const QString path = callPath(callId, "signal");
        co_await _api(HttpMethod::Post, path, std::move(body));
    } catch (...) {
        // Candidates and controls are best effort; the call carries on without them.
    }
}

QCoro::Task<void> SocialController::_onCallAccepted()
{
    const Busy busy(this);
    _callTimers.ring.reset();
    if (_call.held()) {
        _call.setCallField(QStringLiteral("status"), QStringLiteral("active"));
        _call.setCallStatusText(QStringLiteral("对方已接听，正在建立实时媒体…"));
        _emit();
    }
    // The event carries no session description, so the answer is pulled at once and not at the
    // next tick.
    co_await _pullSignals();
}

QCoro::Task<void> SocialController::_onCallEndedEvent(QJsonObject frame)
{
    const Busy busy(this);
    // An event for a call no longer held is an echo of an end already shown (a poll, the
    // peer's answer): it must not replace that call's closing text.
    if (!_call.held())
        co_return;
    const QJsonValue eventId = frame.value(QLatin1StringView("call_id"));
    const QString heldId = _call.callId();
    // Only an event naming a different call is dropped; one without a string id is taken to mean
    // the held call.
    if (eventId.isString() && !heldId.isNull() && eventId.toString() != heldId)
        co_return;
    QString text = kCallEnded;
    if (textAt(frame, QLatin1StringView("type")) == u"call_rejected") {
        text = kPeerRejected;
    } else {
        const QString reason = textAt(frame, QLatin1StringView("reason"));
        if (reason == u"timeout")
            text = kPeerNoAnswer;
        else if (reason == u"cancel")
            text = QStringLiteral("对方已取消呼叫");
    }
    co_await _cleanupCallLocal(text);
}

// --- the engine's hooks ---

void SocialController::_armCallMedia()
{
    CallEngine &engine = _callMedia.engine();
    const quint64 generation = _call.generation();
    // The engine may be shared and live longer than the controller, so the hooks hold a guarded
    // pointer, which turns null when the controller is deleted, and test it before anything else.
    const QPointer<SocialController> self(this);
    // Events arrive queued; one of a call that has ended since, or while none is held, is
    // dropped.
    const auto current = [self, generation] {
        return self && !self->_disposed && self->_call.held() && self->_call.generation() == generation;
    };
    engine.onLocalIce = [self, current](const QString &candidate) {
        if (!current())
            return;
        const QString callId = self->_call.callId();
        if (callId.isEmpty()) {
            // Without an id there is no address to post to yet; startCall sends what has gathered
            // here once the offer is out.
            self->_call.pendingLocalIce.append(candidate);
            return;
        }
        QJsonObject body{{"type", "ice"}, {"candidate", candidate}};
        spawn(self->_postSignal(callId, std::move(body)));
    };
    engine.onRemoteMedia = [self, current](call::MediaKind kind) {
        if (!current())
            return;
        self->_markRemoteMediaConnected(QStringLiteral("通话中（已接通对端实时")
                                        + (kind == call::MediaKind::Video ? QStringLiteral("视频与音频")
                                                                          : QStringLiteral("语音"))
                                        + QStringLiteral("）"));
    };
    engine.onConnectionState = [self, current](call::ConnectionState state) {
        if (current())
            self->handleCallConnectionState(state);
    };
}

void SocialController::_detachCallMedia()
{
    CallEngine &engine = _callMedia.engine();
    engine.onLocalIce = nullptr;
    engine.onRemoteMedia = nullptr;
    engine.onConnectionState = nullptr;
}

// --- quality and recovery ---

void SocialController::handleCallConnectionState(call::ConnectionState state)
{
    using S = call::ConnectionState;
    _call.setConnectionState(state);
    switch (state) {
    case S::Connected:
    case S::Completed:
        // A restored path ends the recovery deadline and sets the attempts back to zero, so a
        // later outage has all three restarts again.
        _callTimers.recovery.reset();
        _callTimers.restart.reset();
        _call.iceRestartCount = 0;
        // A warning about stalled video stays, since a connected path does not prove that pictures
        // arrive; debugIngestCallStats removes it when they do.
        if (!_call.callQualityText().isNull() && _call.stallTicks == 0)
            _call.setCallQualityText(QString());
        _markRemoteMediaConnected(QStringLiteral("通话中（实时媒体已建立）"));
        return;
    case S::Closed:
        _callTimers.recovery.reset();
        // Stopping the engine after a clean-up may close the connection too. No call is held by
        // then, so it is not ended twice.
        if (_call.held())
            spawn(hangupCall(QStringLiteral("ice_failed")));
        return;
    case S::Failed:
    case S::Disconnected: {
        _call.setCallStatusText(QStringLiteral("通话网络波动，正在尝试恢复…"));
        _call.setCallQualityText(QStringLiteral("网络不稳定，正在重新连接…"));
        // A failed path is restarted at once, while a disconnected one gets 3 s to come back by
        // itself.
        _armIceRestart(state == S::Failed);
        const quint64 generation = _call.generation();
        // Each further Failed or Disconnected event replaces this timer, so the 10 s count from
        // the latest one. It runs on both sides, though only the caller restarts ICE.
        _callTimers.recovery = _clock->singleShot(kRecoveryMs, [this, generation] {
            _callTimers.recovery.reset();
            if (!_disposed && _call.held() && _call.generation() == generation && !_call.connectedPath())
                spawn(hangupCall(QStringLiteral("ice_failed")));
        });
        _emit();
        return;
    }
    case S::New:
    case S::Checking:
        _emit();
        return;
    }
}

void SocialController::_armIceRestart(bool immediate)
{
    // Only the caller makes restart offers, so the two sides cannot send competing ones at the
    // same time.
    if (!_call.held() || !_call.isCaller() || _call.iceRestartCount >= kMaxIceRestarts)
        return;
    _callTimers.restart = _clock->singleShot(immediate ? 0 : kRestartStepMs, [this] { spawn(_restartIceNow()); });
}

QCoro::Task<void> SocialController::_restartIceNow()
{
    const Busy busy(this);
    _callTimers.restart.reset();
    const QString callId = _call.callId();
    if (_disposed || callId.isEmpty() || !_call.isCaller() || _call.connectedPath()
        || _call.iceRestartCount >= kMaxIceRestarts)
        co_return;
    const quint64 generation = _call.generation();
    // Counted before the engine is asked, so an attempt that yields no offer uses up one of the
    // three as well.
    ++_call.iceRestartCount;
    std::optional<QString> offer;
    try {
        offer = co_await _callMedia.engine().restartIce();
    } catch (...) {
        offer.reset();
    }
    // Without a new offer no further attempt is scheduled from here; another state event or the
    // recovery deadline decides what follows.
    if (!offer || offer->isEmpty() || generation != _call.generation())
        co_return;
    const QJsonObject body{{"type", "offer"}, {"sdp", *offer}};
    co_await _postSignal(callId, body);
    if (generation != _call.generation() || _call.connectedPath() || _disposed)
        co_return;
    _callTimers.restart = _clock->singleShot(2 * kRestartStepMs, [this] { spawn(_restartIceNow()); });
}

void SocialController::_markRemoteMediaConnected(const QString &text)
{
    _call.setRemoteMediaConnected(true);
    _armCallStats();
    // Remote media and the connection state both lead here, and reconnections do so again. Only
    // the first arrival starts the call clock, so the duration does not fall back to zero.
    if (!_call.mediaConnectedAt()) {
        _call.setMediaConnectedAt(_clock->monotonicMicros());
        _call.setCallSeconds(0);
        _callTimers.clock = _clock->periodic(kClockTickMs, [this] {
            const std::optional<qint64> since = _call.mediaConnectedAt();
            if (_disposed || !_call.held() || !since)
                return;
            // Computed from the monotonic time since the connection and not by counting ticks, so
            // late ticks add no error: 65,400,000 microseconds show as 65 seconds.
            _call.setCallSeconds(int((_clock->monotonicMicros() - *since) / 1'000'000));
            _emit();
        });
    }
    _call.setCallStatusText(text);
    _emit();
}

void SocialController::_armCallStats()
{
    // The timer from the first connection goes on through reconnections; _resetCallQuality stops
    // it when the call is cleaned up.
    if (_callTimers.stats)
        return;
    _callTimers.stats = _clock->periodic(kStatsTickMs, [this] { spawn(_pollCallStats()); });
}

QCoro::Task<void> SocialController::_pollCallStats()
{
    const Busy busy(this);
    // A reading slower than the tick makes the following ticks return instead of piling up
    // requests. Voice calls are not read, because only the video counters are judged.
    if (_disposed || _call.statsPolling || !_call.held() || !_call.videoCall())
        co_return;
    const quint64 generation = _call.generation();
    _call.statsPolling = true;
    try {
        const MediaStats stats = co_await _callMedia.engine().getMediaStats();
        if (generation == _call.generation())
            debugIngestCallStats(stats.toMap());
    } catch (...) {
        // The next tick reads again.
    }
    // A reading that ends after its call leaves the flag alone, as it may belong to the newer
    // call's reading.
    if (generation == _call.generation())
        _call.statsPolling = false;
}

void SocialController::debugIngestCallStats(const QVariantMap &stats)
{
    if (!_call.held() || !_call.videoCall())
        return;
    const qint64 frames = stats.value(QStringLiteral("framesDecoded")).toLongLong();
    const qint64 bytes = stats.value(QStringLiteral("videoBytesReceived")).toLongLong();
    // Growth of either counter is enough: frames staying at 120 while the bytes rise still count
    // as progress. The new values are stored even when lower, so after a counter restarts the
    // comparison goes on from its new base.
    const bool progressed = frames > _call.framesDecoded || bytes > _call.videoBytesReceived;
    _call.framesDecoded = frames;
    _call.videoBytesReceived = bytes;
    // Received bytes alone do not count as a picture; at least one frame must have been decoded.
    const bool firstVideo = progressed && frames >= 1 && !_call.remoteVideoFlowing();
    if (firstVideo)
        _call.setRemoteVideoFlowing(true);

    if (progressed) {
        _call.stallTicks = 0;
        // While the path is down the reconnecting notice stays, even if a few frames still come
        // through.
        if (!_call.callQualityText().isNull() && _call.connectedPath()) {
            _call.setCallQualityText(QString());
            _emit();
            return;
        }
    } else if (_call.remoteVideoFlowing() && !_call.remoteCameraOff()) {
        // Readings count as stalled only once video has been seen and while the peer's camera is
        // on. The first three are silent and the fourth sets the warning, unless another quality
        // text is already showing.
        ++_call.stallTicks;
        if (_call.stallTicks > kStallTicks && _call.callQualityText().isNull()) {
            _call.setCallQualityText(QStringLiteral("对方网络不稳定，画面可能卡顿"));
            _emit();
            return;
        }
    }
    // Readings that change nothing visible announce nothing, which spares the screens a flush
    // every second.
    if (firstVideo)
        _emit();
}

void SocialController::_resetCallQuality()
{
    _callTimers.stats.reset();
    _callTimers.restart.reset();
    _call.resetQuality();
}

// --- controls ---

QCoro::Task<void> SocialController::toggleCallMute()
{
    const Busy busy(this);
    if (!_call.held())
        co_return;
    const bool muted = !_call.micMuted();
    _call.setMicMuted(muted);
    co_await _callMedia.engine().setMicEnabled(!muted);
    _call.setCallStatusText(muted ? QStringLiteral("麦克风已静音") : QStringLiteral("麦克风已开启"));
    _emit();
}

QCoro::Task<void> SocialController::toggleCallCamera()
{
    const Busy busy(this);
    if (!_call.held())
        co_return;
    const bool off = !_call.cameraOff();
    _call.setCameraOff(off);
    co_await _callMedia.engine().setCameraEnabled(!off);
    _call.setCallStatusText(off ? QStringLiteral("摄像头已关闭") : QStringLiteral("摄像头已开启"));
    _emit();
    // The peer looks for this exact compact text, so its spelling and lack of spaces must match
    // the test in _pullSignalsBody.
    const QString control = off ? QStringLiteral("{\"tavro_cam\":\"off\"}") : QStringLiteral("{\"tavro_cam\":\"on\"}");
    co_await _sendCallControl(control);
}

QCoro::Task<void> SocialController::_sendCallControl(QString text)
{
    const QString callId = _call.callId();
    if (callId.isEmpty())
        co_return;
    // Sent as an "ice" signal because that is the branch in which the peer looks for controls.
    const QJsonObject body{{"type", "ice"}, {"candidate", text}};
    co_await _postSignal(callId, body);
}

QCoro::Task<void> SocialController::switchCallToAudio()
{
    const Busy busy(this);
    const QString callId = _call.callId();
    if (callId.isEmpty())
        co_return;
    _call.setCallField(QStringLiteral("media"), QStringLiteral("audio"));
    _call.setCameraOff(true);
    co_await _callMedia.engine().switchToAudioOnly();
    const QJsonObject body{{"type", "mode"}, {"payload", "audio"}};
    co_await _postSignal(callId, body);
    _call.setCallStatusText(kSwitchedToVoice);
    _emit();
}

QCoro::Task<void> SocialController::switchCallCamera()
{
    const Busy busy(this);
    if (!_call.videoCall())
        co_return;
    const bool switched = co_await _callMedia.engine().switchCamera();
    _call.setCallStatusText(switched ? QStringLiteral("已切换摄像头") : QStringLiteral("当前设备不支持切换前后摄像头"));
    _emit();
}

QCoro::Task<void> SocialController::toggleCallSpeaker()
{
    const Busy busy(this);
    if (!_call.held())
        co_return;
    // The output device is the system's choice; the button only says so.
    _call.setCallStatusText(QStringLiteral("当前浏览器不支持切换听筒/扬声器，请使用系统音频输出控制"));
    _emit();
}

void SocialController::minimizeCall()
{
    if (!_call.held())
        return;
    _call.setCallMinimized(true);
    _emit();
}

void SocialController::restoreCallFullscreen()
{
    if (!_call.held())
        return;
    _call.setCallMinimized(false);
    _emit();
}

void SocialController::toggleSwapCallVideo()
{
    if (!_call.videoCall())
        return;
    _callMedia.toggleSwap();
    // The swap is kept in the call media, which is not one of the observable parts, so the call
    // state has to announce the change for it.
    _call.announceStage();
    _emit();
}

void SocialController::updateCallPipOffset(QPointF offset, QSizeF area)
{
    // Clamped to the given area before it is stored, so the small picture's kept position is
    // already limited when a screen reads it.
    _callMedia.setPipOffset(clampPipOffset(offset, area));
    _call.announceStage();
    _emit();
}

void SocialController::syncCallStageLayout()
{
    if (!_call.videoCall() || _call.hasIncomingRing() || _call.callMinimized())
        return;
    // The order matters: remoteVideoFlowing stays true after the peer turns the camera off, so
    // that case must be tested first. No note at all means that the picture itself is shown.
    std::optional<QString> note;
    if (_call.remoteCameraOff())
        note = QStringLiteral("对方已关闭摄像头");
    else if (_call.remoteVideoFlowing())
        note = std::nullopt;
    else if (_call.remoteMediaConnected())
        note = QStringLiteral("正在等待对方画面…");
    else
        note = _call.callStatusText().isNull() ? QStringLiteral("正在连接视频…") : _call.callStatusText();
    _callMedia.setStageStatus(_call.peerInitial(), note,
                              _call.remoteVideoFlowing() && !_call.remoteCameraOff());
}

} // namespace tavro
