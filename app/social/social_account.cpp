/*
 * Adapts an AuthController to the SocialAccount interface without owning it. The controller is
 * held by a QPointer, which turns null when it is destroyed, and each method that needs it tests
 * that first. The client and the clock are shared instead, so their references stay valid as long
 * as this adapter lives.
 */
#include "social_account.h"

#include "api/api_client.h"
#include "auth/auth_controller.h"

#include <QPointer>

namespace tavro {

namespace {

class AuthAccount final : public SocialAccount {
public:
    explicit AuthAccount(AuthController &auth)
        : _auth(&auth)
        , _api(auth.sharedApi())
        , _clock(auth.sharedClock())
    {
        // Signal to signal: the controller's change is passed on, and Qt drops the connection when
        // either object goes.
        connect(&auth, &AuthController::changed, this, &SocialAccount::changed);
    }

    // No controller and no token look the same to the caller: a null string.
    QString accessToken() const override { return _auth ? _auth->_access().value_or(QString()) : QString(); }

    QCoro::Task<bool> refreshAccess() override
    {
        if (!_auth)
            co_return false;
        co_return co_await _auth->_tryRefresh();
    }

    ApiClient &api() override { return *_api; }
    Clock &clock() override { return *_clock; }

    QString userId() const override { return _auth ? _auth->userId() : QString(); }
    QString publicId() const override { return _auth ? _auth->publicId() : QString(); }
    bool signedIn() const override { return _auth && _auth->signedIn(); }

    QCoro::Task<void> checkProfile(bool force) override
    {
        // Without a controller the task simply finishes, so a caller awaiting it is not held up.
        if (_auth)
            co_await _auth->checkProfile(force);
    }

    QCoro::Task<void> logout() override
    {
        if (_auth)
            co_await _auth->logout();
    }

    void setOnLogout(std::function<QCoro::Task<void>()> hook) override
    {
        if (_auth)
            _auth->setOnLogout(std::move(hook));
    }

private:
    QPointer<AuthController> _auth;
    std::shared_ptr<ApiClient> _api;
    std::shared_ptr<Clock> _clock;
};

} // namespace

std::unique_ptr<SocialAccount> socialAccountOf(AuthController &auth)
{
    return std::make_unique<AuthAccount>(auth);
}

} // namespace tavro
