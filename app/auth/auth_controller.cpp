/*
 * Takes a user from stored or typed credentials to a signed-in state and back out. The forms claim
 * one busy slot through _begin() and end in _fail() or, when tokens arrive, in _acceptTokens(),
 * which saves the session and settles the status. restore() starts from the store instead: it
 * tries the saved access token on /auth/me and refreshes it when the server calls it expired or
 * invalid. Refresh, account read and restore note an epoch number before they wait and give up
 * when it has moved. The sign-in fields must be set before _writeStatus() and _notify(), which
 * hand them out.
 */
#include "auth_controller.h"

#include "acceptance_status.h"
#include "api/http_factory.h"
#include "config.h"
#include "core/json.h"
#include "diagnostics/startup_diagnostics.h"
#include "session_store.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAuth, "tavro.auth")

namespace tavro {

namespace {

const QString kOperationFailed = QStringLiteral("操作失败");
const QString kNotSignedIn = QStringLiteral("未登录。");
const QString kDeviceStepExpired = QStringLiteral("验证已失效，请重新登录。");

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QJsonObject loginRequestBody(const std::optional<QString> &deviceId,
                             const std::optional<QString> &deviceRelogin, const QString &password,
                             const QString &loginId)
{
    QJsonObject body{
        {QStringLiteral("public_id"), loginId},
        {QStringLiteral("password"), password},
        {QStringLiteral("platform"), AppConfig::appPlatform()},
        {QStringLiteral("display_name"), AppConfig::appPlatform()},
    };
    if (deviceId && !deviceId->isEmpty() && deviceRelogin && !deviceRelogin->isEmpty()) {
        body.insert(QStringLiteral("device_id"), *deviceId);
        body.insert(QStringLiteral("device_relogin_secret"), *deviceRelogin);
    }
    return body;
}

AuthController::AuthController(QObject *parent)
    : AuthController(Dependencies{}, parent)
{
}

AuthController::AuthController(Dependencies deps, QObject *parent)
    : QObject(parent)
{
    // _ownClock stays null when the caller brings a clock; sharedClock() tells an owned clock from
    // a borrowed one by that.
    if (!deps.clock)
        _ownClock = std::make_shared<SystemClock>();
    _clock = deps.clock ? deps.clock : _ownClock.get();
    _diagnostics = deps.diagnostics ? deps.diagnostics : &StartupDiagnostics::instance();
    // _clock must be set by now, since the client is built with it.
    _api = std::make_shared<ApiClient>(deps.apiBase.isEmpty() ? AppConfig::apiBase() : deps.apiBase,
                                       deps.transport ? std::move(deps.transport) : createHttpClient(),
                                       _clock);
    _store = deps.store ? std::move(deps.store) : std::make_unique<SessionStore>();
}

AuthController::~AuthController() = default;

// Coroutines may come back after dispose(); the test here lets them call this without a check of
// their own.
void AuthController::_notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

// Claims the one busy slot shared by login, the code steps and the password reset. False means
// another form is running, and neither its state nor the shown error is touched. After true the
// caller must free the slot on each way out: through _fail(), through _acceptTokens(), or by
// clearing _busy itself.
bool AuthController::_begin()
{
    if (_busy)
        return false;
    _busy = true;
    _error.reset();
    _notify();
    return true;
}

// Ends a form that _begin() let in. The slot is freed before the signal, so a listener can start
// the next attempt at once.
void AuthController::_fail(std::exception_ptr error)
{
    _busy = false;
    _error = userText(error, kOperationFailed);
    _notify();
}

// Programs outside the application read these words from the status file, so changing one breaks
// its readers. With no default case, compilers can warn about a new enumerator that has no word.
QString statusWireName(AuthController::Status status)
{
    using Status = AuthController::Status;
    switch (status) {
    case Status::Loading:
        return QStringLiteral("loading");
    case Status::Ready:
        return QStringLiteral("ready");
    case Status::SignedOut:
        return QStringLiteral("signed_out");
    case Status::NetworkError:
        return QStringLiteral("network_error");
    case Status::StartupTimeout:
        return QStringLiteral("startup_timeout");
    }
    return {};
}

void AuthController::_writeStatus()
{
    // The status file is for programs outside the application; failing to write it must
    // not stop a change of the sign-in state.
    try {
        // Reads the members as they stand, so callers set _status, _signedIn and _publicId first.
        writeAcceptanceStatus(statusWireName(_status), _publicId.value_or(QString()), _signedIn);
    } catch (...) {
        qCWarning(lcAuth).noquote() << "acceptance status not written:" << errorText(std::current_exception());
    }
}

// A failed read looks like a missing value to the caller. If login() reads the id but then fails
// on the secret, it holds an id and no secret, and loginRequestBody() leaves both out.
std::optional<QString> AuthController::_readDeviceValue(const QString &key)
{
    try {
        return _store->readKey(key);
    } catch (...) {
        // A device value that can no longer be read would make every login fail: drop the
        // device trust and sign in as a new device.
        qCWarning(lcAuth).noquote() << "device value unreadable, trust cleared:" << key;
        try {
            _store->clearDeviceTrust();
        } catch (...) {
            qCWarning(lcAuth).noquote() << "device files not removed:" << errorText(std::current_exception());
        }
        return std::nullopt;
    }
}

void AuthController::_clearAccountProfile()
{
    // The epoch moves first, so that a profile read still under way for this account cannot put
    // its data back. _publicId and the tokens stay; callers deal with those themselves.
    ++_profileEpoch;
    abandonPendingProfile();
    _userId.reset();
    _displayName.clear();
    _avatarPng.reset();
    _adminRole.clear();
    _official = false;
    _revision.reset();
    _profileError.clear();
    _lastProfileCheck.reset();
}

std::optional<QString> AuthController::_access()
{
    // The token in memory wins. The stored one is returned without being copied into _accessToken,
    // and a store that cannot be read counts as having no token.
    if (_accessToken && !_accessToken->isEmpty())
        return _accessToken;
    try {
        return _store->readKey(QStringLiteral("access"));
    } catch (...) {
        return std::nullopt;
    }
}

QString AuthController::_requireToken()
{
    const auto token = _access();
    if (!token || token->isEmpty())
        throw ApiException(kNotSignedIn, 401, QStringLiteral("unauthenticated"));
    return *token;
}

// --- sign-in forms ---

QCoro::Task<bool> AuthController::login(QString loginId, QString password)
{
    // The slot is claimed before the first co_await, so a second click cannot send a second login.
    // The parameters are values because a reference could dangle while the request is awaited.
    if (!_begin())
        co_return false;
    try {
        const auto deviceId = _readDeviceValue(QStringLiteral("deviceId"));
        const auto relogin = _readDeviceValue(QStringLiteral("deviceRelogin"));
        const QString noToken;
        QJsonObject body = loginRequestBody(deviceId, relogin, password, loginId);
        const QJsonObject reply =
            co_await _api->send(HttpMethod::Post, QStringLiteral("/auth/login"), noToken, std::move(body));
        // An unknown device gets a challenge instead of tokens. The slot is freed so that
        // verifyDevice() can claim it, and the result is false with no error set;
        // awaitingDeviceCode() tells this case from a failure.
        if (json::flag(reply, u"requires_device_verification")) {
            _deviceChallengeId = json::text(reply, u"challenge_id");
            _awaitingDeviceCode = true;
            _busy = false;
            _notify();
            co_return false;
        }
        // Also clears _busy and sends the signal, so nothing is left to do here on success.
        co_await _acceptTokens(reply);
        co_return true;
    } catch (...) {
        _fail(std::current_exception());
    }
    co_return false;
}

// Common to the device step and the registration; the path and the challenge are what differ. A
// null challenge is sent as JSON null.
QCoro::Task<bool> AuthController::_sendCode(QString path, QJsonValue challenge, QString code)
{
    if (!_begin())
        co_return false;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("challenge_id"), challenge);
        body.insert(QStringLiteral("code"), code);
        const QString noToken;
        const QJsonObject reply = co_await _api->send(HttpMethod::Post, path, noToken, body);
        co_await _acceptTokens(reply);
        co_return true;
    } catch (...) {
        _fail(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> AuthController::verifyDevice(QString code)
{
    // Tested before the challenge, so that a form still running does not get its error text
    // replaced. The slot itself is claimed later, in _sendCode().
    if (_busy)
        co_return false;
    if (!_awaitingDeviceCode || !_deviceChallengeId) {
        // Only the device step's own challenge may go out with a device code.
        _error = kDeviceStepExpired;
        _notify();
        co_return false;
    }
    // A copy, because _acceptTokens() resets _deviceChallengeId before _sendCode() has returned.
    const QJsonValue challenge(*_deviceChallengeId);
    co_return co_await _sendCode(QStringLiteral("/auth/login/verify-device"), challenge, code);
}

void AuthController::cancelDeviceVerification()
{
    // With no device step open, an error from another form stays on show and no signal is sent.
    if (!_awaitingDeviceCode && !_deviceChallengeId)
        return;
    _awaitingDeviceCode = false;
    _deviceChallengeId.reset();
    _error.reset();
    _notify();
}

// Registration and password reset share _challengeId, so starting one replaces the challenge of
// the other. The task returns nothing: the outcome shows in hasChallenge() and errorMessage().
QCoro::Task<void> AuthController::_startCodeFlow(QString path, QJsonObject body)
{
    if (!_begin())
        co_return;
    try {
        _challengeId.reset(); // a failed start leaves no challenge behind
        const QString noToken;
        const QJsonObject reply = co_await _api->send(HttpMethod::Post, path, noToken, body);
        _challengeId = json::text(reply, u"challenge_id");
        _busy = false;
        _notify();
    } catch (...) {
        _fail(std::current_exception());
    }
}

QCoro::Task<void> AuthController::registerStart(QString email, QString password, QString phone, QString publicId)
{
    QJsonObject body{
        {QStringLiteral("public_id"), publicId},
        {QStringLiteral("password"), password},
        {QStringLiteral("platform"), AppConfig::appPlatform()},
        {QStringLiteral("display_name"), AppConfig::appPlatform()},
    };
    // An empty phone or email is left out of the body rather than sent as an empty text; both go
    // out when both are filled in.
    if (!phone.isEmpty())
        body.insert(QStringLiteral("phone"), phone);
    if (!email.isEmpty())
        body.insert(QStringLiteral("email"), email);
    co_await _startCodeFlow(QStringLiteral("/auth/register/start"), body);
}

QCoro::Task<bool> AuthController::registerConfirm(QString code)
{
    // Built apart from the co_await: g++ 12 destroys a conditional temporary there twice.
    const QJsonValue challenge = _challengeId ? QJsonValue(*_challengeId) : QJsonValue();
    co_return co_await _sendCode(QStringLiteral("/auth/register/confirm"), challenge, code);
}

QCoro::Task<void> AuthController::forgot(QString email, QString phone)
{
    QJsonObject body;
    if (!phone.isEmpty())
        body.insert(QStringLiteral("phone"), phone);
    if (!email.isEmpty())
        body.insert(QStringLiteral("email"), email);
    co_await _startCodeFlow(QStringLiteral("/auth/password/forgot"), body);
}

// No tokens come back, so this does not sign in and has to free the slot itself. _challengeId
// survives a success until clearChallenge(), a new code flow or a sign-in drops it.
QCoro::Task<bool> AuthController::resetPassword(QString code, QString newPassword)
{
    if (!_begin())
        co_return false;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("challenge_id"), _challengeId ? QJsonValue(*_challengeId) : QJsonValue());
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("new_password"), newPassword);
        const QString noToken;
        co_await _api->send(HttpMethod::Post, QStringLiteral("/auth/password/reset"), noToken, body);
        _busy = false;
        _notify();
        co_return true;
    } catch (...) {
        _fail(std::current_exception());
    }
    co_return false;
}

void AuthController::clearChallenge()
{
    if (!_challengeId)
        return;
    _challengeId.reset();
    _notify();
}

QCoro::Task<void> AuthController::_acceptTokens(QJsonObject reply)
{
    const auto access = json::text(reply, u"access_token");
    const auto refresh = json::text(reply, u"refresh_token");
    const auto account = json::object(reply, u"account");
    // Checked before any member changes: a reply lacking either token leaves the present session
    // as it was.
    if (!access || access->isEmpty() || !refresh || refresh->isEmpty())
        throw ApiException(QStringLiteral("登录未完成"));

    // A refresh begun under the previous session now finds another epoch when it resumes, and
    // stops before it can save its tokens over the new ones.
    ++_authEpoch;
    _refreshInFlight.forget();

    const auto newUserId = account ? json::text(*account, u"id") : std::nullopt;
    // Both ids must be known and differ. Going from "u1" to "u2" clears the profile; signing in
    // again as "u1", or for the first time with no id yet, keeps it.
    if (newUserId && !newUserId->isEmpty() && _userId && !_userId->isEmpty() && *newUserId != *_userId)
        _clearAccountProfile(); // another account: nothing of the previous one may show
    if (newUserId)
        _userId = newUserId;
    if (const auto pid = account ? json::text(*account, u"public_id") : std::nullopt)
        _publicId = pid;
    _accessToken = access;
    if (const auto device = json::object(reply, u"device")) {
        if (const auto id = json::text(*device, u"id"))
            _deviceId = id;
    }

    const QString writtenPublicId = _publicId.value_or(QString());
    _store->saveSession(*access, *refresh, writtenPublicId, _deviceId,
                        json::text(reply, u"device_relogin_secret"));
    // The id is read back before the sign-in is declared. A mismatch throws to the calling form,
    // which ends in _fail() without reaching the lines below.
    if (_store->readKey(QStringLiteral("publicId")) != writtenPublicId)
        throw ApiException(QStringLiteral("会话未能安全保存。"));

    // Set only after the session has been saved. Clearing _busy here ends the form that called.
    _signedIn = true;
    _status = Status::Ready;
    _awaitingDeviceCode = false;
    _deviceChallengeId.reset();
    _challengeId.reset();
    _busy = false;
    _writeStatus();
    _notify();
    co_return;
}

// --- token refresh ---

QCoro::Task<bool> AuthController::_tryRefresh()
{
    // The lambda is not a coroutine; it only returns the member's task, so its capture is not
    // needed once the call is over.
    co_return co_await _refreshInFlight.run([this] { return _performRefresh(); });
}

QCoro::Task<bool> AuthController::_performRefresh()
{
    // Taking a new number retires work begun under the old one. The checks below compare against
    // it: if this refresh holds 7 and a login moves the epoch to 8, the refresh returns false and
    // saves nothing.
    const quint64 epoch = ++_authEpoch;
    QString access;
    try {
        const auto stored = _store->readKey(QStringLiteral("refresh"));
        if (_disposed || _authEpoch != epoch)
            co_return false;
        QJsonObject body;
        if (stored)
            body.insert(QStringLiteral("refresh_token"), *stored);
        const QString noToken;
        const QJsonObject reply =
            co_await _api->send(HttpMethod::Post, QStringLiteral("/auth/token/refresh"), noToken, body);
        if (_disposed || _authEpoch != epoch)
            co_return false;

        access = json::textOr(reply, u"access_token");
        // A reply may bring no new refresh token. The stored one is then kept, as an empty one
        // saved in its place would end the session at the next refresh.
        const auto refresh = json::text(reply, u"refresh_token") ? json::text(reply, u"refresh_token") : stored;
        if (access.isEmpty())
            co_return false;
        _accessToken = access;
        if (const auto account = json::object(reply, u"account")) {
            if (const auto id = json::text(*account, u"id"))
                _userId = id;
            if (const auto pid = json::text(*account, u"public_id"))
                _publicId = pid;
        }
        // Saved before the account read, so the new tokens are kept even if that read fails or
        // times out.
        _store->saveSession(access, refresh.value_or(QString()), _publicId.value_or(QString()), _deviceId,
                            std::nullopt);
    } catch (const ApiException &e) {
        // A refusal drops the token from memory only if no newer session has begun; other
        // failures, such as a lost connection, leave it in place.
        if ((e.isAuthFailure() || e.status() == 401) && _authEpoch == epoch)
            _accessToken.reset();
        co_return false;
    } catch (...) {
        co_return false;
    }

    try {
        co_await withTimeout(_clock, kRefreshProfileWaitMs, _refreshProfile(access, epoch));
    } catch (...) {
        // The account read is a courtesy here; the new token stands without it.
    }
    // Asked again because a login or logout may have happened during the wait above, and the token
    // fetched here would then no longer be the current one.
    co_return !_disposed && _authEpoch == epoch;
}

QCoro::Task<void> AuthController::_refreshProfile(std::optional<QString> expectedToken,
                                                  std::optional<quint64> expectedAuthEpoch)
{
    // The refresh passes its own epoch and token. Without them the present ones are taken, so only
    // a change during the request makes the reply void.
    const quint64 epoch = expectedAuthEpoch.value_or(_authEpoch);
    const auto token = expectedToken ? expectedToken : _access();
    if (!token || token->isEmpty())
        throw ApiException(kNotSignedIn, 401, QStringLiteral("unauthenticated"));
    if (_disposed || _authEpoch != epoch)
        co_return;
    const QJsonObject reply = co_await _api->send(HttpMethod::Get, QStringLiteral("/auth/me"), *token);
    if (_disposed || _authEpoch != epoch)
        co_return;
    // The token was replaced while the request ran, so the reply describes an older session.
    if (!_accessToken || *_accessToken != *token)
        co_return;
    const auto id = json::text(reply, u"id");
    if (_userId && !_userId->isEmpty() && id && !id->isEmpty() && *id != *_userId)
        co_return; // the reply belongs to another account

    if (id)
        _userId = id;
    if (const auto pid = json::text(reply, u"public_id"))
        _publicId = pid;
    if (const auto device = json::text(reply, u"device_id"))
        _deviceId = device;
    // Unlike the ids above, these are assigned whatever the reply holds, so rights withdrawn on
    // the server do not linger.
    _adminRole = json::textOr(reply, u"admin_role");
    _official = json::flag(reply, u"official");
    _notify();
    // Started but not awaited, so the time limits around this call do not cover the profile read.
    spawn(reloadProfile());
}

// --- restore ---

QCoro::Task<void> AuthController::restore(bool quiet)
{
    if (quiet)
        co_await _restoreInFlight.run([this] { return _runRestore(true); });
    else
        co_await _restoreInFlight.runNew([this] { return _runRestore(false); });
}

QCoro::Task<void> AuthController::_runRestore(bool quiet)
{
    // Each run takes a new number; an older run that comes back late sees the difference and
    // leaves the state alone.
    const quint64 run = ++_restoreEpoch;
    const bool wasSignedIn = _signedIn;
    // A quiet run keeps the present state on screen while it works; only a full one shows Loading.
    if (!quiet) {
        _status = Status::Loading;
        _error.reset();
        _notify();
    }
    _diagnostics->record(QStringLiteral("5_auth_restore_start"),
                         QStringLiteral("cookie=%1 quiet=%2").arg(yesNo(cookieSession()), yesNo(quiet)));
    try {
        co_await withTimeout(_clock, kRestoreTimeoutMs, _restoreBody(run));
    } catch (const TimeoutError &) {
        if (_disposed || _restoreEpoch != run)
            co_return;
        // Moves the number on, so that the body, should it still finish, fails its own check and
        // cannot overwrite the timeout result.
        ++_restoreEpoch;
        _diagnostics->record(QStringLiteral("5_auth_restore_timeout"), QStringLiteral("quiet=") + yesNo(quiet),
                             !quiet, quiet ? std::nullopt : std::optional<QString>(QStringLiteral("auth_timeout")));
        if (quiet) {
            // A slow network must not sign out a user who was signed in when the quiet run began.
            if (wasSignedIn) {
                _signedIn = true;
                _status = Status::Ready;
            }
            _error = QStringLiteral("网络超时，请稍后重试。");
            _notify();
        } else {
            // The stored session is not cleared, so a retry can still restore it.
            _signedIn = false;
            _status = Status::StartupTimeout;
            _error = QStringLiteral("登录状态恢复超时（阶段：5_auth_restore），请检查网络后点击重试。");
            _diagnostics->record(QStringLiteral("8_boot_failed"), QStringLiteral("stage=5_auth_restore reason=timeout"),
                                 true, QStringLiteral("auth_timeout"));
            _writeStatus();
            _notify();
        }
    }
}

QCoro::Task<void> AuthController::_restoreBody(quint64 run)
{
    // The outcome gathers in locals and reaches the members only after the epoch check near the
    // end. The defaults mean signed out, which is what a missing access token leads to.
    bool signedIn = false;
    Status status = Status::SignedOut;
    std::optional<QString> error;

    std::optional<QString> storedAccess;
    bool readable = true;
    try {
        _publicId = _store->readKey(QStringLiteral("publicId"));
        storedAccess = _store->readKey(QStringLiteral("access"));
    } catch (...) {
        readable = false;
    }

    if (!readable) {
        // A damaged session cannot be used; the user signs in again, which replaces it.
        error = QStringLiteral("无法读取已保存的登录状态，请重新登录。");
    } else {
        _deviceId = _readDeviceValue(QStringLiteral("deviceId"));
        // Must be set before _refreshProfile(), which drops its reply when _accessToken does not
        // match the token it sent.
        _accessToken = storedAccess;
        if (storedAccess && !storedAccess->isEmpty()) {
            // C++ does not allow co_await inside a catch handler, so the handler only sets this
            // flag and the refresh runs after it.
            bool needsRefresh = false;
            try {
                co_await _refreshProfile();
                signedIn = true;
                status = Status::Ready;
            } catch (const ApiException &e) {
                // Three ways out: an expired or invalid token asks for a refresh, another
                // authentication failure keeps the signed-out defaults, and the rest counts as an
                // offline start with the user still signed in.
                if (e.code() == u"token_expired" || e.code() == u"invalid_token") {
                    needsRefresh = true;
                } else if (!e.isAuthFailure()) {
                    signedIn = true;
                    status = Status::NetworkError;
                    error = e.message();
                }
            } catch (...) {
                signedIn = true;
                status = Status::NetworkError;
                error = errorText(std::current_exception());
            }
            if (needsRefresh) {
                signedIn = co_await _tryRefresh();
                status = signedIn ? Status::Ready : Status::SignedOut;
            }
        }
    }

    if (_disposed || _restoreEpoch != run)
        co_return;
    _signedIn = signedIn;
    _status = status;
    if (error)
        _error = error;
    _writeStatus();
    if (!signedIn)
        _clearAccountProfile();
    _notify();
}

// --- sign-out ---

void AuthController::_localSignOut()
{
    // The epoch moves before the files go, so that a refresh under way cannot save new tokens into
    // the session being cleared.
    ++_authEpoch;
    _refreshInFlight.forget();
    // Files that cannot be removed must not keep the user signed in here; the members below are
    // reset either way.
    try {
        _store->clearSession();
    } catch (...) {
        qCWarning(lcAuth).noquote() << "session files not cleared:" << errorText(std::current_exception());
    }
    _accessToken.reset();
    _deviceId.reset();
    _signedIn = false;
    _status = Status::SignedOut;
    _writeStatus();
    _clearAccountProfile();
}

QCoro::Task<void> AuthController::logout()
{
    // Both epochs move before the first co_await, so late replies find themselves outdated while
    // the hook and the server call are awaited.
    ++_profileEpoch;
    ++_authEpoch;
    _refreshInFlight.forget();
    abandonPendingProfile();
    // Taken before the copy in memory is dropped, because the server call below still needs it.
    const auto token = _access();
    _accessToken.reset();

    // The exchange empties _onLogout before the hook runs, so a second logout during the wait
    // cannot run it again. The stored files are cleared only in _localSignOut(), so _access() can
    // still find the stored token for the hook.
    if (auto hook = std::exchange(_onLogout, {})) {
        try {
            co_await hook();
        } catch (...) {
            qCDebug(lcAuth).noquote() << "logout hook failed:" << errorText(std::current_exception());
        }
    }
    if (token && !token->isEmpty()) {
        try {
            co_await _api->send(HttpMethod::Post, QStringLiteral("/auth/logout"), *token);
        } catch (...) {
            // signing out here never waits for the server; the token is dropped either way
            qCDebug(lcAuth).noquote() << "server logout failed:" << errorText(std::current_exception());
        }
    }
    _localSignOut();
    _publicId.reset();
    _notify();
}

void AuthController::dispose()
{
    // _restoreEpoch needs no step of its own: the restore code tests _disposed wherever it
    // compares that number.
    _disposed = true;
    ++_profileEpoch;
    ++_authEpoch;
    _refreshInFlight.forget();
    _restoreInFlight.forget();
    disconnect(this, &AuthController::changed, nullptr, nullptr);
}

// Stays outside the busy slot, so it can run beside a form, and its errors go to the caller
// instead of errorMessage().
QCoro::Task<QJsonObject> AuthController::authorized(HttpMethod method, QString path, std::optional<JsonBody> body)
{
    const auto token = _access();
    if (!token || token->isEmpty())
        throw ApiException(kNotSignedIn, std::nullopt, QStringLiteral("unauthenticated"));
    co_return co_await _api->send(method, std::move(path), *token, std::move(body));
}

} // namespace tavro
