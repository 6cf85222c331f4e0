#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace tavro {

class Instant;

// A scheduled callback. Destroying the handle cancels it, so a timer never outlives its owner.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
using TimerPtr = std::unique_ptr<Timer>;

// Every "now", timer and sleep of the application goes through a Clock: SystemClock in the
// product, a manual clock in tests, so that timing logic runs without real waiting.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall time in microseconds since the Unix epoch.
    virtual qint64 nowMicros() const = 0;
    // A steadily increasing time in microseconds, for measuring intervals.
    virtual qint64 monotonicMicros() const = 0;

    // Runs `callback` once after `delayMs`.
    virtual TimerPtr singleShot(qint64 delayMs, std::function<void()> callback) = 0;
    // Runs `callback` every `intervalMs`, first after one interval.
    virtual TimerPtr periodic(qint64 intervalMs, std::function<void()> callback) = 0;

    Instant now() const;
    // Resumes the awaiting coroutine after `delayMs`.
    QCoro::Task<void> sleep(qint64 delayMs);
};

// The real clock: wall time from the system, timers from the Qt event loop.
class SystemClock final : public Clock {
public:
    qint64 nowMicros() const override;
    qint64 monotonicMicros() const override;
    TimerPtr singleShot(qint64 delayMs, std::function<void()> callback) override;
    TimerPtr periodic(qint64 intervalMs, std::function<void()> callback) override;
};

} // namespace tavro
