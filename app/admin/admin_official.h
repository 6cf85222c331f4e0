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

// The console's official-accounts page: a search of the accounts and granting or removing
// the official verification. A failed search keeps the list and shows its text above it.
class AdminOfficialState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList users READ users NOTIFY changed)

public:
    explicit AdminOfficialState(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);
    const QString &query() const { return _query; }
    void setQuery(const QString &query);

    const QString &errorText() const { return _error; }
    // One map per user: "publicId", "name", "official", "action" ("取消" or "认证").
    QVariantList users() const;

    Q_INVOKABLE void search();
    // The confirmation of setting the verification to `verified`: "title", "text", "publicId".
    Q_INVOKABLE QVariantMap verifyPrompt(const QString &publicId, bool verified) const;
    // Grants or removes the verification (after the user confirmed), then searches again.
    Q_INVOKABLE void setVerified(const QString &publicId, bool verified);

    QCoro::Task<void> _load();
    QCoro::Task<void> _set(QString publicId, bool verified);

Q_SIGNALS:
    void authChanged();
    void queryChanged();
    void changed();
    void noticeRequested(const QString &text);

private:
    QPointer<AuthController> _auth;
    QString _query;
    QList<QJsonObject> _users;
    QString _error;
    quint64 _generation = 0;
};

} // namespace tavro
