import QtQuick
import Tavro

// The page's message bar: a new message replaces the one showing.
Rectangle {
    id: toast
    function show(message: string) {
        toastText.text = message
        visible = true
        toastTimer.restart()
    }
    visible: false
    z: 10
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(parent.width - 32, toastText.implicitWidth + 32)
    height: toastText.implicitHeight + 20
    radius: 10
    color: TavroTheme.onSurface
    TavroText {
        id: toastText
        objectName: "friendsToastText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, toast.width - 32)
        textFormat: Text.PlainText
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.surface
        elide: Text.ElideRight
    }
    // How long the bar stays is presentation, not a time limit of the session.
    Timer {
        id: toastTimer
        interval: 4000
        onTriggered: toast.visible = false
    }
}
