/*
 * Turns a failed request into the Chinese sentence the user reads. forFailedReply tries the
 * server's code first, then the HTTP status, then the message text, and returns at the first
 * match. Its two helpers treat the message text differently: one translates a few known sentences,
 * the other keeps only texts with Chinese in them. The remaining two functions give their
 * sentences without consulting any of this.
 */
#include "user_texts.h"

#include <QHash>

namespace tavro::user_texts {

namespace {

// Server texts in English that have a Chinese counterpart; anything else passes unchanged.
QString localizeRaw(const QString &raw)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("Invalid registration details."), QStringLiteral("注册信息无效。")},
        {QStringLiteral("Invalid account or password."), QStringLiteral("账号或密码不正确。")},
        {QStringLiteral("Sign in required."), QStringLiteral("未登录。")},
        {QStringLiteral("Verification failed."), QStringLiteral("验证失败。")},
        {QStringLiteral("Request failed"), QStringLiteral("请求失败。")},
    };
    // The match is exact, full stop included: "Request failed" is translated, while "Request
    // failed." comes back as it was. The second argument is what lets an unlisted or empty text
    // through.
    return table.value(raw, raw);
}

// A Chinese validation text from the server reaches the user as it is; anything else is
// replaced by a general sentence.
QString specificOr(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    // One character from U+4E00 to U+9FFF is enough, so "nickname 太短" is kept whole. An empty text
    // has none and gets the general sentence.
    for (QChar c : trimmed) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return trimmed;
    }
    return QStringLiteral("输入内容不符合要求，请检查后重试。");
}

} // namespace

QString forFailedReply(std::optional<int> status, const std::optional<QString> &code,
                       const QString &rawMessage)
{
    static const QHash<QString, QString> byCode{
        {QStringLiteral("unauthenticated"), QStringLiteral("未登录。")},
        {QStringLiteral("token_expired"), QStringLiteral("登录已过期，请重新登录。")},
        {QStringLiteral("token_revoked"), QStringLiteral("登录已失效。当前设备可能已退出。")},
        {QStringLiteral("invalid_token"), QStringLiteral("登录凭证无效。")},
        {QStringLiteral("account_unavailable"), QStringLiteral("账号不可用。")},
        {QStringLiteral("account_banned"), QStringLiteral("账号已封禁。")},
        {QStringLiteral("forbidden"), QStringLiteral("无权访问该资源。")},
        {QStringLiteral("invalid_credentials"), QStringLiteral("账号或密码不正确。")},
        {QStringLiteral("verification_failed"), QStringLiteral("验证码不正确或已过期，请检查后重试，必要时重新获取。")},
        {QStringLiteral("rate_limited"), QStringLiteral("请求过于频繁，请稍后再试。")},
        {QStringLiteral("register_conflict"), QStringLiteral("无法完成注册，请更换用户 ID 或邮箱后重试。")},
        {QStringLiteral("not_found"), QStringLiteral("未找到。")},
        {QStringLiteral("already_friends"), QStringLiteral("已经是好友。")},
        {QStringLiteral("request_exists"), QStringLiteral("已有待处理的好友申请。")},
        {QStringLiteral("retract_expired"), QStringLiteral("超过两分钟，无法撤回。")},
        {QStringLiteral("muted"), QStringLiteral("你已被禁言。")},
        {QStringLiteral("owner_transfer_required"), QStringLiteral("注销前必须先转让群主，群不会自动解散。")},
        {QStringLiteral("quota_exceeded"), QStringLiteral("存储额度不足。")},
        {QStringLiteral("checksum_mismatch"), QStringLiteral("文件校验失败。")},
        {QStringLiteral("retracted"), QStringLiteral("消息已撤回，无法下载。")},
        {QStringLiteral("chunk_conflict"), QStringLiteral("重复分片内容不一致。")},
        {QStringLiteral("blocked"), QStringLiteral("对方在黑名单中，无法继续。")},
        {QStringLiteral("update_required"), QStringLiteral("当前版本过低，请更新后再使用。")},
        {QStringLiteral("version_policy_unavailable"), QStringLiteral("暂时无法确认软件版本，请稍后重试。")},
    };
    // invalid_request is tested apart from the table because its sentence depends on the message.
    // A code that the table lacks does not end the search: an unknown code with status 429 still
    // gives the rate limit sentence below.
    if (code) {
        if (*code == u"invalid_request")
            return specificOr(rawMessage);
        if (const auto it = byCode.constFind(*code); it != byCode.constEnd())
            return *it;
    }
    // An absent status counts as 0 and takes the default branch. A code found above wins over its
    // status: unauthenticated with 401 gives 未登录。 and not the 401 sentence.
    switch (status.value_or(0)) {
    case 401:
        return QStringLiteral("登录已失效，请重新登录。");
    case 403:
        return QStringLiteral("无权访问该资源。");
    case 429:
        return QStringLiteral("请求过于频繁，请稍后再试。");
    default:
        return localizeRaw(rawMessage);
    }
}

QString malformedInput()
{
    return QStringLiteral("输入内容格式不正确，请检查后重试。");
}

QString serverUnreachable(const QString &apiBase)
{
    return QStringLiteral("无法连接服务器（%1）").arg(apiBase);
}

} // namespace tavro::user_texts
