#pragma once

#include "core/clock.h"
#include "core/errors.h"

#include <fenra/encodable_value.h>
#include <fenra/messenger.h>

#include <QCoroTask>

namespace tavro {

// A call to the host that gave no value: there is no host, the host does not serve the
// method, or it answered with an error.
class HostCallError : public Error {
public:
    enum class Reason { NoHost, NotImplemented, ErrorReply };

    HostCallError(Reason reason, QString message) : Error(std::move(message)), _reason(reason) {}
    Reason reason() const { return _reason; }

private:
    Reason _reason;
};

// Calls `method` with `arguments` on the host's `channel` and gives the reply value. Throws
// HostCallError when the host gives no value, and TimeoutError when `limitMs` passes on
// `clock` first; with no limit it waits as long as the host takes (a modal dialog). A null
// messenger means there is no host.
QCoro::Task<fenra::EncodableValue> callHost(fenra::BinaryMessenger *messenger, QString channel,
                                            QString method, fenra::EncodableValue arguments,
                                            Clock *clock = nullptr, qint64 limitMs = 0);

} // namespace tavro
