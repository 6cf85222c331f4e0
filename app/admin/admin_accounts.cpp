#include "admin_accounts.h"

#include "identity/identity.h"

#include <QJsonArray>

namespace tavro::adminaccounts {

namespace {

QString field(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

bool isTrue(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// The line under a confirmation's text that says which account it acts on.
QString idLine(const QString &publicId)
{
    return QLatin1Char('\n') + formatTavroId(publicId);
}

} // namespace

Prompt prompt(Change change, const QString &publicId, const QString &displayName)
{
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

QString userSubtitle(const QJsonObject &user)
{
    const QString state = isTrue(user, "banned") ? QStringLiteral("已封禁") : field(user, "status");
    const QString presence = isTrue(user, "online") ? QStringLiteral("在线") : QStringLiteral("离线");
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
    const QJsonValue role = user.value(QLatin1String("admin_role"));
    return !role.isUndefined() && !role.isNull();
}

QString queryComponent(const QString &text)
{
    const QByteArray utf8 = text.trimmed().toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out.append(QLatin1Char(c));
        } else if (b == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

QList<QJsonObject> objectList(const QJsonObject &reply, const QString &key)
{
    QList<QJsonObject> list;
    for (const QJsonValue &value : reply.value(key).toArray())
        if (value.isObject())
            list.append(value.toObject());
    return list;
}

JsonBody banBody(const QString &publicId, bool banned)
{
    return JsonBody::ordered({{QStringLiteral("public_id"), publicId},
                              {QStringLiteral("banned"), banned},
                              {QStringLiteral("confirm"), true}});
}

JsonBody adminBody(const QString &publicId)
{
    return JsonBody::ordered({{QStringLiteral("public_id"), publicId}, {QStringLiteral("confirm"), true}});
}

JsonBody officialBody(const QString &publicId, bool verified)
{
    return JsonBody::ordered({{QStringLiteral("public_id"), publicId},
                              {QStringLiteral("verified"), verified},
                              {QStringLiteral("confirm"), true}});
}

} // namespace tavro::adminaccounts
