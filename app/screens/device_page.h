#pragma once

#include "auth/auth_controller.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tavro {

class AuthController;

// The login devices of the signed-in account and its recent login notices, and signing a
// device out. Loads when the account controller is set; a newer load or a sign-out makes the
// results of an older one count for nothing.
class DevicePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AuthController *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(tavro::DevicePageState::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ deviceRows NOTIFY changed)
    Q_PROPERTY(QVariantList notices READ noticeRows NOTIFY changed)

public:
    enum class Phase { Loading, Failed, Empty, Shown };
    Q_ENUM(Phase)

    explicit DevicePageState(QObject *parent = nullptr);

    AuthController *auth() const { return _auth; }
    void setAuth(AuthController *auth);

    Phase phase() const;
    const QString &errorText() const { return _error; }
    // One map per device: "id", "title", "subtitle", "desktop", "revocable", "confirmText".
    QVariantList deviceRows() const;
    // One map per notice: "id", "title", "subtitle".
    QVariantList noticeRows() const;

    Q_INVOKABLE void load();
    // Signs the device out (after the user confirmed it), then loads again.
    Q_INVOKABLE void revoke(const QString &deviceId);

    QCoro::Task<void> _load();
    QCoro::Task<void> _revoke(QString deviceId);

Q_SIGNALS:
    void authChanged();
    void changed();

private:
    QString _ownDeviceId() const;

    QPointer<AuthController> _auth;
    QList<QJsonObject> _devices;
    QList<QJsonObject> _notices;
    QString _error;
    bool _loading = true;
    quint64 _epoch = 0;
};

} // namespace tavro
