#pragma once

#include "r3w8n_page.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tavro {

// The console's users page: a search of the accounts and banning or unbanning one. Nothing is
// asked until the first search; a newer search makes an older one's answer count for nothing.
class AdminUsersState : public tavro::R3W8NPageBase { // qualified: the QML type registrar needs the full name
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(tavro::AdminUsersState::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QVariantList users READ users NOTIFY changed)

public:
    enum class Phase { Loading, Failed, Rows };
    Q_ENUM(Phase)

    explicit AdminUsersState(QObject *parent = nullptr);

    const QString &query() const { return _query; }
    void setQuery(const QString &query);

    Phase phase() const;
    // One map per user: "publicId", "name", "subtitle", "banned", "action" ("解除" or "封禁").
    QVariantList users() const;

    Q_INVOKABLE void search();
    // The confirmation for changing the user's ban to `banned`: "title", "text", "publicId".
    Q_INVOKABLE QVariant banPrompt(const QString &publicId, bool banned) const;
    // Bans or unbans (after the user confirmed), then searches again with the field's text.
    Q_INVOKABLE void ban(const QString &publicId, bool banned);

    QCoro::Task<void> _load();
    QCoro::Task<void> _ban(QString publicId, bool banned);

Q_SIGNALS:
    void queryChanged();

private:
    QString _query;
    QList<QJsonObject> _users;
};

} // namespace tavro
