import QtQuick
import Tavro

// An empty, busy or failed state inside a page: a tile with a spinner or an icon, a title,
// a subtitle and an optional retry button (shown when retryable).
Flickable {
    id: panel
    property string title
    property string subtitle
    property string icon        // an image source
    property bool busy: false
    property bool retryable: false
    signal retry()

    contentHeight: Math.max(height, body.implicitHeight + 56)
    clip: true

    Column {
        id: body
        width: Math.min(panel.width - 56, 340)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(28, (panel.height - implicitHeight) / 2)
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 20
            color: TavroTheme.surfaceContainerLow
            Item {
                objectName: "statusSpinner"
                visible: panel.busy
                anchors.centerIn: parent
                width: 28
                height: 28
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: "transparent"
                    border.width: 3
                    border.color: TavroTheme.outlineVariant
                }
                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    color: TavroTheme.primary
                    x: 11
                    y: -1.5
                }
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: panel.busy && TavroTheme.motion > 0
                }
            }
            Image {
                objectName: "statusIcon"
                visible: !panel.busy && panel.icon !== ""
                anchors.centerIn: parent
                width: 28
                height: 28
                source: panel.icon
                sourceSize.width: 28
                sourceSize.height: 28
            }
        }
        Item { width: 1; height: 20 }
        TavroText {
            width: parent.width
            text: panel.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: TavroTheme.TitleMedium
            color: TavroTheme.onSurface
            textFormat: Text.PlainText
        }
        Item { width: 1; height: 8 }
        TavroText {
            width: parent.width
            text: panel.subtitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
            textFormat: Text.PlainText
        }
        Item { width: 1; height: 20; visible: panel.retryable }
        TavroButton {
            objectName: panel.objectName + "Retry"
            visible: panel.retryable
            anchors.horizontalCenter: parent.horizontalCenter
            kind: TavroButton.Outlined
            iconGlyph: TavroIcon.Refresh
            text: "重试"
            onClicked: panel.retry()
        }
    }
}
