#pragma once

#include "encodable_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace fenra {

// One call on a method channel: a method name and one argument value.
class FENRA_EXPORT MethodCall {
public:
    MethodCall(QString method, EncodableValue arguments = {})
        : _method(std::move(method)), _arguments(std::move(arguments))
    {
    }

    const QString &method() const { return _method; }
    const EncodableValue &arguments() const { return _arguments; }

    bool operator==(const MethodCall &) const = default;

private:
    QString _method;
    EncodableValue _arguments;
};

// The answer to a method call: a value (possibly null), an error with a code, a message and
// details, or "not implemented" when the other side does not serve the method or the channel.
class FENRA_EXPORT MethodReply {
public:
    enum class Kind { Success, Error, NotImplemented };

    static MethodReply success(EncodableValue value = {});
    static MethodReply error(QString code, QString message = {}, EncodableValue details = {});
    static MethodReply notImplemented();

    Kind kind() const { return _kind; }
    bool isSuccess() const { return _kind == Kind::Success; }
    bool isError() const { return _kind == Kind::Error; }
    bool isNotImplemented() const { return _kind == Kind::NotImplemented; }

    // The success value; for an error, its details.
    const EncodableValue &value() const { return _value; }
    const QString &errorCode() const { return _errorCode; }
    const QString &errorMessage() const { return _errorMessage; }

    bool operator==(const MethodReply &) const = default;

private:
    explicit MethodReply(Kind kind) : _kind(kind) {}

    Kind _kind;
    EncodableValue _value;
    QString _errorCode;
    QString _errorMessage;
};

// The standard method codec over the standard message codec.
//   call:            the method name as a text value, then the argument value
//   success reply:   byte 0, then the value
//   error reply:     byte 1, then the code (text), the message (text) and the details
//   not implemented: the empty message
class FENRA_EXPORT StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    // None when `data` is not exactly a method name and one value.
    static std::optional<MethodCall> decodeMethodCall(QByteArrayView data);

    static QByteArray encodeReply(const MethodReply &reply);
    // None when `data` is neither empty nor exactly one well-formed reply.
    static std::optional<MethodReply> decodeReply(QByteArrayView data);
};

} // namespace fenra
