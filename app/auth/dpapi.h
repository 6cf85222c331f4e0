#pragma once

#include <QString>

// Text protected for the current user with the system's data protection, carried as Base64.
namespace tavro::dpapi {

// The Base64 text (standard alphabet, padded, one line) of the protected UTF-8 bytes of `text`.
// Throws StateError "DPAPI operation failed" when the system refuses.
QString protect(const QString &text);

// The text that protect() sealed into `base64`. Throws StateError when the text is not
// canonical Base64, when the blob does not open ("DPAPI operation failed"), or when the
// opened bytes are not valid UTF-8.
QString unprotect(const QString &base64);

} // namespace tavro::dpapi
