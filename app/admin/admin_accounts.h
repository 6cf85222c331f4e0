#pragma once

#include "api/json_body.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

// What the console's account pages (users, administrators, official accounts) show of the
// server's user and administrator maps, the confirmations they ask, and the bodies they send.
namespace tavro::adminaccounts {

enum class Change { Ban, Unban, GrantAdmin, RevokeAdmin, GrantOfficial, RemoveOfficial };

// A confirmation: its title and text. Every text that names a user by a display name (which
// anyone can choose) also names the public id.
struct Prompt {
    QString title;
    QString text;
};
Prompt prompt(Change change, const QString &publicId, const QString &displayName);
QVariantMap promptMap(Change change, const QString &publicId, const QString &displayName);

// "<public id> · 已封禁 | <status> · 在线 | 离线".
QString userSubtitle(const QJsonObject &user);
// "<public id> · 超级管理员 | 管理员".
QString adminSubtitle(const QJsonObject &admin);
bool isSuper(const QJsonObject &admin);
// The user holds an administrator role ("admin_role" present and not null).
bool hasAdminRole(const QJsonObject &user);

// A page's search text as the query of a console request: trimmed, letters, digits and
// "-._~" kept, a space as "+", everything else percent-encoded as UTF-8.
QString queryComponent(const QString &text);
// The objects of the list under `key` of a reply; a missing list is empty.
QList<QJsonObject> objectList(const QJsonObject &reply, const QString &key);

// The request bodies, keys in the order the server documents.
JsonBody banBody(const QString &publicId, bool banned);
JsonBody adminBody(const QString &publicId);
JsonBody officialBody(const QString &publicId, bool verified);

} // namespace tavro::adminaccounts
