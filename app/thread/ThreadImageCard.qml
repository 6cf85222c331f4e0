import QtQuick
import QtQuick.Controls
import Tavro

// An image message: the preview at its fitted size, a placeholder of its own size while there
// is none (a tap loads it), the failure with "重试加载" when retrying can help, the upload ring
// or the failed-send layer over it, and the time chip. A tap on the picture opens the original
// (originalReady); a long press asks for the actions sheet (held). Right clicks pass to the
// bubble below.
Item {
    id: card
    property SocialController social
    property var message
    property bool own: false
    property bool highlighted: false
    property string time
    property int mark: Thread.NoMark
    readonly property ImageMessageView view: state
    readonly property string attachmentId: state.attachmentId
    readonly property string requestId: state.clientRequestId
    signal held(Item target, real x, real y)
    signal originalReady(var bytes)
    signal openFailed(string text)

    width: state.size.width
    height: state.size.height

    ImageMessageView {
        id: state
        social: card.social
        message: card.message
        onOriginalReady: (bytes) => card.originalReady(bytes)
        onOpenFailed: (text) => card.openFailed(text)
    }
    // After the current frame: the list places its rows first.
    Component.onCompleted: state.ensureLoadedLater()

    // A press-and-hold on any layer asks for the sheet; right clicks are the bubble's.
    component Press: MouseArea {
        id: press
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressAndHold: (event) => card.held(press, event.x, event.y)
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 14
        color: TavroTheme.surfaceContainerHighest
        border.width: card.highlighted ? 2 : 0
        border.color: "#F2B84B"
    }

    MediaImage {
        id: picture
        anchors.fill: parent
        anchors.margins: card.highlighted ? 2 : 0
        radius: 14
        visible: state.content === ImageMessageView.Shown
        bytes: state.bytes
        // Twice the largest frame: sharp on a 2× screen, small in memory.
        maxDecodeSize: Qt.size(480, 640)
        onStatusChanged: {
            if (status === MediaImage.Ready)
                state.imageDecoded(sourceSize)
            else if (status === MediaImage.Error)
                state.imageBroken()
        }
        Press {
            objectName: "image-preview-" + card.attachmentId
            enabled: state.openable
            cursorShape: state.openable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: state.open()
        }
    }

    // No picture yet: loading, or a tap loads it.
    Item {
        id: placeholder
        objectName: "image-placeholder-" + card.attachmentId
        anchors.fill: parent
        visible: state.content === ImageMessageView.TapToLoad || state.content === ImageMessageView.Loading
        Press {
            enabled: state.content === ImageMessageView.TapToLoad
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: state.load()
        }
        ThreadProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 - height - 6
            width: 22
            height: 22
            lineWidth: 2
            color: TavroTheme.onSurfaceVariant
        }
        Text {
            objectName: "image-status-" + card.attachmentId
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 + 4
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            text: state.content === ImageMessageView.Loading ? "正在加载图片…" : "点击加载图片"
            font.pixelSize: 12 * TavroTheme.fontScale
            color: TavroTheme.onSurfaceVariant
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }

    // The preview failed, or its bytes would not draw.
    Item {
        id: failure
        anchors.fill: parent
        visible: state.content === ImageMessageView.Failed || state.content === ImageMessageView.Broken
        Press {}
        // Lifted a little: the time chip takes the bottom corner.
        Column {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -7
            width: parent.width - 16
            spacing: 4
            ThreadGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 24
                shape: ThreadGlyph.BrokenPicture
                color: TavroTheme.onSurfaceVariant
            }
            Text {
                objectName: "image-error-" + card.attachmentId
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: state.errorText
                font.pixelSize: 12 * TavroTheme.fontScale
                color: TavroTheme.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            AbstractButton {
                id: retry
                objectName: "retry-image-" + card.attachmentId
                visible: state.retryOffered
                anchors.horizontalCenter: parent.horizontalCenter
                width: implicitContentWidth + 20
                height: 26
                onClicked: state.load()
                Accessible.name: "重试加载"
                background: Rectangle {
                    radius: 13
                    color: retry.pressed ? Qt.darker(TavroTheme.primary, 1.15) : TavroTheme.primary
                }
                contentItem: Text {
                    text: "重试加载"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 12 * TavroTheme.fontScale
                    color: TavroTheme.onPrimary
                    textFormat: Text.PlainText
                }
            }
        }
    }

    // Going up: a darkened layer with the upload's ring.
    Rectangle {
        anchors.fill: parent
        radius: 14
        visible: state.sending
        color: Qt.rgba(0, 0, 0, 0.45)
        Press {}
        ThreadProgressRing {
            objectName: "image-progress-" + card.requestId
            anchors.centerIn: parent
            width: 40
            height: 40
            percent: state.uploadProgress
            showNumber: true
        }
    }

    // Not sent: a darkened layer; a tap sends it again.
    Rectangle {
        objectName: "image-retry-" + card.requestId
        anchors.fill: parent
        radius: 14
        visible: state.sendFailed
        color: Qt.rgba(0, 0, 0, 0.5)
        Press {
            enabled: card.requestId !== ""
            onClicked: state.retrySend()
        }
        Column {
            anchors.centerIn: parent
            spacing: 6
            ThreadGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 24
                shape: ThreadGlyph.Refresh
                color: "white"
            }
            Text {
                text: "发送失败，点击重试"
                font.pixelSize: 12 * TavroTheme.fontScale
                color: "white"
                textFormat: Text.PlainText
            }
        }
    }

    ThreadTimeChip {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        time: card.time
        mark: card.own ? card.mark : Thread.NoMark
    }
}
