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

// The console's official-accounts page: a search of the accounts and granting or removing
// the official verification. A failed search keeps the list and shows its text above it.
class AdminOfficialState : public tavro::R3W8NPageBase { // qualified: the QML type registrar needs the full name
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList users READ users NOTIFY changed)

public:
    explicit AdminOfficialState(QObject *parent = nullptr);

    const QString &query() const { return _query; }
    void setQuery(const QString &query);

    // One map per user: "publicId", "name", "official", "action" ("取消" or "认证").
    QVariantList users() const;

    Q_INVOKABLE void search();
    // The confirmation of setting the verification to `verified`: "title", "text", "publicId".
    Q_INVOKABLE QVariant verifyPrompt(const QString &publicId, bool verified) const;
    // Grants or removes the verification (after the user confirmed), then searches again.
    Q_INVOKABLE void setVerified(const QString &publicId, bool verified);

    QCoro::Task<void> _load();
    QCoro::Task<void> _set(QString publicId, bool verified);

Q_SIGNALS:
    void queryChanged();

private:
    QString _query;
    QList<QJsonObject> _users;
};

} // namespace tavro
