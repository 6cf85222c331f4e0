/*
 * Loads the account's login devices and login notices through the account controller and turns
 * their JSON into row maps for QML. setAuth() starts a load, and a successful revoke() runs
 * another while the account is still signed in. _load() raises _epoch and keeps the number; after
 * its awaits it stores its results only if the number still matches, so the latest load decides
 * what is shown. phase() derives the screen from that shared state, and changed() announces it.
 */
#include "device_page.h"

#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/errors.h"
#include "security_presentation.h"

#include <QVariantMap>

namespace tavro {

namespace {

const QString kLoadFailed = QStringLiteral("加载设备失败");

// A missing key or a value that is not a string gives an empty string, so the row builders need no
// checks of their own.
QString field(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

DevicePageState::DevicePageState(QObject *parent)
    : QObject(parent)
{
}

void DevicePageState::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    _auth = auth;
    Q_EMIT authChanged();
    load();
}

DevicePageState::Phase DevicePageState::phase() const
{
    if (_loading)
        return Phase::Loading;
    // Null, not empty, stands for "no error": _load() resets _error to a null string, and an empty
    // but non-null text would still show as Failed.
    if (!_error.isNull())
        return Phase::Failed;
    return _devices.isEmpty() && _notices.isEmpty() ? Phase::Empty : Phase::Shown;
}

QString DevicePageState::_ownDeviceId() const
{
    return _auth && _auth->deviceId() ? *_auth->deviceId() : QString();
}

QVariantList DevicePageState::deviceRows() const
{
    const QString own = _ownDeviceId();
    QVariantList rows;
    for (const QJsonObject &device : _devices) {
        const QString id = field(device, "id");
        const QString name = field(device, "display_name") + QStringLiteral(" (") + field(device, "platform") +
                             QLatin1Char(')');
        const bool revoked = device.value(QLatin1String("revoked")).toBool();
        // Revoked wins over current: with own id "d1", a revoked row "d1" reads 已撤销. The
        // own.isEmpty() test keeps a row without an id from passing as this device when no own id
        // is known.
        QString subtitle = revoked                            ? QStringLiteral("已撤销")
                           : !own.isEmpty() && id == own ? QStringLiteral("当前设备 · 有效")
                                                             : QStringLiteral("有效");
        rows.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("title"), name},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("desktop"), field(device, "platform") == QLatin1String("windows")},
            {QStringLiteral("revocable"), !revoked},
            {QStringLiteral("confirmText"), QStringLiteral("确认撤销设备“") + name + QStringLiteral("”的登录状态吗？")},
        });
    }
    return rows;
}

QVariantList DevicePageState::noticeRows() const
{
    const QString own = _ownDeviceId();
    QVariantList rows;
    for (const QJsonObject &notice : _notices) {
        const bool current = !own.isEmpty() && field(notice, "device_id") == own;
        const QString subtitle = QStringLiteral("登录时间：") + localLoginTime(notice.value(QLatin1String("logged_in_at"))) +
                                 QLatin1Char('\n') +
                                 (current ? QStringLiteral("当前设备的登录记录") : QStringLiteral("设备登录记录")) +
                                 QStringLiteral(" · 如非本人操作，请在下方退出该设备");
        rows.append(QVariantMap{
            {QStringLiteral("id"), field(notice, "id")},
            {QStringLiteral("title"), deviceLabel(notice)},
            {QStringLiteral("subtitle"), subtitle},
        });
    }
    return rows;
}

void DevicePageState::load()
{
    spawn(_load());
}

void DevicePageState::revoke(const QString &deviceId)
{
    spawn(_revoke(deviceId));
}

QCoro::Task<void> DevicePageState::_load()
{
    // Raised before the controller is checked, so setting a null controller also discards a load
    // still in flight; the phase then stays Loading.
    const quint64 epoch = ++_epoch;
    _loading = true;
    _error = QString();
    Q_EMIT changed();
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<DevicePageState> self(this);
    QList<QJsonObject> devices, notices;
    QString error;
    try {
        devices = co_await auth->devices();
        // The controller can be destroyed while devices() is awaited, so the QPointer is tested
        // again before the second call.
        if (auth)
            notices = co_await auth->securityNotices();
    } catch (...) {
        error = userText(std::current_exception(), kLoadFailed);
    }
    if (!self || epoch != _epoch)
        co_return; // the page went away or a newer load runs
    // If the notices fail after the devices arrived, the devices are stored all the same, but
    // phase() reports Failed because it looks at _error first.
    _devices = std::move(devices);
    _notices = std::move(notices);
    _error = error;
    _loading = false;
    Q_EMIT changed();
}

// The id is taken by value so that the coroutine frame owns it across the await; a reference could
// outlast the caller's string.
QCoro::Task<void> DevicePageState::_revoke(QString deviceId)
{
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<DevicePageState> self(this);
    const quint64 epoch = _epoch;
    try {
        co_await auth->revokeDevice(deviceId);
    } catch (...) {
        // The failure is shown only if no load has begun since the request; otherwise that load's
        // outcome stands. The rows stay stored behind the Failed phase.
        if (self && epoch == _epoch) {
            _error = userText(std::current_exception(), kLoadFailed);
            _loading = false;
            Q_EMIT changed();
        }
        co_return;
    }
    // Signing this device out signs the account out: the root leaves for the login screen.
    if (self && auth && auth->signedIn())
        co_await _load();
}

} // namespace tavro
