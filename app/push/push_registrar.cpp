/*
 * Keeps the push status for the settings page: enabling records that push is unsupported, while
 * disabling cleans up through the backend and then returns to idle.
 */
#include "push_registrar.h"

namespace tavro {

PushRegistrar::PushRegistrar(std::shared_ptr<RemotePush> remote, PushApi api)
    : _remote(std::move(remote)), _api(std::move(api))
{
}

QString PushRegistrar::message() const
{
    return _status == kUnsupported ? QStringLiteral("当前环境不支持远程推送。") : QString();
}

QCoro::Task<QString> PushRegistrar::enable()
{
    _status = kUnsupported;
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return QString(_status);
}

QCoro::Task<QString> PushRegistrar::syncSilently()
{
    return enable();
}

QCoro::Task<void> PushRegistrar::disable()
{
    _subscription.reset();
    // These locals live in the coroutine frame, so the clean-up can finish after the registrar is
    // destroyed; members are touched again only once `alive` is checked.
    std::weak_ptr<int> alive = _alive;
    std::shared_ptr<RemotePush> remote = _remote;
    PushApi api = _api;
    co_await remote->unsubscribe();
    co_await remote->unregister(api);
    if (alive.expired())
        co_return;
    _status = kIdle;
}

} // namespace tavro
