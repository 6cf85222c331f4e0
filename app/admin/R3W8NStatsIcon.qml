import QtQuick
import Tavro

// The statistics cards' line icons: a server, stacked layers and a storage drum.
Canvas {
    id: icon

    enum Glyph { None, Server, Layers, Storage }

    property int glyph: R3W8NStatsIcon.None
    property color color: "black"

    implicitWidth: 20
    implicitHeight: 20
    Accessible.ignored: true
    onGlyphChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = Math.max(1.5, width / 12)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const w = width, h = height
        ctx.beginPath()
        switch (icon.glyph) {
        case R3W8NStatsIcon.Server:
            ctx.roundedRect(w * 0.12, h * 0.14, w * 0.76, h * 0.3, w * 0.06, h * 0.06)
            ctx.roundedRect(w * 0.12, h * 0.56, w * 0.76, h * 0.3, w * 0.06, h * 0.06)
            ctx.moveTo(w * 0.26, h * 0.29); ctx.lineTo(w * 0.3, h * 0.29)
            ctx.moveTo(w * 0.26, h * 0.71); ctx.lineTo(w * 0.3, h * 0.71)
            break
        case R3W8NStatsIcon.Layers:
            ctx.moveTo(w * 0.5, h * 0.12); ctx.lineTo(w * 0.9, h * 0.32); ctx.lineTo(w * 0.5, h * 0.52)
            ctx.lineTo(w * 0.1, h * 0.32); ctx.closePath()
            ctx.moveTo(w * 0.1, h * 0.5); ctx.lineTo(w * 0.5, h * 0.7); ctx.lineTo(w * 0.9, h * 0.5)
            ctx.moveTo(w * 0.1, h * 0.68); ctx.lineTo(w * 0.5, h * 0.88); ctx.lineTo(w * 0.9, h * 0.68)
            break
        case R3W8NStatsIcon.Storage:
            ctx.ellipse(w * 0.16, h * 0.1, w * 0.68, h * 0.24)
            ctx.moveTo(w * 0.16, h * 0.22); ctx.lineTo(w * 0.16, h * 0.78)
            ctx.moveTo(w * 0.84, h * 0.22); ctx.lineTo(w * 0.84, h * 0.78)
            ctx.moveTo(w * 0.16, h * 0.5); ctx.bezierCurveTo(w * 0.16, h * 0.66, w * 0.84, h * 0.66, w * 0.84, h * 0.5)
            ctx.moveTo(w * 0.16, h * 0.78); ctx.bezierCurveTo(w * 0.16, h * 0.94, w * 0.84, h * 0.94, w * 0.84, h * 0.78)
            break
        }
        ctx.stroke()
    }
}
