#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tavro {

// Lets whoever started an operation end it before it finishes. The operation says how it is
// ended (a transport aborts its network request); abort() does that once. Both sides hold the
// handle through a shared_ptr, so either may go first.
class AbortHandle {
public:
    static std::shared_ptr<AbortHandle> create() { return std::shared_ptr<AbortHandle>(new AbortHandle); }

    bool isAborted() const { return _aborted; }

    // Installs what ends the operation, replacing an earlier one; runs it at once when the
    // handle was already aborted.
    void onAbort(std::function<void()> end)
    {
        _end = std::move(end);
        if (_aborted && _end)
            std::exchange(_end, {})();
    }

    // Ends the operation (once); later calls do nothing.
    void abort()
    {
        if (_aborted)
            return;
        _aborted = true;
        if (auto end = std::exchange(_end, {}))
            end();
    }

private:
    AbortHandle() = default;

    bool _aborted = false;
    std::function<void()> _end;
};

using AbortPtr = std::shared_ptr<AbortHandle>;

} // namespace tavro
