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

// The console's administrators page: the administrator list (loaded when the page opens and
// after every change), revoking an ordinary administrator, and granting the role to a user
// found by a search. The server decides who may do either. A failed list stays the page's
// only content until it closes.
class AdminAdminsState : public tavro::R3W8NPageBase { // qualified: the QML type registrar needs the full name
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList admins READ admins NOTIFY changed)
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)

public:
    explicit AdminAdminsState(QObject *parent = nullptr);

    const QString &query() const { return _query; }
    void setQuery(const QString &query);

    // One map per administrator: "publicId", "name", "official", "subtitle", "revocable".
    QVariantList admins() const;
    // The search results that hold no administrator role: "publicId", "name".
    QVariantList candidates() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void search();
    // The confirmation of granting (true) or revoking the role: "title", "text", "publicId".
    Q_INVOKABLE QVariant changePrompt(const QString &publicId, bool grant) const;
    // Grants or revokes (after the user confirmed), then loads the list again.
    Q_INVOKABLE void changeRole(const QString &publicId, bool grant);

    QCoro::Task<void> _load();
    QCoro::Task<void> _search();
    QCoro::Task<void> _change(QString publicId, bool grant);

Q_SIGNALS:
    void queryChanged();

protected:
    void opened() override;

private:
    QString _query;
    QList<QJsonObject> _admins;
    QList<QJsonObject> _results;
    quint64 _searchGeneration = 0;
};

} // namespace tavro
