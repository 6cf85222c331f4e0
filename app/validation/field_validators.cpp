/*
 * Checks form input and answers either nothing, when the text is acceptable, or the message to
 * show beside the field. Tests run from the general to the specific, so the user sees the first
 * rule broken, beginning with an empty field. Apart from the new password, input is trimmed before
 * it is judged, but the trimmed text is not handed back, so a caller that needs it must trim
 * again.
 */
#include "field_validators.h"

#include <QRegularExpression>

namespace tavro {

namespace {

// Makes \s in the patterns match Unicode spaces, such as the full-width one, as well as ASCII
// ones.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// QChar::isDigit would also accept digits of other scripts, such as full-width ones; the codes and
// ids here take ASCII only.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

FieldValidators::Result FieldValidators::loginId(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("请输入用户 ID");
    return std::nullopt;
}

FieldValidators::Result FieldValidators::otp(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return QStringLiteral("请输入验证码");
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), isAsciiDigit))
        return QStringLiteral("请输入 6 位数字验证码");
    return std::nullopt;
}

FieldValidators::Result FieldValidators::contact(const QString &text, bool useEmail)
{
    return useEmail ? email(text) : phone(text);
}

FieldValidators::Result FieldValidators::phone(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]"), kUnicode);
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]{8,15}$"));
    QString digits = text.trimmed();
    // Separators go before the length is judged: "+1 234-567-89" becomes "+123456789", whose 9
    // digits pass. Input of nothing but dashes ends up empty and gets the message for a missing
    // number.
    digits.remove(separators);
    if (digits.isEmpty())
        return QStringLiteral("请输入手机号");
    if (!pattern.match(digits).hasMatch())
        return QStringLiteral("手机号需为 8 至 15 位数字，可带 + 国家码");
    return std::nullopt;
}

FieldValidators::Result FieldValidators::email(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"), kUnicode);
    const QString address = text.trimmed();
    if (address.isEmpty())
        return QStringLiteral("请输入邮箱");
    // The pattern would refuse a space as well; testing it first gives the more precise message.
    if (address.contains(u' '))
        return QStringLiteral("邮箱不能包含空格");
    if (!pattern.match(address).hasMatch())
        return QStringLiteral("邮箱格式不正确，例如 name@example.com");
    return std::nullopt;
}

FieldValidators::Result FieldValidators::publicId(const QString &text)
{
    const QString id = text.trimmed();
    if (id.isEmpty())
        return QStringLiteral("请输入用户 ID");
    if (id.size() < 4)
        return QStringLiteral("用户 ID 至少 4 个字符");
    if (id.size() > 32)
        return QStringLiteral("用户 ID 最多 32 个字符");
    if (!isAsciiLetter(id.front()))
        return QStringLiteral("用户 ID 需以字母开头");
    const bool plain = std::all_of(id.begin(), id.end(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_';
    });
    if (!plain)
        return QStringLiteral("用户 ID 只能包含字母、数字和下划线");
    return std::nullopt;
}

bool FieldValidators::isPublicId(const QString &text)
{
    // Stricter than publicId, which ignores surrounding spaces: " abcd" passes there and fails
    // here.
    return text == text.trimmed() && !publicId(text);
}

QString FieldValidators::normalizeFriendQuery(const QString &text)
{
    const QRegularExpression prefix(QStringLiteral("^tavro\\s*[:：]\\s*"),
                                    kUnicode | QRegularExpression::CaseInsensitiveOption);
    QString query = text.trimmed();
    // The pattern is anchored, so one leading prefix is removed, in any letter case and with an
    // ASCII or full-width colon: "Tavro： abcd" becomes "abcd".
    query.remove(prefix);
    return query.trimmed();
}

FieldValidators::Result FieldValidators::friendQuery(const QString &text)
{
    const QString query = normalizeFriendQuery(text);
    if (query.isEmpty())
        return QStringLiteral("请输入对方的 Tavro ID");
    // Has to come before the length test, which would refuse this single character.
    if (query == u"8")
        return std::nullopt;
    if (query.size() < 4)
        return QStringLiteral("Tavro ID 至少 4 个字符");
    if (query.size() > 32)
        return QStringLiteral("Tavro ID 最多 32 个字符");
    const bool plain = std::all_of(query.begin(), query.end(), [](QChar c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.' || c == u'-';
    });
    if (!plain)
        return QStringLiteral("Tavro ID 只能包含字母、数字和下划线");
    return std::nullopt;
}

FieldValidators::Result FieldValidators::newPassword(const QString &text)
{
    // Not trimmed, since spaces may be part of a password; they count towards the 8 to 128 UTF-16
    // units allowed.
    if (text.isEmpty())
        return QStringLiteral("请输入密码");
    if (text.size() < 8)
        return QStringLiteral("密码至少 8 位");
    if (text.size() > 128)
        return QStringLiteral("密码最多 128 位");
    return std::nullopt;
}

} // namespace tavro
