/*
 * Builds the clock on QTimer for callbacks and on the standard library clocks for readings. Both
 * timer factories make the same QtTimer, while sleep() needs only singleShot() and a Completion,
 * so a clock with its own singleShot() also drives sleep(). Callbacks arrive through the Qt event
 * loop, so the thread that makes a timer must run one.
 */
#include "clock.h"

#include "completion.h"
#include "instant.h"

#include <QTimer>

#include <chrono>

namespace tavro {

Instant Clock::now() const
{
    return Instant::fromMicros(nowMicros());
}

QCoro::Task<void> Clock::sleep(qint64 delayMs)
{
    auto done = Completion<void>::create();
    // The handle has to stay in a named local: dropping it cancels the timer, and the sleeper
    // would then never resume.
    TimerPtr timer = singleShot(delayMs, [done] { done->resolve(); });
    co_await done->wait();
}

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(qint64 intervalMs, bool periodic, std::function<void()> callback)
    {
        _timer.setSingleShot(!periodic);
        _timer.setTimerType(Qt::PreciseTimer);
        // A negative delay counts as 0, which fires on the next pass of the event loop.
        _timer.setInterval(std::chrono::milliseconds(qMax<qint64>(0, intervalMs)));
        // The callback may destroy this timer; a local reference keeps it alive while it runs.
        auto shared = std::make_shared<std::function<void()>>(std::move(callback));
        QObject::connect(&_timer, &QTimer::timeout, [shared] {
            auto keep = shared;
            (*keep)();
        });
        _timer.start();
    }
    void cancel() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

qint64 SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::monotonicMicros() const
{
    using namespace std::chrono;
    // The starting point of this count is unspecified, so only differences between two readings
    // mean anything.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

TimerPtr SystemClock::singleShot(qint64 delayMs, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(delayMs, false, std::move(callback));
}

TimerPtr SystemClock::periodic(qint64 intervalMs, std::function<void()> callback)
{
    return std::make_unique<QtTimer>(intervalMs, true, std::move(callback));
}

} // namespace tavro
