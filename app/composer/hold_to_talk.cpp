/*
 * A hold begins in pointerDown, which records the start, starts the ticker and then asks the
 * recorder to run. Release, lost pointer, background and a recording run that stops early all meet
 * in finishHold, which clears the state, tells the recorder to send or cancel, and reports the
 * end. dispose is the one other way out and emits no signal.
 */
#include "hold_to_talk.h"

#include "core/async.h"
#include "social/voice_road.h"

#include <cmath>

namespace tavro {

namespace {

// Waits for the recording run of one hold; when it ends while that hold is still held and
// nothing records, the hold ends as cancelled.
QCoro::Task<void> watchRecording(QPointer<HoldToTalk> hold, QCoro::Task<void> run,
                                 std::function<void()> ended)
{
    try {
        co_await std::move(run);
    } catch (...) {
        // The recorder reports its own failures; the hold only needs to know the run is over.
    }
    // `ended` captures the gesture as a raw pointer, so it may run only while the gesture still
    // exists.
    if (hold)
        ended();
}

} // namespace

HoldToTalk::HoldToTalk(QObject *parent)
    : QObject(parent)
{
}

HoldToTalk::~HoldToTalk()
{
    dispose();
}

void HoldToTalk::setTarget(VoiceHoldRecorder *target, QObject *guard)
{
    _target = target;
    _targetGuard = guard;
    // A guard that was destroyed reads as null, just like one never given; this flag lets target()
    // tell the two apart.
    _guarded = guard != nullptr;
}

VoiceHoldRecorder *HoldToTalk::target() const
{
    if (_guarded && !_targetGuard)
        return nullptr;
    return _target;
}

HoldToTalk::Look HoldToTalk::look() const
{
    // Tested first because an armed hold is still a holding one.
    if (_cancelArmed)
        return Look::Armed;
    return _holding ? Look::Held : Look::Resting;
}

QString HoldToTalk::buttonText() const
{
    switch (look()) {
    case Look::Armed:
        return QStringLiteral("松开取消");
    case Look::Held:
        return QStringLiteral("松开发送");
    case Look::Resting:
        break;
    }
    return QStringLiteral("按住说话");
}

QString HoldToTalk::statusText() const
{
    if (!_holding)
        return {};
    if (_cancelArmed)
        return QStringLiteral("松开手指，取消发送");
    return QStringLiteral("正在录音 ") + clockText(_elapsedMs) + QStringLiteral("，上滑取消");
}

QString HoldToTalk::clockText(qint64 ms)
{
    // A negative time shows as 0:00. Fractions of a second are cut, so 59,999 ms gives 0:59, and
    // minutes run on past the hour: 3,600,000 ms gives 60:00.
    const qint64 clamped = std::max<qint64>(0, ms);
    return QStringLiteral("%1:%2").arg(clamped / 60000).arg((clamped / 1000) % 60, 2, 10, QLatin1Char('0'));
}

bool HoldToTalk::armsCancel(QPointF origin, QPointF at)
{
    // Window y grows downwards, so a slide up is positive. The limits are exclusive: from y 500 to
    // 428 is 72 and does not arm, to 427 is 73 and does.
    const qreal up = origin.y() - at.y();
    const qreal side = std::abs(at.x() - origin.x());
    return up > kCancelVertical || up < -kCancelVertical || side > kCancelSideways;
}

void HoldToTalk::pointerDown(int pointerId, QPointF windowPos)
{
    if (_holding || _disposed || !_clock)
        return;
    _ticker.reset();
    _holding = true;
    _cancelArmed = false;
    _pointer = pointerId;
    _holdOrigin = windowPos;
    _holdStart = _clock->monotonicMicros();
    _elapsedMs = 0;
    const quint64 generation = ++_generation;
    Q_EMIT changed();
    _ticker = _clock->periodic(kTickMs, [this] { tick(); });
    // Comes last because without a recorder it ends the hold before returning, and finishHold must
    // find the ticker there to stop it.
    startWatch(generation);
}

void HoldToTalk::startWatch(quint64 generation)
{
    auto ended = [this, generation] {
        // The generation keeps a run left over from an earlier press from ending the present hold.
        // A run that ends while the recorder is still recording leaves the hold alone.
        if (_holding && generation == _generation && !_disposed) {
            VoiceHoldRecorder *t = target();
            if (!t || !t->isRecording())
                finishHold(true);
        }
    };
    VoiceHoldRecorder *t = target();
    if (!t) {
        ended(); // nothing can record: the hold is over at once
        return;
    }
    spawn(watchRecording(this, t->startHold(), std::move(ended)));
}

void HoldToTalk::tick()
{
    if (!_holding || !_holdStart || !_clock)
        return;
    const qint64 elapsed = (_clock->monotonicMicros() - *_holdStart) / 1000;
    if (elapsed == _elapsedMs)
        return;
    _elapsedMs = elapsed;
    Q_EMIT changed();
}

void HoldToTalk::pointerMove(int pointerId, QPointF windowPos)
{
    if (!_holding || !_holdOrigin || _pointer != pointerId)
        return;
    // Measured from the press each time, so sliding back within the limits disarms the cancel.
    const bool armed = armsCancel(*_holdOrigin, windowPos);
    if (armed == _cancelArmed)
        return;
    _cancelArmed = armed;
    Q_EMIT changed();
}

void HoldToTalk::pointerUp(int pointerId)
{
    // With no hold the optional is empty and equals no id, so a stray release stops here.
    if (_pointer != pointerId)
        return;
    finishHold(false);
}

void HoldToTalk::pointerCancel(int pointerId)
{
    if (_pointer != pointerId)
        return;
    finishHold(true);
}

void HoldToTalk::applicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        finishHold(true);
}

void HoldToTalk::finishHold(bool cancelled)
{
    if (!_holding)
        return;
    // Read from the clock before the start is cleared; _elapsedMs may lag by a tick. With the
    // minimum at 800, a release after 799 ms is too short and one after 800 ms sends.
    const qint64 held = _holdStart && _clock ? (_clock->monotonicMicros() - *_holdStart) / 1000 : 0;
    const bool tooShort = held < _minHoldMs;
    const bool send = !cancelled && !_cancelArmed && !tooShort;
    // Only a plain release that came too early gets a reason; a deliberate or forced cancel has
    // none.
    const QString reason = !cancelled && !_cancelArmed && tooShort ? kTooShort : QString();

    _ticker.reset();
    // Cleared before any signal or recorder call, so whatever those set off finds no hold and
    // cannot end it twice.
    _holding = false;
    _cancelArmed = false;
    _pointer.reset();
    _holdStart.reset();
    _holdOrigin.reset();
    _elapsedMs = 0;
    if (!_disposed)
        Q_EMIT changed();

    if (VoiceHoldRecorder *t = target())
        send ? t->stopHold() : t->cancelHold(reason);
    // Tested again because a handler of changed() or the recorder may have disposed of the gesture
    // by now.
    if (!_disposed)
        Q_EMIT holdEnded(send, reason);
}

void HoldToTalk::dispose()
{
    if (_disposed)
        return;
    _ticker.reset();
    if (_holding) {
        // Lowered before the recorder is called, so a finishHold set off by the cancel returns at
        // once.
        _holding = false;
        if (VoiceHoldRecorder *t = target())
            t->cancelHold();
    }
    _disposed = true;
    _pointer.reset();
    _holdStart.reset();
    _holdOrigin.reset();
    _cancelArmed = false;
    _elapsedMs = 0;
}

} // namespace tavro
