#pragma once

#include "auth/auth_controller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include "core/clock.h"

namespace fenra {
class AppLifecycle;
enum class AppLifecycleState;
} // namespace fenra

namespace tavro {

class StartupDiagnostics;

// The root router: runs the version gate, hands over to the session restore, decides the
// whole screen for the life of the process and revalidates when the application comes back
// from the background. The gate is the only place that starts the first restore, so a
// signed-in user never reaches the home shell before the server has accepted this version.
class RootRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application state")
    Q_PROPERTY(tavro::AuthController *auth READ auth CONSTANT)
    Q_PROPERTY(tavro::RootRouter::Screen screen READ screen NOTIFY changed)
    Q_PROPERTY(bool checkingVersion READ checkingVersion NOTIFY changed)
    Q_PROPERTY(tavro::RootRouter::AuthPage authPage READ authPage NOTIFY changed)
    Q_PROPERTY(tavro::RootRouter::VersionPhase versionPhase READ versionPhase NOTIFY changed)
    Q_PROPERTY(QString versionMessage READ versionMessage NOTIFY changed)
    Q_PROPERTY(QString updateUrl READ updateUrl NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QString minVersion READ minVersion NOTIFY changed)
    Q_PROPERTY(QString startupErrorText READ startupErrorText NOTIFY changed)
    Q_PROPERTY(QString transientMessage READ transientMessage NOTIFY changed)
    Q_PROPERTY(bool foreground READ foreground NOTIFY changed)

public:
    // The whole screens, one at a time.
    enum class Screen {
        VersionSpinner,
        VersionFailed,
        ForceUpdate,
        StartupSpinner,
        StartupFailed,
        Home,
        Login,
        Register,
        Forgot,
    };
    Q_ENUM(Screen)
    // The version gate: Checking, then Ok, Required (final) or Failed (until a retry).
    enum class VersionPhase { Checking, Failed, Required, Ok };
    Q_ENUM(VersionPhase)
    // The sign-in screen shown while signed out.
    enum class AuthPage { SignIn, Registration, PasswordReset };
    Q_ENUM(AuthPage)

    static constexpr qint64 kVersionTimeoutMs = 12'000;
    static constexpr qint64 kTransientMs = 4'000;

    struct Dependencies {
        AuthController *auth = nullptr;          // created and owned by the router when null
        fenra::AppLifecycle *lifecycle = nullptr; // no foreground handling when null
        StartupDiagnostics *diagnostics = nullptr; // the process-wide record when null
    };

    explicit RootRouter(Dependencies deps, QObject *parent = nullptr);
    ~RootRouter() override;

    // Starts the version gate. Called once, when the root view is mounted.
    void start();
    // Stops observing the lifecycle and the controller, and disposes an owned controller.
    void dispose();

    AuthController *auth() const { return _auth; }
    Screen screen() const;
    bool checkingVersion() const { return _checkingVersion; }
    AuthPage authPage() const { return _authPage; }
    VersionPhase versionPhase() const { return _versionPhase; }
    const QString &versionMessage() const { return _versionMessage; }
    const QString &updateUrl() const { return _updateUrl; }
    const QString &latestVersion() const { return _latestVersion; }
    const QString &minVersion() const { return _minVersion; }
    QString startupErrorText() const;
    const QString &transientMessage() const { return _transient; }
    // The application is in the foreground (or no lifecycle has been reported).
    bool foreground() const;

    // The version gate; its retry button and the resume handler run it again.
    QCoro::Task<void> _checkVersion();
    Q_INVOKABLE void checkVersion();
    // Switches the sign-in screen.
    Q_INVOKABLE void go(tavro::RootRouter::AuthPage page);
    // The reset screen finished: back to login with a short notice.
    Q_INVOKABLE void passwordResetDone();
    // The start-up error screen's retry: a full restore.
    Q_INVOKABLE void retryStartup();
    // A system back request; true when the router took it (back to login).
    Q_INVOKABLE bool systemBack();
    // The first frame is on screen.
    Q_INVOKABLE void firstFrame();
    // A short message at the bottom of the window for 4 s.
    Q_INVOKABLE void showTransient(const QString &text);
    // The diagnostics summary, and copying it to the clipboard with its notice.
    Q_INVOKABLE QString diagnosticsSummary() const;
    Q_INVOKABLE void copyDiagnostics(const QString &summary);
    // The home shell's confirmed sign-out.
    Q_INVOKABLE void signOut();

    void onLifecycle(fenra::AppLifecycleState state);

Q_SIGNALS:
    void changed();

private:
    void _notify();
    void _versionFailed(std::exception_ptr error);
    QCoro::Task<void> _restoreThenCheckBuild();

    QPointer<AuthController> _auth;
    bool _ownsAuth = false;
    QPointer<fenra::AppLifecycle> _lifecycle;
    StartupDiagnostics *_diagnostics;
    bool _disposed = false;
    bool _firstFrameSeen = false;
    bool _inBackground = false;

    bool _checkingVersion = false;
    AuthPage _authPage = AuthPage::SignIn;
    VersionPhase _versionPhase = VersionPhase::Checking;
    QString _versionMessage;
    QString _updateUrl;
    QString _latestVersion;
    QString _minVersion;
    QString _transient;
    TimerPtr _transientTimer;
};

// Which whole screen the application shows, by the first rule that matches: the version
// gate's splash, failure or forced update, the restore splash, the start-up failure, the
// signed-in home, then the sign-in screen of `authPage`.
RootRouter::Screen rootScreen(RootRouter::VersionPhase versionPhase, AuthController::Status authStatus, bool signedIn,
                              RootRouter::AuthPage authPage);

} // namespace tavro
