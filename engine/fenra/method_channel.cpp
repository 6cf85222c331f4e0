/*
 * Puts method calls on top of raw messages. A call is encoded, sent on the channel's name, and its
 * reply bytes are decoded before the caller's handler sees them; on the other side the installed
 * wrapper decodes the call and passes it on with a result object that encodes the answer. The
 * wrappers hold only the user's handler and nothing of the channel object.
 */
#include "method_channel.h"

namespace fenra {

void MethodResult::success(const EncodableValue &value) const
{
    reply(MethodReply::success(value));
}

void MethodResult::error(const QString &code, const QString &message,
                         const EncodableValue &details) const
{
    reply(MethodReply::error(code, message, details));
}

void MethodResult::notImplemented() const
{
    reply(MethodReply::notImplemented());
}

void MethodResult::reply(const MethodReply &reply) const
{
    // "Not implemented" encodes to no bytes, the same as the empty reply of an unanswered
    // responder, so the sender cannot tell the two apart.
    _responder.respond(StandardMethodCodec::encodeReply(reply));
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : _messenger(messenger), _name(std::move(name))
{
}

void MethodChannel::invokeMethod(const QString &method, const EncodableValue &arguments,
                                 MethodReplyHandler onReply) const
{
    const QByteArray message = StandardMethodCodec::encodeMethodCall(MethodCall(method, arguments));
    // Without a handler nobody would read the answer, so the message goes out with no reply
    // function and the other side's answer is discarded.
    if (!onReply) {
        _messenger->send(_name, message);
        return;
    }
    // Does not capture `this`, so the channel object may be gone by the time the reply arrives.
    _messenger->sendWithReply(
        _name, message, [onReply = std::move(onReply)](const QByteArray &bytes) {
            std::optional<MethodReply> reply = StandardMethodCodec::decodeReply(bytes);
            onReply(reply ? *reply
                          : MethodReply::error(QStringLiteral("malformed_reply"),
                                               QStringLiteral("The reply could not be decoded.")));
        });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        _messenger->setMessageHandler(_name, {});
        return;
    }
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler)](const QByteArray &message,
                                              const MessageResponder &responder) {
            MethodResult result(responder);
            std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
            // Answered here, so the handler only ever sees calls that decoded in full.
            if (!call) {
                result.error(QStringLiteral("malformed_call"),
                             QStringLiteral("The message is not a method call."));
                return;
            }
            handler(*call, result);
        });
}

} // namespace fenra
