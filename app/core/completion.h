#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

// A result that is settled once and can be awaited by any number of coroutines, before or
// after it settles. The building block of sleeps, time limits and single-flight operations.
// Always held through a shared_ptr: every waiter keeps the state alive while it is suspended.
// Settling resumes the waiters in the order they started waiting, on the settling call stack.
template <typename T>
class Completion : public std::enable_shared_from_this<Completion<T>> {
public:
    static std::shared_ptr<Completion> create() { return std::shared_ptr<Completion>(new Completion); }

    bool isSettled() const { return _settled; }

    // Both return false, and change nothing, once the completion has settled.
    template <typename... V>
    bool resolve(V &&...value)
    {
        if (_settled)
            return false;
        if constexpr (!std::is_void_v<T>)
            _value.emplace(std::forward<V>(value)...);
        settle();
        return true;
    }
    bool reject(std::exception_ptr error)
    {
        if (_settled)
            return false;
        _error = std::move(error);
        settle();
        return true;
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Completion> state)
            : _state(std::move(state))
        {
        }
        bool await_ready() const noexcept { return _state->_settled; }
        void await_suspend(std::coroutine_handle<> handle) { _state->_waiters.push_back(handle); }
        T await_resume() const
        {
            if (_state->_error)
                std::rethrow_exception(_state->_error);
            if constexpr (std::is_copy_constructible_v<T>)
                return *_state->_value;
            else if constexpr (!std::is_void_v<T>)
                return std::move(*_state->_value); // move-only results have one waiter
        }

    private:
        std::shared_ptr<Completion> _state;
    };

    Awaiter wait() { return Awaiter(this->shared_from_this()); }

private:
    Completion() = default;

    void settle()
    {
        _settled = true;
        auto self = this->shared_from_this();
        auto waiters = std::exchange(_waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    struct Empty {};
    using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;

    bool _settled = false;
    std::optional<Stored> _value;
    std::exception_ptr _error;
    std::vector<std::coroutine_handle<>> _waiters;
};

} // namespace tavro
