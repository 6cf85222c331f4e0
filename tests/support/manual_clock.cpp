/*
 * Timers are entries in a shared state that holds monotonic time, the wall offset and the pending
 * callbacks. Scheduling adds an entry and hands back a handle that knows only its id; advancing
 * repeatedly picks the earliest due entry, moves time to it and runs it. Posted events are
 * delivered between timers, so work resumed by one callback can add or cancel timers before the
 * next is chosen.
 */
#include "manual_clock.h"

#include <QCoreApplication>

namespace tavro::test {

namespace {

class ManualTimer final : public Timer {
public:
    ManualTimer(std::weak_ptr<ManualClock::State> state, quint64 id)
        : _state(std::move(state))
        , _id(id)
    {
    }
    // Dropping the handle cancels the timer, so a caller must keep it for as long as the callback
    // should fire.
    ~ManualTimer() override { cancel(); }
    void cancel() override
    {
        if (auto s = _state.lock())
            s->timers.erase(_id);
    }
    bool isActive() const override
    {
        auto s = _state.lock();
        return s && s->timers.count(_id) > 0;
    }

private:
    std::weak_ptr<ManualClock::State> _state;
    quint64 _id;
};

} // namespace

ManualClock::ManualClock(qint64 startMicros)
{
    _state->wallOffset = startMicros;
}

qint64 ManualClock::nowMicros() const { return _state->wallOffset + _state->monotonic; }
qint64 ManualClock::monotonicMicros() const { return _state->monotonic; }

void ManualClock::setWallMicros(qint64 micros) { _state->wallOffset = micros - _state->monotonic; }

int ManualClock::pendingTimers() const { return int(_state->timers.size()); }

TimerPtr ManualClock::singleShot(qint64 delayMs, std::function<void()> callback)
{
    return add(delayMs, false, std::move(callback));
}

TimerPtr ManualClock::periodic(qint64 intervalMs, std::function<void()> callback)
{
    return add(intervalMs, true, std::move(callback));
}

TimerPtr ManualClock::add(qint64 ms, bool periodic, std::function<void()> callback)
{
    const qint64 micros = qMax<qint64>(0, ms) * 1000;
    const quint64 id = _state->nextId++;
    // Interval 0 marks a one-shot, so a periodic timer gets at least 1 microsecond; that also
    // moves its due time forward on each firing.
    _state->timers.emplace(id, Entry{_state->monotonic + micros, periodic ? qMax<qint64>(1, micros) : 0,
                                     std::make_shared<std::function<void()>>(std::move(callback))});
    return std::make_unique<ManualTimer>(_state, id);
}

void ManualClock::advance(qint64 ms) { advanceMicros(ms * 1000); }

void ManualClock::advanceMicros(qint64 micros)
{
    // Holds the state even if a callback destroys the clock.
    auto state = _state;
    const qint64 target = state->monotonic + micros;
    for (;;) {
        // Deliver queued work (replies, resumed coroutines) before looking at the timers.
        QCoreApplication::sendPostedEvents();
        auto next = state->timers.end();
        for (auto it = state->timers.begin(); it != state->timers.end(); ++it) {
            if (next == state->timers.end() || it->second.dueMicros < next->second.dueMicros)
                next = it;
        }
        if (next == state->timers.end() || next->second.dueMicros > target)
            break;
        state->monotonic = next->second.dueMicros;
        auto callback = next->second.callback;
        // Rescheduled or erased before the call, since the callback may cancel this very timer.
        // With a 10 ms period, advance(25) from 0 fires at 10 and 20 ms, leaving 30 ms due.
        if (next->second.intervalMicros > 0)
            next->second.dueMicros += next->second.intervalMicros;
        else
            state->timers.erase(next);
        (*callback)();
    }
    state->monotonic = target;
    QCoreApplication::sendPostedEvents();
}

} // namespace tavro::test
