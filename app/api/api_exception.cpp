/*
 * Builds the exception for a failed request and tells from its machine code alone, not from the
 * HTTP status, whether the session is at fault.
 */
#include "api_exception.h"

#include <QStringList>

namespace tavro {

ApiException::ApiException(QString message, std::optional<int> status, std::optional<QString> code)
    : Error(std::move(message))
    , _status(status)
    , _code(std::move(code))
{
}

bool ApiException::isAuthFailure() const
{
    // Without a code, even a 401 answers false.
    if (!_code)
        return false;
    static const QStringList codes{QStringLiteral("unauthenticated"), QStringLiteral("token_expired"),
                                   QStringLiteral("token_revoked"), QStringLiteral("invalid_token"),
                                   QStringLiteral("account_unavailable")};
    return codes.contains(*_code);
}

} // namespace tavro
