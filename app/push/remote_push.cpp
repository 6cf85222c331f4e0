/*
 * Both operations finish at once, so callers need no platform check.
 */
#include "remote_push.h"

namespace tavro {

QCoro::Task<void> NoRemotePush::unsubscribe()
{
    co_return;
}

QCoro::Task<void> NoRemotePush::unregister(PushApi)
{
    co_return;
}

} // namespace tavro
