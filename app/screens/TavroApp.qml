import QtQuick
import Tavro

// The root view: the whole window, one screen at a time as the root router decides, with the
// transient message and the diagnostics dialog over it.
Item {
    id: app
    required property TavroAppState appState
    readonly property RootRouter router: appState.router

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    clip: true

    function go(page: int) {
        // Nothing keeps the keyboard focus across a switch of screens.
        app.forceActiveFocus()
        app.router.go(page)
    }

    Rectangle {
        anchors.fill: parent
        color: TavroTheme.background
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Loader {
        id: screen
        objectName: "rootScreen"
        anchors.fill: parent
        sourceComponent: {
            switch (app.router.screen) {
            case RootRouter.VersionSpinner: return versionSplash
            case RootRouter.VersionFailed: return versionFailed
            case RootRouter.ForceUpdate: return forceUpdate
            case RootRouter.StartupSpinner: return startupSplash
            case RootRouter.StartupFailed: return startupFailed
            case RootRouter.Home: return home
            case RootRouter.Register: return registerPage
            case RootRouter.Forgot: return forgotPage
            case RootRouter.Login: return loginPage
            }
            return loginPage
        }
    }

    // Qt 6.4's qmllint does not see the document's ids inside a Component (they resolve at
    // run time); the checks stay on everywhere else.
    // qmllint disable unqualified
    Component {
        id: versionSplash
        TavroSplash { message: "正在连接…"; key: "versionSpinner" }
    }
    Component {
        id: startupSplash
        TavroSplash { message: "正在启动…"; key: "startupSpinner" }
    }
    Component {
        id: versionFailed
        ErrorScreen {
            message: app.router.versionMessage
            messageKey: "versionError"
            retryKey: "retryVersion"
            onRetry: app.router.checkVersion()
            onDiagnostics: diagDialog.openSummary()
        }
    }
    Component {
        id: startupFailed
        ErrorScreen {
            message: app.router.startupErrorText
            messageKey: "startupError"
            retryKey: "retryStartup"
            onRetry: app.router.retryStartup()
            onDiagnostics: diagDialog.openSummary()
        }
    }
    Component {
        id: forceUpdate
        ForceUpdateNotice {
            message: app.router.versionMessage
            latestVersion: app.router.latestVersion
            minVersion: app.router.minVersion
            updateUrl: app.router.updateUrl
        }
    }
    Component {
        id: home
        HomeShell {
            auth: app.router.auth
            appearance: app.appState.appearance
            appState: app.appState
            onAppearanceEdited: app.appState.persist()
            onSignOutRequested: app.router.signOut()
        }
    }
    Component {
        id: loginPage
        LoginPage {
            auth: app.router.auth
            animating: app.router.foreground
            onRegisterRequested: app.go(RootRouter.Registration)
            onForgotRequested: app.go(RootRouter.PasswordReset)
            onSignedIn: app.go(RootRouter.SignIn)
        }
    }
    Component {
        id: registerPage
        RegisterPage {
            auth: app.router.auth
            animating: app.router.foreground
            onBack: app.go(RootRouter.SignIn)
            onDone: app.go(RootRouter.SignIn)
        }
    }
    Component {
        id: forgotPage
        ForgotPage {
            auth: app.router.auth
            animating: app.router.foreground
            onBack: app.go(RootRouter.SignIn)
            onDone: {
                app.forceActiveFocus()
                app.router.passwordResetDone()
            }
        }
    }

    // qmllint enable unqualified

    // A system back request leaves registration and reset for login; on login it passes.
    Keys.onBackPressed: event => event.accepted = app.router.systemBack()

    Rectangle {
        id: toast
        objectName: "transientMessage"
        visible: app.router.transientMessage !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(app.width - 32, toastText.implicitWidth + 32)
        height: toastText.implicitHeight + 24
        radius: 12
        color: TavroTheme.dark ? "#E8E8EA" : "#2D2D31"
        TavroText {
            id: toastText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, app.width - 64)
            text: app.router.transientMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: TavroTheme.dark ? "black" : "white"
            textStyle: TavroTheme.BodyMedium
        }
    }

    DiagnosticsDialog {
        id: diagDialog
        router: app.router
    }

    Connections {
        target: app.Window.window
        function onFrameSwapped() { app.router.firstFrame() }
    }
}
