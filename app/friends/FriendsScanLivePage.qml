import QtQuick
import QtQuick.Templates as T
import Tavro

// The live scanner. This desktop has no camera path: the page explains that and is left
// only by going back, which gives back no code.
Rectangle {
    id: page
    signal closed(string text)
    color: "black"
    Keys.onEscapePressed: page.closed("")
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

    Item {
        id: titleBar
        width: parent.width
        height: 56
        T.AbstractButton {
            id: back
            objectName: "scanLiveBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            Accessible.name: "返回"
            onClicked: page.closed("")
            contentItem: Item { TavroIcon { anchors.centerIn: parent; glyph: TavroIcon.Back; color: "white" } }
            TavroFocusRing { shown: back.visualFocus }
        }
        Text {
            x: 60
            anchors.verticalCenter: parent.verticalCenter
            text: "扫一扫"
            font.pixelSize: 20
            color: "white"
        }
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
        Text {
            objectName: "scanLiveUnsupported"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -24
            width: Math.min(parent.width - 48, 220) // inside the viewfinder's frame
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "当前设备没有可用摄像头，请从相册识别。"
            font.pixelSize: 15
            color: "white"
        }
        // The viewfinder: everything but the frame dimmed, the frame outlined.
        Canvas {
            id: frame
            anchors.fill: parent
            enabled: false
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const s = Math.max(200, Math.min(280, 0.62 * Math.min(width, height)))
                const x = width / 2 - s / 2
                const y = height / 2 - 24 - s / 2
                ctx.beginPath()
                ctx.rect(0, 0, width, height)
                ctx.roundedRect(x, y, s, s, 12, 12)
                ctx.fillStyle = Qt.rgba(0, 0, 0, 0x88 / 255)
                ctx.fillRule = Qt.OddEvenFill
                ctx.fill()
                ctx.beginPath()
                ctx.roundedRect(x, y, s, s, 12, 12)
                ctx.lineWidth = 2
                ctx.strokeStyle = "white"
                ctx.stroke()
            }
        }
        Text {
            objectName: "scanLiveHint"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 48
            text: "将二维码放入框内"
            font.pixelSize: 16
            color: "white"
        }
    }
}
