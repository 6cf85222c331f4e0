#pragma once

#include "abort.h"
#include "clock.h"
#include "completion.h"
#include "errors.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tavro {

using FailureSink = std::function<void(std::exception_ptr)>;

namespace detail {
void reportSpawnFailure(std::exception_ptr error);

template <typename T>
QCoro::Task<void> guardSpawned(QCoro::Task<T> task, FailureSink onFailure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        if (onFailure)
            onFailure(std::current_exception());
        else
            reportSpawnFailure(std::current_exception());
    }
}

template <typename T>
QCoro::Task<void> settleFrom(std::shared_ptr<Completion<T>> completion, QCoro::Task<T> task,
                             std::function<void()> beforeSettle = {})
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if (beforeSettle)
                beforeSettle();
            completion->resolve();
        } else {
            T value = co_await std::move(task);
            if (beforeSettle)
                beforeSettle();
            completion->resolve(std::move(value));
        }
    } catch (...) {
        if (beforeSettle)
            beforeSettle();
        completion->reject(std::current_exception());
    }
}
} // namespace detail

// Fire and forget: the task runs to its end on its own. A failure goes to `onFailure`, or
// is recorded as a warning with its text form when none is given; it never escapes.
template <typename T>
void spawn(QCoro::Task<T> task, FailureSink onFailure = {})
{
    // QCoro tasks start eagerly and keep running when their Task object is dropped.
    detail::guardSpawned(std::move(task), std::move(onFailure));
}

// Awaits `task` for at most `limitMs` on `clock`. When the limit passes first, the caller
// gets a TimeoutError and `abort` (when given) is aborted right after, so that the task ends
// what it holds (a network request, a socket); whatever the task still delivers is dropped.
// Without `abort` the task keeps running to its own end.
template <typename T>
QCoro::Task<T> withTimeout(Clock *clock, qint64 limitMs, QCoro::Task<T> task, AbortPtr abort)
{
    auto completion = Completion<T>::create();
    detail::settleFrom(completion, std::move(task));
    TimerPtr deadline;
    if (!completion->isSettled()) {
        deadline = clock->singleShot(limitMs, [completion, limitMs, abort] {
            // Rejecting resumes the caller, which may end this timer: hold on to what we need.
            const auto settle = completion;
            const auto end = abort;
            settle->reject(std::make_exception_ptr(TimeoutError(limitMs)));
            if (end)
                end->abort();
        });
    }
    co_return co_await completion->wait();
}

template <typename T>
QCoro::Task<T> withTimeout(Clock *clock, qint64 limitMs, QCoro::Task<T> task)
{
    AbortPtr none;
    co_return co_await withTimeout(clock, limitMs, std::move(task), none);
}

// Single flight: while an operation runs, every further caller awaits that same operation
// instead of starting another. The slot is free again before the waiters resume, so a
// waiter may start the next run at once.
template <typename T>
class SharedTask {
public:
    bool isRunning() const { return *_slot != nullptr; }

    // Starts `factory()` unless a run is under way, and awaits the run's result.
    template <typename Factory>
    QCoro::Task<T> run(Factory factory)
    {
        auto running = *_slot;
        if (!running)
            running = start(factory());
        co_return co_await running->wait();
    }

    // Always starts `factory()`; later callers of run() join this run, while callers of an
    // earlier run keep waiting for that one.
    template <typename Factory>
    QCoro::Task<T> runNew(Factory factory)
    {
        auto running = start(factory());
        co_return co_await running->wait();
    }

    // Lets the running operation finish unobserved: the next caller starts a new one.
    void forget() { _slot->reset(); }

private:
    std::shared_ptr<Completion<T>> start(QCoro::Task<T> task)
    {
        auto running = Completion<T>::create();
        *_slot = running;
        std::weak_ptr<std::shared_ptr<Completion<T>>> slot = _slot;
        detail::settleFrom(running, std::move(task), [slot, running] {
            if (auto s = slot.lock(); s && *s == running)
                s->reset();
        });
        return running;
    }

    std::shared_ptr<std::shared_ptr<Completion<T>>> _slot =
        std::make_shared<std::shared_ptr<Completion<T>>>();
};

} // namespace tavro
