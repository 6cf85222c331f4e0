/*
 * Turns a callback-style method call to the host program into an awaitable one. The reply handler
 * and an optional timer both settle one shared completion; the coroutine then returns the value or
 * throws an error that tells the failure kinds apart.
 */
#include "host_channel_io.h"

#include "core/completion.h"

#include <fenra/method_channel.h>

namespace tavro {

QCoro::Task<fenra::EncodableValue> callHost(fenra::BinaryMessenger *messenger, QString channel,
                                            QString method, fenra::EncodableValue arguments,
                                            Clock *clock, qint64 limitMs)
{
    if (!messenger)
        throw HostCallError(HostCallError::Reason::NoHost, QStringLiteral("没有宿主程序。"));

    // Shared because the handler and the timer hold it beyond this scope.
    auto answer = Completion<fenra::MethodReply>::create();
    fenra::MethodChannel(messenger, channel)
        .invokeMethod(method, arguments,
                      [answer](const fenra::MethodReply &reply) { answer->resolve(reply); });
    // Declared outside the block so that the timer lives across the wait. Without a clock, or with
    // a limit of 0 or less, the wait has no deadline.
    TimerPtr deadline;
    if (clock && limitMs > 0) {
        deadline = clock->singleShot(limitMs, [answer, limitMs] {
            answer->reject(std::make_exception_ptr(TimeoutError(limitMs)));
        });
    }
    const fenra::MethodReply reply = co_await answer->wait();

    switch (reply.kind()) {
    case fenra::MethodReply::Kind::Success:
        co_return reply.value();
    case fenra::MethodReply::Kind::NotImplemented:
        throw HostCallError(HostCallError::Reason::NotImplemented,
                            QStringLiteral("宿主程序不支持 %1 的 %2。").arg(channel, method));
    case fenra::MethodReply::Kind::Error:
        break;
    }
    throw HostCallError(HostCallError::Reason::ErrorReply,
                        QStringLiteral("宿主程序拒绝了 %1 的 %2：%3 %4")
                            .arg(channel, method, reply.errorCode(), reply.errorMessage())
                            .trimmed());
}

} // namespace tavro
