#pragma once

#include "media/voice_io.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tavro::test {

// Virtual time for the capture loop, with no real waiting. Free-running, every wait passes at
// once. Gated, the worker advances only through the time that step() grants, so a test can
// act (stop early, release the controller) at an exact point of a recording.
class StepCaptureTiming final : public CaptureTiming {
public:
    explicit StepCaptureTiming(bool gated = false) : _gated(gated) {}

    qint64 monotonicMicros() override
    {
        const std::lock_guard lock(_mutex);
        return _now;
    }

    void wait(qint64 ms, CaptureStop &stop) override
    {
        std::unique_lock lock(_mutex);
        if (stop.requested())
            return;
        if (!_gated) {
            _now += ms * 1000;
            return;
        }
        if (_budgetMs == 0) {
            _blocked = true;
            _changed.notify_all();
            // A stop request has its own signal: look at it now and then.
            while (!_changed.wait_for(lock, std::chrono::milliseconds(1),
                                      [&] { return _budgetMs > 0 || !_gated || stop.requested(); })) {
            }
            _blocked = false;
            if (!_gated || stop.requested())
                return; // the loop looks at its stop request again
        }
        const qint64 step = std::min(ms, _budgetMs);
        _budgetMs -= step;
        _now += step * 1000;
    }

    // Waits until the worker stands in a wait with no time left.
    void waitUntilBlocked()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _blocked && _budgetMs == 0; });
    }

    // Lets `ms` of virtual time pass on the worker and waits until it has used them.
    void step(qint64 ms)
    {
        {
            const std::lock_guard lock(_mutex);
            _budgetMs += ms;
            _blocked = false;
        }
        _changed.notify_all();
        waitUntilBlocked();
    }

    // Ungates the worker: the wait it stands in returns, later waits pass at once.
    void release()
    {
        {
            const std::lock_guard lock(_mutex);
            _gated = false;
        }
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    qint64 _now = 0;
    qint64 _budgetMs = 0;
    bool _gated;
    bool _blocked = false;
};

} // namespace tavro::test
