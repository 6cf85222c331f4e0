#pragma once

#include "core/errors.h"

#include <optional>

namespace tavro {

// A failed request: a finished Chinese sentence for the user (its message, which is also its
// text form and its user text), the HTTP status (none for network failures and client-side
// refusals) and the machine code (the server's "code" or one of ours: "network_error",
// "invalid_request", "unauthenticated"). Callers branch on the status and the code, never on
// the message.
class ApiException : public Error {
public:
    ApiException(QString message, std::optional<int> status = std::nullopt,
                 std::optional<QString> code = std::nullopt);

    const std::optional<int> &status() const { return _status; }
    const std::optional<QString> &code() const { return _code; }
    QString userText() const override { return message(); }

    // The request failed because the session is not (or no longer) valid. A banned account
    // is not an authentication failure.
    bool isAuthFailure() const;

private:
    std::optional<int> _status;
    std::optional<QString> _code;
};

} // namespace tavro
