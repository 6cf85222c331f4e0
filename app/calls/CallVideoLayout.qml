import QtQuick
import QtQuick.Templates as T
import Tavro

// A video call: the header with the peer and the status (or the quality note), the stage with
// the engine's videos and the picture-in-picture box the user taps to swap and drags to move,
// and the control bar. The stage keeps at least 180 px; a window too short for the three bands
// clips the control bar.
Rectangle {
    id: layout
    required property CallScreenState screen
    readonly property real stageHeight: layout.screen.videoStageHeight(height)

    objectName: "callFullscreenVideo"
    color: "#0e1014"
    clip: true

    Rectangle {
        id: header
        objectName: "callVideoHeader"
        width: parent.width
        height: layout.screen.videoHeaderHeight
        color: "#e6181c23"
        z: 1

        CallMinimizeButton {
            id: minimize
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            onClicked: layout.screen.minimize()
        }
        Column {
            anchors.left: minimize.right
            anchors.leftMargin: 8
            anchors.right: chip.visible ? chip.left : parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            TavroText {
                objectName: "callPeerName"
                width: parent.width
                text: layout.screen.peerName
                textStyle: TavroTheme.TitleMedium
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            TavroText {
                objectName: "callStatusText"
                width: parent.width
                text: layout.screen.statusLine
                textStyle: TavroTheme.BodySmall
                color: "#c4c9d2"
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        T.AbstractButton {
            id: chip
            objectName: "callHeaderSwapButton"
            visible: layout.screen.durationShown
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: chipRow.implicitWidth + 24
            implicitHeight: 32
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: "切换主副画面"
            onClicked: layout.screen.swapVideos()
            background: Rectangle { radius: 16; color: chip.pressed ? "#55ffffff" : "#33ffffff" }
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                CallIcon { width: 18; height: 18; glyph: CallIcon.Swap; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                TavroText {
                    objectName: "callDurationText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: layout.screen.duration
                    textStyle: TavroTheme.LabelSmall
                    color: "white"
                }
            }
            TavroFocusRing { shown: chip.visualFocus; radius: 16 }
        }
    }

    Item {
        id: stage
        objectName: "callVideoStage"
        y: header.height
        width: parent.width
        height: layout.stageHeight
        clip: true

        CallVideoStage {
            anchors.fill: parent
            visible: layout.screen.stage.present
            model: layout.screen.stage
        }

        // Taps swap the two videos; drags move the box, which follows the pointer.
        MouseArea {
            id: pip
            objectName: "callPipTouchTarget"
            property point last
            property bool dragged: false
            // Over the engine's box; without a stage there is no box to move.
            visible: layout.screen.stage.present
            x: stage.width - layout.screen.pipRight - width
            y: layout.screen.pipTop
            width: 108
            height: 152
            Accessible.role: Accessible.Button
            Accessible.name: "切换主副画面"
            Accessible.onPressAction: layout.screen.swapVideos()
            onPressed: (mouse) => {
                pip.last = pip.mapToItem(stage, mouse.x, mouse.y)
                pip.dragged = false
            }
            onPositionChanged: (mouse) => {
                const at = pip.mapToItem(stage, mouse.x, mouse.y)
                const dx = at.x - pip.last.x, dy = at.y - pip.last.y
                if (!pip.dragged && Math.abs(dx) + Math.abs(dy) < 4)
                    return
                pip.dragged = true
                pip.last = at
                layout.screen.dragPip(dx, dy, stage.width, stage.height)
            }
            onClicked: {
                if (!pip.dragged)
                    layout.screen.swapVideos()
            }

            Rectangle {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                anchors.horizontalCenter: parent.horizontalCenter
                width: pipCaption.implicitWidth + 12
                height: pipCaption.implicitHeight + 4
                radius: height / 2
                color: "#99000000"
                TavroText {
                    id: pipCaption
                    anchors.centerIn: parent
                    text: layout.screen.pipCaption
                    textStyle: TavroTheme.LabelSmall
                    color: "white"
                }
            }
        }
    }

    Rectangle {
        id: controls
        objectName: "callVideoControls"
        y: stage.y + stage.height
        width: parent.width
        height: layout.screen.videoControlsHeight
        color: "#e6181c23"

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 18
            spacing: 16
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                RoundCallButton {
                    actionKey: "callMuteButton"
                    icon: layout.screen.micMuted ? CallIcon.MicOff : CallIcon.Mic
                    label: layout.screen.muteLabel
                    diameter: 52
                    background: layout.screen.micMuted ? "white" : "#33ffffff"
                    foreground: layout.screen.micMuted ? "#0e1014" : "white"
                    labelColor: "#c4c9d2"
                    onPressed: layout.screen.toggleMute()
                }
                RoundCallButton {
                    actionKey: "callCameraButton"
                    icon: layout.screen.cameraOff ? CallIcon.CameraOff : CallIcon.Camera
                    label: layout.screen.cameraLabel
                    diameter: 52
                    background: layout.screen.cameraOff ? "white" : "#33ffffff"
                    foreground: layout.screen.cameraOff ? "#0e1014" : "white"
                    labelColor: "#c4c9d2"
                    onPressed: layout.screen.toggleCamera()
                }
                RoundCallButton {
                    actionKey: "callFlipCameraButton"
                    icon: CallIcon.Flip
                    label: "翻转镜头"
                    diameter: 52
                    labelColor: "#c4c9d2"
                    onPressed: layout.screen.flipCamera()
                }
                RoundCallButton {
                    actionKey: "callSwitchAudioButton"
                    icon: CallIcon.Phone
                    label: "转语音"
                    diameter: 52
                    labelColor: "#c4c9d2"
                    onPressed: layout.screen.switchToAudio()
                }
            }
            RoundCallButton {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
                actionKey: "callEndButton"
                pill: true
                icon: CallIcon.HangUp
                label: layout.screen.endLabel
                background: "#e5484d" // red ends a call, in both themes
                onPressed: layout.screen.hangUp()
            }
        }
    }
}
