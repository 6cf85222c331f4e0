#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace tavro::test {

// Points the per-user folders (staging, data-protection key, acceptance status) of this process
// into `home`, so that signed-in clients of a test never touch the user's own.
inline void usePrivateHome(const QString &home)
{
    qputenv("LOCALAPPDATA", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("TAVRO_STATUS_FILE", (home + "/acceptance-status.txt").toUtf8());
}

// The failure as an `E`, or none when there is no failure or it is of another type.
template <typename E>
std::optional<E> exceptionAs(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
        // another type: none
    }
    return std::nullopt;
}

// The outcome of a task: its value or its failure. Start it with `observe`; the task runs on
// while the test drives clocks and fakes, and the outcome fills in when it ends.
template <typename T>
struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<void> observeInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value.emplace();
        } else {
            out->value = co_await std::move(task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
std::shared_ptr<Outcome<T>> observe(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    observeInto(std::move(task), out);
    return out;
}

} // namespace tavro::test
