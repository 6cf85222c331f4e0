import QtQuick
import Tavro

// A thin progress ring: the share `percent` ÷ 100 drawn as an arc, or a turning arc while
// nothing is known yet (0). With `showNumber` the percentage is written inside.
Item {
    id: ring
    property int percent: 0
    property color color: "white"
    property real lineWidth: 2.5
    property bool showNumber: false

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - ring.lineWidth
            ctx.lineWidth = ring.lineWidth
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(ring.color.r, ring.color.g, ring.color.b, 0.3)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = ring.color
            ctx.beginPath()
            const share = ring.percent > 0 ? Math.min(ring.percent, 100) / 100 : 0.25
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + share * 2 * Math.PI)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            running: ring.visible && ring.percent <= 0 && !TavroTheme.reduceMotion
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
    onPercentChanged: {
        if (percent > 0)
            arc.rotation = 0
        arc.requestPaint()
    }
    onColorChanged: arc.requestPaint()

    Text {
        anchors.centerIn: parent
        visible: ring.showNumber && ring.percent > 0
        text: ring.percent
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: ring.color
        textFormat: Text.PlainText
    }
}
