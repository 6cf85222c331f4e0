/*
 * Turns the version check, the session state and lifecycle changes into one screen value, with a
 * single changed() signal telling the view to read everything again. Control starts at the version
 * request; acceptance leads to the session restore, then to the build check, while a failure or a
 * required update stops there. The screen is computed on each read instead of being stored, so the
 * code only has to update its inputs and notify. The asynchronous steps guard themselves with a
 * QPointer and the disposed flag, because the router can go away while they wait.
 */
#include "root_router.h"

#include "app_update/build_check_io.h"
#include "auth/auth_controller.h"
#include "config.h"
#include "core/async.h"
#include "core/errors.h"
#include "diagnostics/startup_diagnostics.h"

#include <fenra/app_context.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>

namespace tavro {

namespace {

const QString kStageSuffix = QStringLiteral("（阶段：4_version_check）");
// The client's own failures carry no sentence for the user; the gate then says what it knows.
const QString kVersionUnconfirmed = QStringLiteral("暂时无法确认软件版本，请稍后重试。");

// A value that is not a JSON string counts as absent: {"latest_version": 42} yields the fallback,
// since toString() returns an empty string for a number.
QString textOr(const QJsonObject &reply, const char *key, const QString &fallback = {})
{
    const QString text = reply.value(QLatin1String(key)).toString();
    return text.isEmpty() ? fallback : text;
}

} // namespace

// Order matters: no session state is looked at until the phase is Ok. With Ok, NetworkError and a
// signed-in user the result is Home, while the same error signed out gives StartupFailed.
// StartupTimeout gives StartupFailed in both cases.
RootRouter::Screen rootScreen(RootRouter::VersionPhase versionPhase, AuthController::Status authStatus, bool signedIn,
                              RootRouter::AuthPage authPage)
{
    using Screen = RootRouter::Screen;
    using Status = AuthController::Status;
    switch (versionPhase) {
    case RootRouter::VersionPhase::Checking:
        return Screen::VersionSpinner;
    case RootRouter::VersionPhase::Failed:
        return Screen::VersionFailed;
    case RootRouter::VersionPhase::Required:
        return Screen::ForceUpdate;
    case RootRouter::VersionPhase::Ok:
        break;
    }
    if (authStatus == Status::Loading)
        return Screen::StartupSpinner;
    if (authStatus == Status::StartupTimeout || (authStatus == Status::NetworkError && !signedIn))
        return Screen::StartupFailed;
    if (signedIn)
        return Screen::Home;
    switch (authPage) {
    case RootRouter::AuthPage::Registration:
        return Screen::Register;
    case RootRouter::AuthPage::PasswordReset:
        return Screen::Forgot;
    case RootRouter::AuthPage::SignIn:
        break;
    }
    return Screen::Login;
}

RootRouter::RootRouter(Dependencies deps, QObject *parent)
    : QObject(parent)
    , _auth(deps.auth)
    , _lifecycle(deps.lifecycle)
    , _diagnostics(deps.diagnostics ? deps.diagnostics : &StartupDiagnostics::instance())
{
    // A controller made here is a child of the router and is also disposed by it; one passed in is
    // only observed, so its owner must dispose it.
    if (!_auth) {
        _auth = new AuthController(this);
        _ownsAuth = true;
    }
    connect(_auth, &AuthController::changed, this, &RootRouter::_notify);
    if (_lifecycle)
        connect(_lifecycle, &fenra::AppLifecycle::stateChanged, this, &RootRouter::onLifecycle);
}

RootRouter::~RootRouter()
{
    dispose();
}

void RootRouter::start()
{
    checkVersion();
}

// Safe to call before destruction, since the destructor's second call returns at the flag. The
// flag is set and the signals are cut before an owned controller is disposed, so nothing it emits
// while shutting down reaches the view.
void RootRouter::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    if (_lifecycle)
        disconnect(_lifecycle, nullptr, this, nullptr);
    if (_auth) {
        disconnect(_auth, nullptr, this, nullptr);
        if (_ownsAuth)
            _auth->dispose();
    }
    _transientTimer.reset();
}

void RootRouter::_notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

RootRouter::Screen RootRouter::screen() const
{
    return rootScreen(_versionPhase, _auth->status(), _auth->signedIn(), _authPage);
}

QString RootRouter::startupErrorText() const
{
    const QString error = _auth->errorMessage();
    return error.isEmpty() ? QStringLiteral("启动失败") : error;
}

void RootRouter::checkVersion()
{
    spawn(_checkVersion());
}

QCoro::Task<void> RootRouter::_checkVersion()
{
    // One check at a time: a retry press or a resume during a running request is dropped, and the
    // first request decides the result.
    if (_checkingVersion || _disposed)
        co_return;
    _checkingVersion = true;
    _versionPhase = VersionPhase::Checking;
    _versionMessage.clear();
    _notify();
    _diagnostics->record(QStringLiteral("4_version_check_start"));

    QPointer<RootRouter> self(this);
    const QString path = QStringLiteral("/app/version?platform=%1&version=%2")
                             .arg(AppConfig::appPlatform(), AppConfig::appVersion());
    QJsonObject reply;
    // The exception is kept rather than handled in the catch block, so that success and failure
    // both pass the liveness checks below before any member is touched.
    std::exception_ptr failure;
    try {
        reply = co_await withTimeout(&_auth->clock(), kVersionTimeoutMs, _auth->api().send(HttpMethod::Get, path));
    } catch (...) {
        failure = std::current_exception();
    }
    // The router may have been destroyed during the wait; self must be tested before even
    // _checkingVersion is written.
    if (!self)
        co_return;
    _checkingVersion = false;
    if (_disposed)
        co_return;
    if (failure) {
        _versionFailed(failure);
        co_return;
    }

    // Only a JSON true blocks the user. A reply without the field, or with another type, reads as
    // false and the version is accepted.
    if (reply.value(QLatin1String("update_required")).toBool()) {
        _diagnostics->record(QStringLiteral("4_version_check_done"), QStringLiteral("update_required=true"));
        _versionPhase = VersionPhase::Required;
        _versionMessage = textOr(reply, "message", QStringLiteral("当前版本过低，请更新后再使用。"));
        _updateUrl = textOr(reply, "update_url");
        _latestVersion = textOr(reply, "latest_version");
        _minVersion = textOr(reply, "min_version");
        _notify();
        co_return;
    }
    _diagnostics->record(QStringLiteral("4_version_check_done"), QStringLiteral("ok"));
    _versionPhase = VersionPhase::Ok;
    _notify();
    // Spawned after the phase is Ok and announced, so the screen already follows the session state
    // when the restore begins.
    spawn(_restoreThenCheckBuild());
}

QCoro::Task<void> RootRouter::_restoreThenCheckBuild()
{
    QPointer<RootRouter> self(this);
    try {
        co_await _auth->restore();
    } catch (...) {
        // The controller reports its own failures in its state.
    }
    // The build check follows a failed restore as well as a successful one, but not a router that
    // was destroyed or disposed meanwhile.
    if (self && !_disposed)
        co_await checkForNewBuild();
}

void RootRouter::_versionFailed(std::exception_ptr error)
{
    const bool timeout = errorIs<TimeoutError>(error);
    const QString category = timeout ? QStringLiteral("version_timeout") : QStringLiteral("version_network");
    const QString text = errorText(error);
    _diagnostics->record(QStringLiteral("4_version_check_failed"), timeout ? QStringLiteral("timeout") : text, true, category);
    _diagnostics->record(QStringLiteral("8_boot_failed"), QStringLiteral("stage=4_version_check reason=") + category, true,
                         category);
    // The timeout sentence already names the stage, so the suffix is added only to the other
    // failures. An error without a user sentence reads "暂时无法确认软件版本，请稍后重试。（阶段：4_version_check）".
    _versionPhase = VersionPhase::Failed;
    _versionMessage = timeout ? QStringLiteral("连接服务器超时（阶段：4_version_check），请检查网络后重试。")
                              : userText(error, kVersionUnconfirmed) + kStageSuffix;
    _notify();
}

void RootRouter::go(AuthPage page)
{
    if (page == _authPage)
        return;
    _authPage = page;
    _notify();
}

void RootRouter::passwordResetDone()
{
    go(AuthPage::SignIn);
    showTransient(QStringLiteral("密码已重置，请使用新密码登录"));
}

// The version gate is not repeated, because the start-up failure screen can only appear once the
// phase is Ok.
void RootRouter::retryStartup()
{
    spawn(_auth->restore());
}

bool RootRouter::systemBack()
{
    // Tests the visible screen, not _authPage: that field keeps its value while Home or a splash
    // is showing, and a back request there must not be taken.
    if (screen() != Screen::Register && screen() != Screen::Forgot)
        return false;
    go(AuthPage::SignIn);
    return true;
}

void RootRouter::firstFrame()
{
    if (_firstFrameSeen)
        return;
    _firstFrameSeen = true;
    _diagnostics->record(QStringLiteral("3_first_frame"));
}

void RootRouter::showTransient(const QString &text)
{
    _transient = text;
    QPointer<RootRouter> self(this);
    // The callback captures a QPointer instead of this, so firing after the router is gone does
    // nothing. The view is notified twice per message, once to show it and once to clear it.
    _transientTimer = _auth->clock().singleShot(kTransientMs, [self] {
        if (!self)
            return;
        self->_transient.clear();
        self->_notify();
    });
    _notify();
}

QString RootRouter::diagnosticsSummary() const
{
    return _diagnostics->summary();
}

void RootRouter::copyDiagnostics(const QString &summary)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(summary);
    showTransient(QStringLiteral("已复制诊断信息（不含账号与密钥）"));
}

bool RootRouter::foreground() const
{
    // Stricter than the background flag in onLifecycle: any state but Resumed gives false here,
    // while only Hidden or Paused set that flag.
    return !_lifecycle || _lifecycle->state() == fenra::AppLifecycleState::Resumed;
}

// No screen is chosen here; Login appears once the controller reports the user as signed out and
// emits changed().
void RootRouter::signOut()
{
    spawn(_auth->logout());
}

void RootRouter::onLifecycle(fenra::AppLifecycleState state)
{
    using fenra::AppLifecycleState;
    if (_disposed)
        return;
    _notify(); // the artwork follows the foreground
    // Only hiding counts as leaving: losing the focus is not a pause.
    if (state == AppLifecycleState::Hidden || state == AppLifecycleState::Paused) {
        _inBackground = true;
        return;
    }
    // Work is done only on the first Resumed after a Hidden or Paused. A window that merely lost
    // focus and regained it stops here.
    if (state != AppLifecycleState::Resumed || !_inBackground)
        return;
    _inBackground = false;

    _diagnostics->record(QStringLiteral("app_resumed"));
    spawn(checkForNewBuild());
    // Returning here avoids a second restore, as the gate starts one itself when it passes. In
    // Checking or Required, the resume does no more than the build check.
    if (_versionPhase == VersionPhase::Failed) {
        checkVersion();
        return;
    }
    if (_versionPhase != VersionPhase::Ok)
        return;
    using Status = AuthController::Status;
    const Status status = _auth->status();
    // Signed out, only a failed start is retried, so a user at the login form is left alone.
    // Signed in, the session is restored with true unless a load is already running.
    if (!_auth->signedIn() && (status == Status::StartupTimeout || status == Status::NetworkError))
        spawn(_auth->restore());
    else if (_auth->signedIn() && status != Status::Loading)
        spawn(_auth->restore(true));
}

} // namespace tavro
