import QtQuick
import QtQuick.Controls
import Tavro

// A voice message: the round play/pause button (a refresh button when it was not sent), the
// waveform that fills while it plays, the seconds, and a stop button while it plays. What it
// shows is the VoiceMessageView's, which changes only for the message playing. A long press
// asks for the actions sheet (held); right clicks pass to the bubble below.
Item {
    id: card
    property SocialController social
    property var message
    property real maxWidth: 300
    readonly property VoiceMessageView view: voice
    readonly property voiceBubble bubble: voice.bubble
    readonly property string attachmentId: voice.attachmentId
    readonly property string requestId: voice.clientRequestId
    signal held(Item target, real x, real y)

    implicitWidth: Math.min(maxWidth, (stop.visible ? stop.x + stop.width : label.x + label.width))
    implicitHeight: 40
    width: implicitWidth
    height: implicitHeight

    VoiceMessageView {
        id: voice
        social: card.social
        message: card.message
    }

    AbstractButton {
        id: play
        objectName: "voice-card-" + card.attachmentId
        y: (parent.height - height) / 2
        width: 36
        height: 36
        enabled: !card.bubble.failed || voice.canRetry
        Accessible.name: card.bubble.failed ? "重新发送" : card.bubble.playing && !card.bubble.paused ? "暂停" : "播放"
        onClicked: card.bubble.failed ? voice.retrySend() : voice.toggle()
        onPressAndHold: card.held(play, width / 2, height / 2)
        background: Rectangle {
            radius: 18
            color: card.bubble.failed ? TavroTheme.error : TavroTheme.primary
            opacity: play.pressed ? 0.8 : 1
        }
        contentItem: Item {
            ThreadGlyph {
                anchors.centerIn: parent
                width: 18
                height: 18
                shape: card.bubble.failed ? ThreadGlyph.Refresh
                     : card.bubble.playing && !card.bubble.paused ? ThreadGlyph.Pause : ThreadGlyph.Play
                color: TavroTheme.onPrimary
            }
        }
        ThreadProgressRing {
            objectName: "voice-progress-" + card.requestId
            visible: voice.sending
            anchors.centerIn: parent
            width: 42
            height: 42
            lineWidth: 2
            percent: voice.uploadProgress
            color: TavroTheme.primary
        }
    }

    Item {
        id: wave
        objectName: "voice-wave-" + card.attachmentId
        x: play.width + 8
        y: (parent.height - height) / 2
        width: card.bubble.heights.length * 4.5
        height: 28
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onPressAndHold: (event) => card.held(wave, event.x, event.y)
        }
        // One delegate per bar, kept while the bubble changes: only colours and heights move.
        // The delegate is a Component: Qt 6.4's qmllint does not see the card's ids in it.
        // qmllint disable unqualified
        Repeater {
            model: card.bubble.heights.length
            Rectangle {
                required property int index
                x: index * 4.5 + 1
                y: (wave.height - height) / 2
                width: 2.5
                height: card.bubble.heights[index] * 22 + 6
                radius: 2
                color: index < card.bubble.litBars ? TavroTheme.primary
                     : Qt.rgba(TavroTheme.onSurface.r, TavroTheme.onSurface.g, TavroTheme.onSurface.b, 0.28)
            }
        }
        // qmllint enable unqualified
    }

    // Digits of equal width are not in every font: the label keeps the width of its widest
    // form, so the bubble does not shake as the seconds count.
    TextMetrics {
        id: widest
        font: label.font
        text: card.bubble.paused ? "已暂停 888″" : "888″"
    }
    Text {
        id: label
        objectName: "voice-label-" + card.attachmentId
        x: wave.x + wave.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: card.bubble.failed ? implicitWidth : Math.max(implicitWidth, widest.advanceWidth)
        text: card.bubble.label
        font.pixelSize: 13 * TavroTheme.fontScale
        color: card.bubble.failed ? TavroTheme.error : TavroTheme.onSurfaceVariant
        textFormat: Text.PlainText
    }

    AbstractButton {
        id: stop
        objectName: "voice-stop-" + card.attachmentId
        visible: card.bubble.playing
        x: label.x + label.width + 6
        y: (parent.height - height) / 2
        width: 28
        height: 28
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "停止"
        Accessible.name: "停止"
        onClicked: voice.stop()
        background: Rectangle {
            radius: 14
            color: stop.hovered || stop.pressed ? TavroTheme.hover : "transparent"
        }
        contentItem: Item {
            ThreadGlyph {
                anchors.centerIn: parent
                width: 16
                height: 16
                shape: ThreadGlyph.Stop
                color: TavroTheme.onSurfaceVariant
            }
        }
    }
}
