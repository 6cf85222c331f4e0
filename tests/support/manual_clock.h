#pragma once

#include "core/clock.h"

#include <map>
#include <memory>

namespace tavro::test {

// A clock that only moves when told. advance(ms) fires every timer that falls due on the
// way, in order of due time (then of creation), with now() set to each timer's due time, and
// lets the coroutines they resume run before it returns.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMicros = 1'700'000'000'000'000);

    qint64 nowMicros() const override;
    qint64 monotonicMicros() const override;
    TimerPtr singleShot(qint64 delayMs, std::function<void()> callback) override;
    TimerPtr periodic(qint64 intervalMs, std::function<void()> callback) override;

    void advance(qint64 ms);
    void advanceMicros(qint64 micros);
    // Moves wall time only (a system clock change); timers are not affected.
    void setWallMicros(qint64 micros);
    // Timers waiting to fire.
    int pendingTimers() const;

    struct Entry {
        qint64 dueMicros;
        qint64 intervalMicros; // 0 for one-shot
        std::shared_ptr<std::function<void()>> callback;
    };
    struct State {
        qint64 monotonic = 0;
        qint64 wallOffset = 0;
        quint64 nextId = 1;
        std::map<quint64, Entry> timers;
    };

private:
    TimerPtr add(qint64 ms, bool periodic, std::function<void()> callback);
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace tavro::test
