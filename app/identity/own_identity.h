#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("auth/auth_controller.h")

namespace tavro {

class AuthController;

// The signed-in account as the identity views show it: picture, avatar label, name line,
// public id and official mark. Follows the account controller's change notifications.
class OwnIdentity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY changed)
    Q_PROPERTY(QString avatarPng READ avatarPng NOTIFY changed)
    Q_PROPERTY(QString avatarLabel READ avatarLabel NOTIFY changed)
    Q_PROPERTY(QString cardName READ cardName NOTIFY changed)
    Q_PROPERTY(QString publicId READ publicId NOTIFY changed)
    Q_PROPERTY(bool official READ official NOTIFY changed)

public:
    using QObject::QObject;

    AuthController *auth() const;
    void setAuth(AuthController *auth);

    QString avatarPng() const;
    // See ownAvatarLabel.
    QString avatarLabel() const;
    // The account's display name trimmed, else its public id, else "我的账号".
    QString cardName() const;
    QString publicId() const;
    bool official() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<AuthController> _auth;
    QMetaObject::Connection _link;
};

} // namespace tavro
