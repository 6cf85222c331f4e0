import QtQuick
import QtQuick.Templates as T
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

    function go(page) {
        // Nothing keeps the keyboard focus across a switch of screens.
        app.forceActiveFocus()
        router.go(page)
    }

    Rectangle {
        anchors.fill: parent
        color: theme.background
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    Loader {
        id: screen
        objectName: "rootScreen"
        anchors.fill: parent
        sourceComponent: {
            switch (router.screen) {
            case "versionSpinner": return versionSplash
            case "versionFailed": return versionFailed
            case "forceUpdate": return forceUpdate
            case "startupSpinner": return startupSplash
            case "startupFailed": return startupFailed
            case "home": return home
            case "register": return registerPage
            case "forgot": return forgotPage
            default: return loginPage
            }
        }
    }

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
            message: router.versionMessage
            messageKey: "versionError"
            retryKey: "retryVersion"
            onRetry: router.checkVersion()
            onDiagnostics: diagDialog.openSummary()
        }
    }
    Component {
        id: startupFailed
        ErrorScreen {
            message: router.startupErrorText
            messageKey: "startupError"
            retryKey: "retryStartup"
            onRetry: router.retryStartup()
            onDiagnostics: diagDialog.openSummary()
        }
    }
    Component {
        id: forceUpdate
        ForceUpdateNotice {
            message: router.versionMessage
            latestVersion: router.latestVersion
            minVersion: router.minVersion
            updateUrl: router.updateUrl
        }
    }
    Component {
        id: home
        HomeShell {
            auth: router.auth
            appearance: app.appState.appearance
            onAppearanceEdited: app.appState.persist()
            onSignOutRequested: router.signOut()
        }
    }
    Component {
        id: loginPage
        LoginPage {
            auth: router.auth
            animating: router.foreground
            onRegisterRequested: app.go(1)
            onForgotRequested: app.go(2)
            onSignedIn: app.go(0)
        }
    }
    Component {
        id: registerPage
        RegisterPage {
            auth: router.auth
            animating: router.foreground
            onBack: app.go(0)
            onDone: app.go(0)
        }
    }
    Component {
        id: forgotPage
        ForgotPage {
            auth: router.auth
            animating: router.foreground
            onBack: app.go(0)
            onDone: {
                app.forceActiveFocus()
                router.passwordResetDone()
            }
        }
    }

    // A system back request leaves registration and reset for login; on login it passes.
    Keys.onBackPressed: event => event.accepted = router.systemBack()

    Rectangle {
        id: toast
        objectName: "transientMessage"
        visible: router.transientMessage !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(app.width - 32, toastText.implicitWidth + 32)
        height: toastText.implicitHeight + 24
        radius: 12
        color: theme.dark ? "#E8E8EA" : "#2D2D31"
        Text {
            id: toastText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, app.width - 64)
            text: router.transientMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: theme.dark ? "black" : "white"
            font: theme.font("bodyMedium")
        }
    }

    DiagnosticsDialog {
        id: diagDialog
        router: app.router
    }

    Connections {
        target: app.Window.window
        function onFrameSwapped() { router.firstFrame() }
    }
}
