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

// The console's administrators page: the administrator list (loaded when the page gets its
// account and after every change), revoking an ordinary administrator, and granting the role
// to a user found by a search. The server decides who may do either.
class AdminAdminsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList admins READ admins NOTIFY changed)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)

public:
    explicit AdminAdminsState(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);
    const QString &query() const { return _query; }
    void setQuery(const QString &query);

    // Null until the list fails; then the page shows only this text.
    const QString &errorText() const { return _error; }
    // One map per administrator: "publicId", "name", "official", "subtitle", "revocable".
    QVariantList admins() const;
    // The search results that hold no administrator role: "publicId", "name".
    QVariantList candidates() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void search();
    // The confirmation of granting (true) or revoking the role: "title", "text", "publicId".
    Q_INVOKABLE QVariantMap changePrompt(const QString &publicId, bool grant) const;
    // Grants or revokes (after the user confirmed), then loads the list again.
    Q_INVOKABLE void change(const QString &publicId, bool grant);

    QCoro::Task<void> _load();
    QCoro::Task<void> _search();
    QCoro::Task<void> _change(QString publicId, bool grant);

Q_SIGNALS:
    void authChanged();
    void queryChanged();
    void changed();
    void noticeRequested(const QString &text);

private:
    QPointer<AuthController> _auth;
    QString _query;
    QList<QJsonObject> _admins;
    QList<QJsonObject> _results;
    QString _error;
    quint64 _loadGeneration = 0;
    quint64 _searchGeneration = 0;
};

} // namespace tavro
