/*
 * Frames method calls and replies as runs of standard values. Encoders append the parts to one
 * buffer with no count or separator; decoders read them back in the same order with a single
 * reader and then require the input to be used up. The order of the parts is therefore the format,
 * and both directions must change together.
 */
#include "method_codec.h"

#include "message_codec.h"

namespace fenra {

namespace {
// The leading byte of a reply is its own numbering, apart from the value tags: 00 00 is a success
// whose value is null.
constexpr quint8 ReplySuccess = 0;
constexpr quint8 ReplyError = 1;
} // namespace

MethodReply MethodReply::success(EncodableValue value)
{
    MethodReply reply(Kind::Success);
    reply._value = std::move(value);
    return reply;
}

MethodReply MethodReply::error(QString code, QString message, EncodableValue details)
{
    MethodReply reply(Kind::Error);
    reply._errorCode = std::move(code);
    reply._errorMessage = std::move(message);
    // Details share the field of the success value, so kind() decides how value() is to be
    // understood.
    reply._value = std::move(details);
    return reply;
}

MethodReply MethodReply::notImplemented()
{
    return MethodReply(Kind::NotImplemented);
}

// A call of "go" with null arguments becomes 05 02 67 6f 00: text tag, size, two letters, null
// tag.
QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    StandardMessageCodec::write(out, call.method());
    StandardMessageCodec::write(out, call.arguments());
    return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(QByteArrayView data)
{
    ValueReader reader(data);
    std::optional<EncodableValue> method = reader.read();
    // Any well-formed value could stand first, so the type is checked as well.
    if (!method || !method->isString())
        return std::nullopt;
    std::optional<EncodableValue> arguments = reader.read();
    if (!arguments || !reader.atEnd())
        return std::nullopt;
    return MethodCall(method->toString(), std::move(*arguments));
}

QByteArray StandardMethodCodec::encodeReply(const MethodReply &reply)
{
    QByteArray out;
    switch (reply.kind()) {
    case MethodReply::Kind::Success:
        out.append(char(ReplySuccess));
        StandardMessageCodec::write(out, reply.value());
        break;
    case MethodReply::Kind::Error:
        out.append(char(ReplyError));
        StandardMessageCodec::write(out, reply.errorCode());
        StandardMessageCodec::write(out, reply.errorMessage());
        StandardMessageCodec::write(out, reply.value());
        break;
    case MethodReply::Kind::NotImplemented:
        break;
    }
    return out;
}

std::optional<MethodReply> StandardMethodCodec::decodeReply(QByteArrayView data)
{
    // Must come before the reader, since an empty message is a valid answer here and not a
    // truncated one.
    if (data.isEmpty())
        return MethodReply::notImplemented();
    ValueReader reader(data);
    std::optional<MethodReply> reply;
    switch (reader.readByte().value_or(0xff)) {
    case ReplySuccess:
        if (std::optional<EncodableValue> value = reader.read())
            reply = MethodReply::success(std::move(*value));
        break;
    case ReplyError: {
        // The three reads need no checks in between: once one fails, the following ones give none
        // as well.
        std::optional<EncodableValue> code = reader.read();
        std::optional<EncodableValue> message = reader.read();
        std::optional<EncodableValue> details = reader.read();
        // The message may be null as well as text; the code must be text, and the details may be
        // any value.
        if (code && code->isString() && message && (message->isString() || message->isNull())
            && details)
            reply = MethodReply::error(code->toString(), message->toString(), std::move(*details));
        break;
    }
    default:
        break;
    }
    // atEnd() is also false after a failed read, so this covers both broken and surplus input. An
    // unknown leading byte standing alone gets past it, but leaves `reply` empty.
    if (!reader.atEnd())
        return std::nullopt;
    return reply;
}

} // namespace fenra
