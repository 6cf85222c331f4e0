#pragma once

#include "auth/auth_controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tavro {

class AuthController;

// The console's users page: a search of the accounts and banning or unbanning one. Nothing is
// asked until the first search; a newer search makes an older one's answer count for nothing.
class AdminUsersState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(tavro::AdminUsersState::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList users READ users NOTIFY changed)

public:
    enum class Phase { Loading, Failed, Rows };
    Q_ENUM(Phase)

    explicit AdminUsersState(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);
    const QString &query() const { return _query; }
    void setQuery(const QString &query);

    Phase phase() const;
    const QString &errorText() const { return _error; }
    // One map per user: "publicId", "name", "subtitle", "banned", "action" ("解除" or "封禁").
    QVariantList users() const;

    Q_INVOKABLE void search();
    // The confirmation for changing the user's ban to `banned`: "title", "text", "publicId".
    Q_INVOKABLE QVariantMap banPrompt(const QString &publicId, bool banned) const;
    // Bans or unbans (after the user confirmed), then searches again with the field's text.
    Q_INVOKABLE void ban(const QString &publicId, bool banned);

    QCoro::Task<void> _load();
    QCoro::Task<void> _ban(QString publicId, bool banned);

Q_SIGNALS:
    void authChanged();
    void queryChanged();
    void changed();
    // A change failed; the page shows the text in its snack bar.
    void noticeRequested(const QString &text);

private:
    QPointer<AuthController> _auth;
    QString _query;
    QList<QJsonObject> _users;
    QString _error;
    bool _loading = false;
    quint64 _generation = 0;
};

} // namespace tavro
