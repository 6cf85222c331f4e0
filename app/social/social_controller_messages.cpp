#include "social_controller.h"

#include "core/errors.h"

namespace tavro {

namespace {
const QString kNotYetSupported = QStringLiteral("尚未支持");
}

QCoro::Task<void> SocialController::openConversation(QString, QString)
{
    throw StateError(kNotYetSupported);
    co_return;
}

QCoro::Task<void> SocialController::loadGroup()
{
    throw StateError(kNotYetSupported);
    co_return;
}

QCoro::Task<void> SocialController::loadMessages(std::optional<qint64>)
{
    throw StateError(kNotYetSupported);
    co_return;
}

QCoro::Task<void> SocialController::_sendPending(ChatMessage)
{
    throw StateError(kNotYetSupported);
    co_return;
}

void SocialController::_replaceLocal(const ChatMessage &)
{
}

} // namespace tavro
