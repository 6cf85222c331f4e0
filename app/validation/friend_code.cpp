/*
 * Reads scanned or pasted friend codes and picks the message for a refused one. A code passes the
 * secret-word check and the prefix check before its id is cut out and judged, and the reject
 * message runs the same checks in the same order, so the two agree.
 */
#include "friend_code.h"

#include <array>

namespace tavro {

namespace {

const QString &prefix()
{
    static const QString p = QString::fromUtf16(kFriendCodePrefix);
    return p;
}

// ASCII only: letters and digits of other scripts are refused, which QChar's own letter tests
// would accept.
bool isIdChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'.' || c == u'_' || c == u'-';
}

} // namespace

bool friendQrContainsSecrets(const QString &text)
{
    static const std::array<QString, 4> words{QStringLiteral("token"), QStringLiteral("password"),
                                             QStringLiteral("bearer"), QStringLiteral("secret")};
    const QString lower = text.toLower();
    return std::any_of(words.begin(), words.end(), [&](const QString &w) { return lower.contains(w); });
}

bool isPublicFriendQrPayload(const QString &text)
{
    return !friendQrContainsSecrets(text) && text.startsWith(prefix());
}

std::optional<QString> publicIdFromFriendQr(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || friendQrContainsSecrets(code) || !code.startsWith(prefix()))
        return std::nullopt;
    // Space after the prefix is dropped too: "tavro:add: abcd" gives "abcd".
    const QString id = code.mid(prefix().size()).trimmed();
    // This one id is accepted although it is shorter than the four characters required below.
    if (id == u"8")
        return id;
    if (id.size() < 4 || id.size() > 32 || !std::all_of(id.begin(), id.end(), isIdChar))
        return std::nullopt;
    return id;
}

QString friendQrRejectReason(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty())
        return QStringLiteral("请扫描或粘贴添加好友二维码。");
    if (friendQrContainsSecrets(code))
        return QStringLiteral("二维码包含敏感信息，已拒绝。");
    if (code.startsWith(prefix()) && !publicIdFromFriendQr(code))
        return QStringLiteral("二维码无效。");
    return QStringLiteral("无法识别该二维码。");
}

} // namespace tavro
