#pragma once

#include "api/api_client.h"
#include "core/async.h"
#include "core/clock.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class SessionStore;
class StartupDiagnostics;

// Builds the body of POST /auth/login. The device keys go out only when both stored device
// values are non-empty.
QJsonObject loginRequestBody(const std::optional<QString> &deviceId,
                             const std::optional<QString> &deviceRelogin, const QString &password,
                             const QString &loginId);

// The one account and session controller: restore of the stored session, sign-in with the
// new-device code step, registration, password reset, the single-flight token refresh,
// logout, the profile with its repeatable save, the account flags and the device list.
// Everything runs on the UI thread; epochs (auth, restore, profile) make late results of
// superseded work do nothing. Emits changed() after every visible change while not disposed.
class AuthController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the root router")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(tavro::AuthController::Status status READ status NOTIFY changed)
    Q_PROPERTY(tavro::AuthController::ProfileSaveState profileSaveState READ profileSaveState NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool awaitingDeviceCode READ awaitingDeviceCode NOTIFY changed)
    Q_PROPERTY(bool hasChallenge READ hasChallenge NOTIFY changed)
    Q_PROPERTY(QString publicId READ publicId NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

public:
    // Where the session stands. Loading only before the first restore has settled or while
    // a full restore runs; signed in goes with Ready or NetworkError (an offline start),
    // signed out with SignedOut or StartupTimeout.
    enum class Status { Loading, Ready, SignedOut, NetworkError, StartupTimeout };
    Q_ENUM(Status)
    // Where the last profile save stands (see saveProfile).
    enum class ProfileSaveState { Idle, Sending, Confirmed, Retryable, Conflict, Uncertain, Rejected };
    Q_ENUM(ProfileSaveState)

    static constexpr qint64 kRestoreTimeoutMs = 12'000;
    static constexpr qint64 kProfileTimeoutMs = 12'000;
    static constexpr qint64 kRefreshProfileWaitMs = 5'000;
    static constexpr qint64 kProfileCheckIntervalSeconds = 15;

    struct Dependencies {
        QString apiBase;
        std::unique_ptr<HttpTransport> transport;   // the platform HTTP client when null
        Clock *clock = nullptr;                     // the system clock when null
        std::unique_ptr<SessionStore> store;        // the protected session files when null
        StartupDiagnostics *diagnostics = nullptr;  // the process-wide record when null
    };

    explicit AuthController(QObject *parent = nullptr);
    explicit AuthController(Dependencies deps, QObject *parent = nullptr);
    ~AuthController() override;

    // --- state ---
    ApiClient &api() { return *_api; }
    Clock &clock() { return *_clock; }
    // The client and clock for work that may outlive this controller (a released session):
    // the client is shared; the clock is shared when this controller made it, otherwise it
    // is the caller's, which outlives everything built on it.
    std::shared_ptr<ApiClient> sharedApi() const { return _api; }
    std::shared_ptr<Clock> sharedClock() const
    {
        return _ownClock ? std::shared_ptr<Clock>(_ownClock) : std::shared_ptr<Clock>(std::shared_ptr<Clock>(), _clock);
    }
    bool cookieSession() const { return false; }
    bool busy() const { return _busy; }
    // Texts that are null when unknown; "" never differs from none for them.
    QString errorMessage() const { return _error.value_or(QString()); }
    // Null while unknown.
    QString userId() const { return _userId.value_or(QString()); }
    QString publicId() const { return _publicId.value_or(QString()); }
    const QString &displayName() const { return _displayName; }
    // Null: no administrator rights.
    const QString &adminRole() const { return _adminRole; }
    bool official() const { return _official; }
    const std::optional<QString> &avatarPng() const { return _avatarPng; }
    const QString &profileError() const { return _profileError; }
    const std::optional<QString> &revision() const { return _revision; }
    const std::optional<qint64> &lastProfileCheck() const { return _lastProfileCheck; }
    const std::optional<QJsonObject> &pendingProfile() const { return _pendingProfile; }
    const std::optional<QString> &pendingAvatar() const { return _pendingAvatar; }
    ProfileSaveState profileSaveState() const { return _profileSaveState; }
    bool saving() const { return _saving; }
    // The challenge of the running registration or password-reset code step.
    const std::optional<QString> &challengeId() const { return _challengeId; }
    // The challenge of the new-device code step, kept apart from the other code flows.
    const std::optional<QString> &deviceChallengeId() const { return _deviceChallengeId; }
    bool awaitingDeviceCode() const { return _awaitingDeviceCode; }
    bool signedIn() const { return _signedIn; }
    const std::optional<QString> &accessToken() const { return _accessToken; }
    const std::optional<QString> &deviceId() const { return _deviceId; }
    Status status() const { return _status; }
    bool disposed() const { return _disposed; }
    quint64 authEpoch() const { return _authEpoch; }

    bool hasChallenge() const { return _challengeId.has_value(); }

    // A hook that logout runs and awaits first (the push registrar's disable).
    void setOnLogout(std::function<QCoro::Task<void>()> hook) { _onLogout = std::move(hook); }

    // --- session ---
    QCoro::Task<void> restore(bool quiet = false);
    QCoro::Task<bool> login(QString loginId, QString password);
    QCoro::Task<bool> verifyDevice(QString code);
    // Leaves the new-device code step, back to the login form.
    void cancelDeviceVerification();
    QCoro::Task<void> registerStart(QString email, QString password, QString phone, QString publicId);
    QCoro::Task<bool> registerConfirm(QString code);
    QCoro::Task<void> forgot(QString email, QString phone);
    QCoro::Task<bool> resetPassword(QString code, QString newPassword);
    // Leaves the registration or reset code step.
    void clearChallenge();

    // Single-flight token refresh; true when a new access token is in place.
    QCoro::Task<bool> _tryRefresh();
    // The current access token: the one in memory, else the stored one.
    std::optional<QString> _access();
    // A request with the current access token; no refresh, no retry.
    QCoro::Task<QJsonObject> authorized(HttpMethod method, QString path,
                                        std::optional<JsonBody> body = std::nullopt);
    QCoro::Task<void> logout();
    void dispose();

    // --- profile, flags, devices ---
    QCoro::Task<void> reloadProfile();
    QCoro::Task<void> checkProfile(bool force = false);
    QCoro::Task<void> saveProfile(QString displayName, std::optional<QString> avatarPng,
                                  std::optional<QString> baseRevision = std::nullopt);
    void abandonPendingProfile();
    QCoro::Task<void> refreshAccountFlags();
    QCoro::Task<QList<QJsonObject>> devices(bool retried = false);
    QCoro::Task<QList<QJsonObject>> securityNotices();
    QCoro::Task<void> revokeDevice(QString deviceId);

Q_SIGNALS:
    void changed();

private:
    void _notify();
    bool _begin();
    void _fail(std::exception_ptr error);
    void _writeStatus();
    std::optional<QString> _readDeviceValue(const QString &key);
    // Forgets the signed-in account's profile, flags and pending save.
    void _clearAccountProfile();

    QCoro::Task<void> _startCodeFlow(QString path, QJsonObject body);
    // Sends a one-time code with its challenge and signs in with the tokens of the reply.
    QCoro::Task<bool> _sendCode(QString path, QJsonValue challenge, QString code);
    QCoro::Task<void> _acceptTokens(QJsonObject reply);
    QCoro::Task<bool> _performRefresh();
    QCoro::Task<void> _refreshProfile(std::optional<QString> expectedToken = std::nullopt,
                                      std::optional<quint64> expectedAuthEpoch = std::nullopt);
    QCoro::Task<void> _runRestore(bool quiet);
    QCoro::Task<void> _restoreBody(quint64 restoreEpoch);
    void _localSignOut();

    QCoro::Task<void> _readProfile();
    void _acceptProfile(const QJsonObject &reply);
    QString _requireToken();

    std::shared_ptr<SystemClock> _ownClock;
    Clock *_clock;
    StartupDiagnostics *_diagnostics;
    std::shared_ptr<ApiClient> _api;
    std::unique_ptr<SessionStore> _store;

    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _userId;
    std::optional<QString> _publicId;
    QString _displayName;
    QString _adminRole;
    bool _official = false;
    std::optional<QString> _avatarPng;
    QString _profileError;
    std::optional<QString> _revision;
    std::optional<qint64> _lastProfileCheck; // monotonic microseconds
    quint64 _profileEpoch = 0;
    quint64 _authEpoch = 0;
    bool _disposed = false;
    std::optional<QJsonObject> _pendingProfile;
    std::optional<QString> _pendingAvatar;
    ProfileSaveState _profileSaveState = ProfileSaveState::Idle;
    bool _saving = false;
    SharedTask<void> _profileInFlight;
    std::optional<QString> _challengeId;
    std::optional<QString> _deviceChallengeId;
    bool _awaitingDeviceCode = false;
    bool _signedIn = false;
    std::optional<QString> _accessToken;
    std::optional<QString> _deviceId;
    Status _status = Status::Loading;
    quint64 _restoreEpoch = 0;
    SharedTask<bool> _refreshInFlight;
    SharedTask<void> _restoreInFlight;
    std::function<QCoro::Task<void>()> _onLogout;
};

// The status word of the acceptance-status file: "loading", "ready", "signed_out",
// "network_error" or "startup_timeout".
QString statusWireName(AuthController::Status status);

} // namespace tavro
