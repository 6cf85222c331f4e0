import QtQuick
import Tavro

// The video call's stage: the large video (or the note in its place) and the
// picture-in-picture box in the top right corner. The box takes no input; the call screen
// lays its own drag target over it.
Rectangle {
    id: stage

    required property CallVideoStageModel model

    objectName: "windowsWebRtcVideoStage"
    color: "#0e1014"

    CallVideoView {
        anchors.fill: parent
        visible: stage.model.largeShowsVideo
        renderer: stage.model.largeRenderer
        mirrored: stage.model.largeMirrored
        cover: false
    }

    Column {
        objectName: "windowsStageNote"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14
        visible: !stage.model.largeShowsVideo && stage.model.hasNote

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 84
            height: 84
            radius: 42
            color: "#2c3340"

            Text {
                anchors.centerIn: parent
                text: stage.model.noteInitial
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 34
            }
        }

        Text {
            width: parent.width
            text: stage.model.noteText
            textFormat: Text.PlainText
            color: "#c4c9d2"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }

    // Drop shadow under the box.
    Rectangle {
        x: box.x - 2
        y: box.y + 3
        width: box.width + 4
        height: box.height + 4
        radius: box.radius + 2
        color: "#66000000"
    }

    Rectangle {
        id: box

        width: 108
        height: 152
        x: stage.width - stage.model.pipRight - width
        y: stage.model.pipTop
        radius: 14
        color: "#1b1f27"
        clip: true
        enabled: false

        CallVideoView {
            anchors.fill: parent
            anchors.margins: 2
            visible: stage.model.pipShowsVideo
            renderer: stage.model.pipRenderer
            mirrored: stage.model.pipMirrored
            cover: true
        }

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: "#e6f2f4f8"
        }
    }
}
