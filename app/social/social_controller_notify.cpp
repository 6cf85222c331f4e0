#include "social_controller.h"

#include "auth/auth_controller.h"
#include "core/errors.h"

namespace tavro {

namespace {
const QString kNotYetSupported = QStringLiteral("尚未支持");
}

QCoro::Task<void> SocialController::_notifyNewMessage(std::optional<QString>, std::optional<QString>)
{
    throw StateError(kNotYetSupported);
    co_return;
}

QCoro::Task<void> SocialController::_drainPendingMessageTap()
{
    throw StateError(kNotYetSupported);
    co_return;
}

void SocialController::_onAuthForNotifyTap()
{
    if (!_disposed && _auth->signedIn() && _pendingTap && !_drainingTap)
        spawn(_drainPendingMessageTap());
}

} // namespace tavro
