#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace tavro {

// Runs `work` on the global thread pool and resumes the caller on its own thread with the
// result, or with the very failure `work` threw (QtConcurrent alone would wrap it).
template <typename F>
auto offThread(F work) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    auto job = [work = std::move(work)]() mutable {
        Outcome o;
        try {
            o.value.emplace(work());
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    };
    // The job and its future are locals: g++ 12 destroys a temporary of an awaited
    // expression twice, and the job owns what the work captured.
    QFuture<Outcome> future = QtConcurrent::run(std::move(job));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return R(std::move(*outcome.value));
}

} // namespace tavro
