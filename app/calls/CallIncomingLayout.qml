import QtQuick
import Tavro

// A call ringing for this client: who calls, how, and the two answers. Nothing is opened
// (microphone, camera) before the user accepts.
TavroBackdrop {
    id: layout
    required property CallScreenState screen

    objectName: "callFullscreenIncoming"

    CallMinimizeButton {
        x: 12
        y: 12
        onClicked: layout.screen.minimize()
    }

    Rectangle {
        objectName: "callIncomingChip"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 20
        width: chipText.implicitWidth + 24
        height: 28
        radius: 14
        color: TavroTheme.primaryContainer
        TavroText {
            id: chipText
            anchors.centerIn: parent
            text: layout.screen.incomingChip
            textStyle: TavroTheme.LabelSmall
            color: TavroTheme.primary
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        CallPeerAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            initial: layout.screen.initial
            size: layout.height < 600 ? 72 : 112 // short windows keep the controls in view
        }
        Item { width: 1; height: 4 }
        TavroText {
            objectName: "callPeerName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: layout.screen.peerName
            textStyle: TavroTheme.HeadlineSmall
            color: TavroTheme.onSurface
            elide: Text.ElideRight
        }
        TavroText {
            objectName: "callStatusText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: layout.screen.statusLine
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.onSurface
            wrapMode: Text.Wrap
        }
        TavroText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "接听前不会开启麦克风或摄像头"
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: layout.height < 600 ? 8 : 28 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 72
            RoundCallButton {
                actionKey: "callRejectButton"
                icon: CallIcon.HangUp
                label: "拒绝"
                diameter: 68
                background: "#e5484d" // red ends a call, in both themes
                onPressed: layout.screen.answer(false)
            }
            RoundCallButton {
                actionKey: "callAcceptButton"
                icon: layout.screen.videoCall ? CallIcon.Camera : CallIcon.Phone
                label: "接听"
                diameter: 68
                background: "#1fa855" // green answers one
                onPressed: layout.screen.answer(true)
            }
        }
    }
}
