#pragma once

#include "social/social_controller.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The add-friend page: the outcome area chosen by the controller's lookup, the search
// button's state, the field's error line, and the rules for submitting, editing and clearing.
// The lookup itself lives in the controller and outlives the page.
class AddFriendView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(Outcome outcome READ outcome NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString fieldError READ fieldError NOTIFY changed)
    Q_PROPERTY(QString notFoundText READ notFoundText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantMap result READ result NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)

public:
    enum class Outcome { Hint, Searching, Result, NotFound, Failed };
    Q_ENUM(Outcome)

    explicit AddFriendView(QObject *parent = nullptr);

    static Outcome outcomeFor(FriendSearchStatus status);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    Outcome outcome() const;
    bool loading() const;
    QString fieldError() const;
    QString notFoundText() const;
    QString errorText() const;
    // The found user object; empty when there is none.
    QVariantMap result() const;
    bool hasResult() const { return _social && _social->contacts()->searchResult().has_value(); }

    // Looks `text` up as typed, unless a lookup is loading.
    Q_INVOKABLE void submit(const QString &text);
    // The field's text changed: a shown result, error or validation message goes back to the
    // idle hint.
    Q_INVOKABLE void edited();
    // The clear button: the field was emptied.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void copyId(const QString &publicId) const;

Q_SIGNALS:
    void socialChanged();
    void changed();

private:
    QPointer<SocialController> _social;
    QMetaObject::Connection _connection;
};

// The result card of a found user: its identity, how it relates to the signed-in user, the
// status line and the actions that relation offers, their busy states, and each action's
// outcome as toast(message) while the card still exists.
class FriendResultCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(QVariantMap user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString publicId READ publicId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString avatarPng READ avatarPng NOTIFY changed)
    Q_PROPERTY(bool official READ official NOTIFY changed)
    Q_PROPERTY(tavro::Chat::FriendRelation relation READ relation NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString requestId READ requestId NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit FriendResultCardState(QObject *parent = nullptr);

    // The status line of a relation; "" for none.
    static QString statusFor(FriendRelation relation);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const QVariantMap &user() const { return _user; }
    void setUser(const QVariantMap &user);
    QString publicId() const;
    QString displayName() const;
    QString avatarPng() const;
    bool official() const;
    FriendRelation relation() const;
    QString statusText() const { return statusFor(relation()); }
    // The pending request with this user for the relation's direction; "" when none is listed.
    QString requestId() const;
    // The action the relation offers is running.
    bool busy() const;

    Q_INVOKABLE void add();
    Q_INVOKABLE void withdraw();
    Q_INVOKABLE void respond(bool accept);
    // Opens the direct chat; the caller closes the pages above the home shell.
    Q_INVOKABLE void chat();

Q_SIGNALS:
    void socialChanged();
    void changed();
    void toast(const QString &message);

private:
    void report(QCoro::Task<FriendActionResult> action);

    QPointer<SocialController> _social;
    QVariantMap _user;
    QList<QMetaObject::Connection> _connections;
};

} // namespace tavro
