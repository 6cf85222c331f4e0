#pragma once

#include "core/async.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tavro {

class ApiClient;
class AuthController;
class Clock;

// What a social session needs of the signed-in account: the access token and its refresh,
// the REST client and the clock, and the few facts and actions of the account that the
// session reads (who is signed in, the profile check, sign-out). The client and the clock
// stay usable after the account is gone; everything else then answers "nobody is signed in"
// and does nothing, so a released session that finishes late never reaches a dead account.
class SocialAccount : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The current access token; null when there is none.
    virtual QString accessToken() const = 0;
    // One token refresh (single-flight on the account's side); true when a new token is in place.
    virtual QCoro::Task<bool> refreshAccess() = 0;
    virtual ApiClient &api() = 0;
    virtual Clock &clock() = 0;

    virtual QString userId() const = 0;
    virtual QString publicId() const = 0;
    virtual bool signedIn() const = 0;
    virtual QCoro::Task<void> checkProfile(bool force) = 0;
    virtual QCoro::Task<void> logout() = 0;
    // A hook that sign-out runs and awaits first.
    virtual void setOnLogout(std::function<QCoro::Task<void>()> hook) = 0;

Q_SIGNALS:
    // Whenever the account's state changes (sign-in, sign-out, profile).
    void changed();
};

// The account controller seen through SocialAccount. It keeps the controller's client and
// clock alive and follows the controller only while it exists.
std::unique_ptr<SocialAccount> socialAccountOf(AuthController &auth);

} // namespace tavro
