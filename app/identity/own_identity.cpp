/*
 * Passes account data from an attached controller straight to the views: the getters read the
 * controller when asked and keep no copy, so one change signal refreshes them together.
 */
#include "own_identity.h"

#include "auth/auth_controller.h"
#include "identity.h"

namespace tavro {

AuthController *OwnIdentity::auth() const
{
    return _auth;
}

void OwnIdentity::setAuth(AuthController *auth)
{
    if (auth == _auth)
        return;
    // The old link goes first, so a replaced controller can no longer trigger changed() here.
    disconnect(_link);
    _auth = auth;
    if (auth)
        _link = connect(auth, &AuthController::changed, this, &OwnIdentity::changed);
    Q_EMIT changed();
}

QString OwnIdentity::avatarPng() const
{
    return _auth ? _auth->avatarPng().value_or(QString()) : QString();
}

QString OwnIdentity::avatarLabel() const
{
    return TavroIdentity::ownLabel(_auth);
}

QString OwnIdentity::cardName() const
{
    if (!_auth)
        return QStringLiteral("我的账号");
    // A name of spaces alone trims to empty and falls through to the public id.
    const QString name = _auth->displayName().trimmed();
    if (!name.isEmpty())
        return name;
    return _auth->publicId().isEmpty() ? QStringLiteral("我的账号") : _auth->publicId();
}

QString OwnIdentity::publicId() const
{
    return _auth ? _auth->publicId() : QString();
}

bool OwnIdentity::official() const
{
    return _auth && _auth->official();
}

} // namespace tavro
