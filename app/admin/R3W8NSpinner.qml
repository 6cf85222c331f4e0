import QtQuick
import Tavro

// The console pages' small busy indicator: an arc that turns in steps while running.
Canvas {
    id: spinner
    property bool running: true
    property color color: TavroTheme.primary

    implicitWidth: 32
    implicitHeight: 32
    visible: running
    Accessible.role: Accessible.Indicator
    Accessible.name: "加载中"
    onColorChanged: requestPaint()

    // A few steps a second: with the software renderer every frame costs real CPU.
    Timer {
        interval: 125
        repeat: true
        running: spinner.running && spinner.visible && TavroTheme.motion > 0
        onTriggered: spinner.rotation = (spinner.rotation + 45) % 360
    }
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = spinner.color
        ctx.lineWidth = 3
        ctx.lineCap = "round"
        ctx.beginPath()
        ctx.arc(width / 2, height / 2, width / 2 - 3, 0, Math.PI * 1.4)
        ctx.stroke()
    }
}
