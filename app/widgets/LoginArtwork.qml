import QtQuick
import Tavro

// The decorative picture of the sign-in frame: the still poster with the orb floating over
// it while the application is in the foreground and motion is welcome.
Item {
    id: artwork
    property bool animating: true
    clip: true
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        source: "qrc:/tavro/assets/login/poster.jpg"
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        smooth: true
    }
    AnimatedImage {
        id: orb
        objectName: "loginOrb"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height) * 0.62
        height: width
        source: "qrc:/tavro/assets/login/orb.webp"
        fillMode: Image.PreserveAspectFit
        visible: artwork.animating && !TavroTheme.reduceMotion && status === Image.Ready
        playing: visible
        property real drift: 0
        anchors.verticalCenterOffset: 10 * Math.sin(2 * Math.PI * drift)
        rotation: 12 * Math.sin(2 * Math.PI * drift)
        // The drift is slow (one cycle in 9 s), so a few steps a second look smooth, and
        // each step redraws only the orb's area instead of a frame at every vsync.
        Timer {
            interval: 200
            repeat: true
            running: orb.visible
            onTriggered: orb.drift = (orb.drift + interval / 9000) % 1
        }
    }
}
