#pragma once

#include <QString>

#include <optional>

// The sentences the user reads when a request fails: the server's machine codes, the few
// English server texts that have a Chinese counterpart, and the texts of failures found on
// this side of the connection. ApiClient builds its ApiException messages from here; screens
// show those messages as they are.
namespace tavro::user_texts {

// The sentence for a failed reply: the code decides first, then the status, then the raw
// server text itself.
QString forFailedReply(std::optional<int> status, const std::optional<QString> &code,
                       const QString &rawMessage);

// A 422 reply that lists the fields it refused instead of an error object.
QString malformedInput();

// The server could not be reached or answered with something that is not its JSON.
QString serverUnreachable(const QString &apiBase);

} // namespace tavro::user_texts
