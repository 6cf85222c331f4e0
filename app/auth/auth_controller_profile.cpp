// The account controller's profile (read and repeatable save), account flags and devices.
#include "auth_controller.h"

#include "core/json.h"
#include "session_store.h"
#include "social/ids.h"

#include <QJsonArray>
#include <QLoggingCategory>

// Keeps the account's name and avatar in step with the server, and lists or revokes its devices. A
// save stays in _pendingProfile until a reply shows its mutation id as the profile's revision, the
// server refuses it, or it is abandoned; reads and save replies both go through _acceptProfile,
// which settles that question. Reads and saves each raise _profileEpoch, so a reply that arrives
// after a newer request has begun changes no profile field. reloadProfile does nothing while
// _saving is set.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)

namespace tavro {

namespace {

const QString kIncompleteProfile = QStringLiteral("资料响应不完整，请更新测试服务");

QList<QJsonObject> objectsIn(const QJsonObject &reply, QStringView key)
{
    QList<QJsonObject> out;
    const QJsonValue list = reply.value(key);
    if (!list.isArray())
        return out;
    for (const QJsonValue &item : list.toArray()) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

// A missing key and JSON null both mean "no avatar".
std::optional<QString> optionalAvatar(const QJsonObject &object)
{
    return json::text(object, u"avatar_png");
}

} // namespace

QCoro::Task<void> AuthController::reloadProfile()
{
    if (_saving)
        co_return; // a read never races a save
    co_await _profileInFlight.run([this] { return _readProfile(); });
}

QCoro::Task<void> AuthController::_readProfile()
{
    // Raising the epoch makes this read the newest: an older one still waiting finds its number
    // outdated and leaves the fields alone. From 4, this read takes 5, and a save that starts
    // meanwhile takes 6.
    const quint64 epoch = ++_profileEpoch;
    const quint64 authEpoch = _authEpoch;
    const auto userId = _userId;
    const auto current = [this, epoch, authEpoch] {
        return !_disposed && _profileEpoch == epoch && _authEpoch == authEpoch;
    };
    try {
        const auto token = _access();
        if (!token || token->isEmpty() || !current())
            co_return;
        const QJsonObject reply = co_await withTimeout(
            _clock, kProfileTimeoutMs, _api->send(HttpMethod::Get, QStringLiteral("/auth/profile"), *token));
        // The user id is compared as well, so a profile asked for under one account is not shown
        // under another.
        if (current() && _userId == userId) {
            _acceptProfile(reply);
            _notify();
        }
    } catch (...) {
        if (current()) {
            const auto error = std::current_exception();
            _profileError = errorIs<TimeoutError>(error) ? QStringLiteral("读取个人资料超时，请重试") : errorText(error);
            _notify();
        }
    }
}

void AuthController::_acceptProfile(const QJsonObject &reply)
{
    const auto name = json::text(reply, u"display_name");
    const auto revision = json::text(reply, u"revision");
    const QJsonValue avatarValue = reply.value(QStringLiteral("avatar_png"));
    // The whole reply is checked before a field is touched, so a broken one leaves name, avatar
    // and revision as they were. An avatar of another JSON type, such as a number, is an error,
    // not an absent avatar.
    if (!name || !revision || !(avatarValue.isString() || avatarValue.isUndefined() || avatarValue.isNull()))
        throw StateError(kIncompleteProfile);
    const auto avatar = optionalAvatar(reply);

    if (!_pendingProfile) {
        if (_profileSaveState == ProfileSaveState::Confirmed && revision != _revision)
            _profileSaveState = ProfileSaveState::Idle;
    } else {
        const QJsonObject &pending = *_pendingProfile;
        // A confirmed save has its mutation id as the new revision. For a save from revision r1
        // with mutation id m7, a read of m7 with the same content confirms it, r1 means it has not
        // been applied and can be sent again, and another value, such as r9, is a conflict.
        const bool confirmed = *revision == json::textOr(pending, u"mutation_id")
            && *name == json::textOr(pending, u"display_name") && avatar == _pendingAvatar;
        if (confirmed) {
            _profileSaveState = ProfileSaveState::Confirmed;
            _pendingProfile.reset();
            _pendingAvatar.reset();
        } else {
            _profileSaveState = *revision == json::textOr(pending, u"revision") ? ProfileSaveState::Retryable
                                                                                 : ProfileSaveState::Conflict;
        }
    }
    _displayName = *name;
    _avatarPng = avatar;
    _revision = revision;
    _profileError.clear();
}

QCoro::Task<void> AuthController::saveProfile(QString displayName, std::optional<QString> avatarPng,
                                              std::optional<QString> baseRevision)
{
    if (_saving)
        throw StateError(QStringLiteral("正在保存，请勿重复提交"));
    const auto base = baseRevision ? baseRevision : _revision;
    if (!base)
        throw StateError(QStringLiteral("请先重新加载个人资料"));
    const QString token = _access().value_or(QString());

    QJsonObject body;
    if (_pendingProfile) {
        // While a save is unresolved only the same content may go out again; a different edit
        // would replace the record that later reads need to settle the first one.
        if (json::text(*_pendingProfile, u"display_name") != displayName
            || json::text(*_pendingProfile, u"avatar_png") != avatarPng)
            throw StateError(QStringLiteral("上次提交结果尚未确认，请先重新加载资料"));
        body = *_pendingProfile; // the same request again: same mutation id, same base
    } else {
        body = QJsonObject{{QStringLiteral("display_name"), displayName},
                           {QStringLiteral("revision"), *base},
                           {QStringLiteral("mutation_id"), newRequestId()}};
        if (avatarPng)
            body.insert(QStringLiteral("avatar_png"), *avatarPng);
        // Leaving avatar_png out is taken to mean the avatar stays, so the reply is later compared
        // with the current one.
        _pendingAvatar = avatarPng ? avatarPng : _avatarPng;
    }
    _pendingProfile = body;
    _saving = true;
    _profileSaveState = ProfileSaveState::Sending;
    const quint64 epoch = ++_profileEpoch;
    const auto userId = _userId;
    _notify();

    std::exception_ptr failure;
    try {
        const QJsonObject reply = co_await withTimeout(
            _clock, kProfileTimeoutMs, _api->send(HttpMethod::Patch, QStringLiteral("/auth/profile"), token, body));
        if (_disposed || _profileEpoch != epoch || _userId != userId)
            throw StateError(QStringLiteral("账号状态已变化"));
        if (json::text(reply, u"revision") != json::text(body, u"mutation_id"))
            throw StateError(QStringLiteral("保存结果尚未确认，请重新读取资料"));
        _acceptProfile(reply);
        // The mutation id matched but the name or avatar did not: the fields now hold the server's
        // values, yet the save is unconfirmed and the code below marks it Uncertain.
        if (_profileSaveState != ProfileSaveState::Confirmed)
            throw StateError(QStringLiteral("返回内容与提交不一致，请重新读取资料"));
        _saving = false;
        _notify();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!_disposed && _profileEpoch == epoch) {
        ProfileSaveState state = ProfileSaveState::Uncertain;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            const int status = e.status().value_or(0);
            // Only a clear refusal ends the save: 409 gives Conflict, 400 gives Rejected. After
            // 408, 503 or no status at all the save may still have been applied, so it stays
            // Uncertain and keeps _pendingProfile for a later read or repeat.
            if (e.status() && status != 408 && status < 500)
                state = status == 409 ? ProfileSaveState::Conflict : ProfileSaveState::Rejected;
        } catch (...) {
            // time-outs, broken replies and the checks above leave the save uncertain
        }
        _profileSaveState = state;
        if (state == ProfileSaveState::Uncertain) {
            _profileError = QStringLiteral("提交结果尚未确认；连接恢复后将读取核对，不会自动重复保存");
        } else {
            _pendingProfile.reset();
            _pendingAvatar.reset();
            _profileError = errorText(failure);
        }
    }
    // Released even when the epoch has moved on, or no later save could start.
    _saving = false;
    _notify();
    std::rethrow_exception(failure);
}

void AuthController::abandonPendingProfile()
{
    _pendingProfile.reset();
    _pendingAvatar.reset();
    _profileSaveState = ProfileSaveState::Idle;
}

QCoro::Task<void> AuthController::checkProfile(bool force)
{
    if (!_signedIn)
        co_return;
    const qint64 now = _clock->monotonicMicros();
    if (!force && _lastProfileCheck && (now - *_lastProfileCheck) / 1'000'000 < kProfileCheckIntervalSeconds)
        co_return;
    // Stamped before the read, so a failed read also waits out the interval unless force is set.
    _lastProfileCheck = now;
    co_await reloadProfile();
}

QCoro::Task<void> AuthController::refreshAccountFlags()
{
    try {
        co_await _refreshProfile();
    } catch (...) {
        // the flags keep their last known values until the next read succeeds
    }
}

// An expired token is refreshed and the request repeated once. The flag marks that second round,
// so a token that is again reported expired ends in a local sign-out instead of a loop.
QCoro::Task<QList<QJsonObject>> AuthController::devices(bool retried)
{
    const QString token = _requireToken();
    std::exception_ptr failure;
    try {
        const QJsonObject reply = co_await _api->send(HttpMethod::Get, QStringLiteral("/devices"), token);
        co_return objectsIn(reply, u"devices");
    } catch (const ApiException &e) {
        if (e.code() != u"token_expired" || retried) {
            if (e.isAuthFailure()) {
                _localSignOut();
                _notify();
            }
            throw;
        }
        // co_await is not allowed inside a catch block, so the exception is kept and the refresh
        // runs after it.
        failure = std::current_exception();
    }
    if (co_await _tryRefresh())
        co_return co_await devices(true);
    // token_expired is an authentication failure: without a new token the session is over.
    _localSignOut();
    _notify();
    std::rethrow_exception(failure);
}

QCoro::Task<QList<QJsonObject>> AuthController::securityNotices()
{
    const QString token = _requireToken();
    const QJsonObject reply =
        co_await _api->send(HttpMethod::Get, QStringLiteral("/devices/security-notices"), token);
    co_return objectsIn(reply, u"notices");
}

QCoro::Task<void> AuthController::revokeDevice(QString deviceId)
{
    const QString path = QStringLiteral("/devices/") + pathSegment(deviceId) + QStringLiteral("/revoke");
    co_await _api->send(HttpMethod::Post, path, _access().value_or(QString()));
    // Reached only when the revoke request did not throw. For another device the work ends here;
    // revoking this one must also end the local session.
    if (_deviceId && deviceId == *_deviceId) {
        try {
            // Leftover files must not stop the sign-out, so a failed deletion is only logged.
            _store->clearDeviceTrust();
        } catch (...) {
            qCWarning(lcAuth).noquote() << "device files not removed:" << errorText(std::current_exception());
        }
        _deviceId.reset();
        _localSignOut();
        _error = QStringLiteral("已退出当前设备，请重新登录。");
        _notify();
    }
}

} // namespace tavro
