import QtQuick
import Tavro

// The transient message bar at the bottom of a page: one message at a time, a new one takes
// the place of the one showing.
Rectangle {
    id: snack
    function show(message: string, ms: int) {
        hideTimer.stop()
        snackText.text = message
        hideTimer.interval = ms > 0 ? ms : 2000
        snack.visible = true
        hideTimer.start()
    }
    function hide() {
        hideTimer.stop()
        snack.visible = false
    }

    objectName: "identitySnack"
    visible: false
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: Math.min(snackText.implicitWidth + 40, parent ? parent.width - 32 : 400)
    height: 44
    radius: 10
    z: 100
    color: TavroTheme.dark ? "#E4E1E6" : "#313033"
    TavroText {
        id: snackText
        objectName: "identitySnackText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, snack.width - 40)
        elide: Text.ElideRight
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.dark ? "#1C1B1F" : "#F4EFF4"
    }
    Timer {
        id: hideTimer
        interval: 2000
        onTriggered: snack.visible = false
    }
}
