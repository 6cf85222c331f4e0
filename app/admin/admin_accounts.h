#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

// What the console's account pages (users, administrators, official accounts) show of the
// server's user and administrator maps, and the confirmations they ask.
namespace tavro::adminaccounts {

enum class Change { Ban, Unban, GrantAdmin, RevokeAdmin, GrantOfficial, RemoveOfficial };

// A confirmation: its title and text. Every text that names a user by a display name (which
// anyone can choose) also names the public id.
struct Prompt {
    QString title;
    QString text;
};
Prompt prompt(Change change, const QString &publicId, const QString &displayName);
// The same as a map for the page: "title", "text", "publicId".
QVariantMap promptMap(Change change, const QString &publicId, const QString &displayName);

QString publicIdOf(const QJsonObject &user);
QString displayNameOf(const QJsonObject &user);
// The display name of the user with `publicId` in `users`; empty when none is there.
QString displayNameIn(const QList<QJsonObject> &users, const QString &publicId);
// Only the JSON value true counts.
bool flagOf(const QJsonObject &user, const char *key);

// "<public id> · 已封禁 | <status> · 在线 | 离线".
QString userSubtitle(const QJsonObject &user);
// "<public id> · 超级管理员 | 管理员".
QString adminSubtitle(const QJsonObject &admin);
bool isSuper(const QJsonObject &admin);
// The user holds an administrator role ("admin_role" present and not null).
bool hasAdminRole(const QJsonObject &user);

} // namespace tavro::adminaccounts
