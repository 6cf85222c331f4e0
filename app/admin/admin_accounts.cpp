/*
 * Turns the user and administrator JSON objects of the console into display names, subtitles,
 * flags and confirmation texts. All of it is free functions without shared state, so pages can
 * call them in any order. The text readers go through field() and the flags through flagOf(),
 * which answer a missing or wrongly typed value with an empty string or false instead of an error.
 */
#include "admin_accounts.h"

#include "identity/identity.h"

namespace tavro::adminaccounts {

namespace {

// Numbers are not converted: a public_id sent as 42 instead of "42" reads as empty.
QString field(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The line under a confirmation's text that says which account it acts on.
QString idLine(const QString &publicId)
{
    return QLatin1Char('\n') + formatTavroId(publicId);
}

} // namespace

Prompt prompt(Change change, const QString &publicId, const QString &displayName)
{
    // The two administrator texts embed publicId as given and ignore displayName, so a caller may
    // pass an empty name for them. The other four append the formatted id on its own line, which
    // still identifies the account when the name is empty.
    switch (change) {
    case Change::Ban:
        return {QStringLiteral("封禁账号"),
                QStringLiteral("封禁后 ") + displayName + QStringLiteral(" 将无法登录，聊天记录会保留。") + idLine(publicId)};
    case Change::Unban:
        return {QStringLiteral("解除封禁"),
                QStringLiteral("解除后 ") + displayName + QStringLiteral(" 可以重新登录。") + idLine(publicId)};
    case Change::GrantAdmin:
        return {QStringLiteral("开通管理员"), QStringLiteral("确认让 ") + publicId + QStringLiteral(" 成为普通管理员？")};
    case Change::RevokeAdmin:
        return {QStringLiteral("取消管理员"), QStringLiteral("取消后 ") + publicId + QStringLiteral(" 会立即退出登录。")};
    case Change::GrantOfficial:
        return {QStringLiteral("授予官方认证"), displayName + idLine(publicId)};
    case Change::RemoveOfficial:
        return {QStringLiteral("取消官方认证"), displayName + idLine(publicId)};
    }
    // Reached only by a value outside the enumerators; title and text are then empty.
    return {};
}

QVariantMap promptMap(Change change, const QString &publicId, const QString &displayName)
{
    const Prompt p = prompt(change, publicId, displayName);
    return {
        {QStringLiteral("title"), p.title},
        {QStringLiteral("text"), p.text},
        {QStringLiteral("publicId"), publicId},
    };
}

QString publicIdOf(const QJsonObject &user)
{
    return field(user, "public_id");
}

QString displayNameOf(const QJsonObject &user)
{
    return field(user, "display_name");
}

// The first match wins. A match without a display name also gives an empty string, so an empty
// result does not prove that the user is absent.
QString displayNameIn(const QList<QJsonObject> &users, const QString &publicId)
{
    for (const QJsonObject &user : users)
        if (publicIdOf(user) == publicId)
            return displayNameOf(user);
    return QString();
}

bool flagOf(const QJsonObject &user, const char *key)
{
    const QJsonValue value = user.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

QString userSubtitle(const QJsonObject &user)
{
    // A ban replaces the status text: id "42", status "active", banned and not online gives "42 ·
    // 已封禁 · 离线".
    const QString state = flagOf(user, "banned") ? QStringLiteral("已封禁") : field(user, "status");
    const QString presence = flagOf(user, "online") ? QStringLiteral("在线") : QStringLiteral("离线");
    return field(user, "public_id") + QStringLiteral(" · ") + state + QStringLiteral(" · ") + presence;
}

bool isSuper(const QJsonObject &admin)
{
    return field(admin, "role") == QLatin1String("super");
}

QString adminSubtitle(const QJsonObject &admin)
{
    return field(admin, "public_id") + QStringLiteral(" · ") +
           (isSuper(admin) ? QStringLiteral("超级管理员") : QStringLiteral("管理员"));
}

bool hasAdminRole(const QJsonObject &user)
{
    // value() gives Undefined for an absent key and Null for an explicit null. Anything else
    // counts as a role, even an empty string.
    const QJsonValue role = user.value(QLatin1String("admin_role"));
    return !role.isUndefined() && !role.isNull();
}

} // namespace tavro::adminaccounts
