import QtQuick
import Tavro

// A voice call, and a video call before it has been answered or after it went to voice: the
// peer, the status line, the clock once media flows, and mute, end and system audio.
TavroBackdrop {
    id: layout
    required property CallScreenState screen

    objectName: "callFullscreenAudio"

    CallMinimizeButton {
        x: 12
        y: 12
        onClicked: layout.screen.minimize()
    }

    TavroText {
        objectName: "callDurationText"
        visible: layout.screen.durationShown
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        text: layout.screen.duration
        textStyle: TavroTheme.TitleMedium
        color: TavroTheme.onSurface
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
        Text {
            visible: layout.screen.durationShown
            anchors.horizontalCenter: parent.horizontalCenter
            text: layout.screen.duration
            textFormat: Text.PlainText
            color: TavroTheme.onSurface
            font.pixelSize: 34
            font.weight: Font.Light
        }
        Item { width: 1; height: layout.height < 600 ? 8 : 28 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40
            RoundCallButton {
                actionKey: "callMuteButton"
                anchors.bottom: parent.bottom
                icon: layout.screen.micMuted ? CallIcon.MicOff : CallIcon.Mic
                label: layout.screen.muteLabel
                diameter: 58
                background: layout.screen.micMuted ? TavroTheme.onSurface : TavroTheme.surfaceContainerHighest
                foreground: layout.screen.micMuted ? TavroTheme.surface : TavroTheme.onSurface
                onPressed: layout.screen.toggleMute()
            }
            RoundCallButton {
                actionKey: "callEndButton"
                anchors.bottom: parent.bottom
                icon: CallIcon.HangUp
                label: layout.screen.endLabel
                diameter: 68
                background: "#e5484d" // red ends a call, in both themes
                onPressed: layout.screen.hangUp()
            }
            RoundCallButton {
                actionKey: "callSpeakerButton"
                anchors.bottom: parent.bottom
                icon: CallIcon.SpeakerOff
                label: "系统音频"
                diameter: 58
                background: TavroTheme.surfaceContainerHighest
                foreground: TavroTheme.onSurface
                onPressed: layout.screen.toggleSpeaker()
            }
        }
    }
}
