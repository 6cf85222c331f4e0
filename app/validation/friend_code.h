#pragma once

#include <QString>

#include <optional>

namespace tavro {

// The friend code: "tavro:add:" followed by a public id and nothing else. Every reader and
// drawer of a code applies these checks; a code that looks like it carries a credential is
// refused outright.
inline constexpr char16_t kFriendCodePrefix[] = u"tavro:add:";

// True when the text contains "token", "password", "bearer" or "secret" in any case.
bool friendQrContainsSecrets(const QString &text);
// True when the untrimmed text starts with the prefix and carries no secret word; the id is
// not checked. Decides whether a code may be drawn.
bool isPublicFriendQrPayload(const QString &text);
// The public id a code carries, or none when it is no valid friend code.
std::optional<QString> publicIdFromFriendQr(const QString &text);
// The user message for a refused code.
QString friendQrRejectReason(const QString &text);

} // namespace tavro
