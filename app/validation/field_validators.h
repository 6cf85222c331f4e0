#pragma once

#include <QString>

#include <optional>

namespace tavro {

// The rules for what the user types into the account screens and the friend search. Each
// rule judges the text as typed and gives a Chinese error text for the field, or none when
// the text is valid; callers decide what they trim before sending. Lengths count UTF-16
// units, digits are ASCII only, white space is any Unicode space.
class FieldValidators {
public:
    using Result = std::optional<QString>;

    static Result loginId(const QString &text);
    static Result otp(const QString &text);
    static Result contact(const QString &text, bool useEmail);
    static Result phone(const QString &text);
    static Result email(const QString &text);
    static Result publicId(const QString &text);
    // The text, exactly as it stands (nothing trimmed), is a public id under that rule.
    static bool isPublicId(const QString &text);
    static Result friendQuery(const QString &text);
    // The id the friend search looks up: trimmed, without one leading "tavro:" prefix.
    static QString normalizeFriendQuery(const QString &text);

    // The password rule of registration and reset, on the untrimmed text.
    static Result newPassword(const QString &text);
};

} // namespace tavro
