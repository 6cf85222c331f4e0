#pragma once

#include "messenger.h"
#include "method_codec.h"

#include <functional>

namespace fenra {

// Answers one method call through the channel's codec. Copies share one answer; the first
// counts. Going away unanswered answers "not implemented".
class FENRA_EXPORT MethodResult {
public:
    explicit MethodResult(MessageResponder responder) : _responder(std::move(responder)) {}

    void success(const EncodableValue &value = {}) const;
    void error(const QString &code, const QString &message = {},
               const EncodableValue &details = {}) const;
    void notImplemented() const;
    void reply(const MethodReply &reply) const;

private:
    MessageResponder _responder;
};

using MethodCallHandler = std::function<void(const MethodCall &call, const MethodResult &result)>;
using MethodReplyHandler = std::function<void(const MethodReply &reply)>;

// A named channel of method calls over a messenger, with the standard method codec. A channel
// object is only a view of its name on the messenger: the handler it installs stays until it
// is replaced or removed, whatever becomes of the object. The messenger must outlive it.
class FENRA_EXPORT MethodChannel {
public:
    MethodChannel(BinaryMessenger *messenger, QString name);

    const QString &name() const { return _name; }

    // Calls `method` on the other side. `onReply`, when given, runs once with the answer; a
    // reply that cannot be decoded arrives as the error "malformed_reply".
    void invokeMethod(const QString &method, const EncodableValue &arguments = {},
                      MethodReplyHandler onReply = {}) const;

    // Installs the handler for calls from the other side; an empty handler removes it. A
    // message that is no method call is answered with the error "malformed_call".
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    BinaryMessenger *_messenger;
    QString _name;
};

} // namespace fenra
