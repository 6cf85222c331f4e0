import QtQuick
import Tavro

// A small line icon drawn in one colour: a circular arrow (Refresh) or an arrow pointing
// left (Back).
Canvas {
    id: icon

    enum Glyph { None, Refresh, Back }

    property int glyph: TavroIcon.None
    property color color: "black"

    implicitWidth: 18
    implicitHeight: 18
    Accessible.ignored: true
    onGlyphChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = Math.max(1.5, width / 10)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const w = width, h = height
        if (icon.glyph === TavroIcon.Refresh) {
            const r = w * 0.34
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, r, -Math.PI * 0.35, Math.PI * 1.45)
            ctx.stroke()
            // The arrow head at the open end of the arc.
            const ex = w / 2 + r * Math.cos(-Math.PI * 0.35)
            const ey = h / 2 + r * Math.sin(-Math.PI * 0.35)
            ctx.beginPath()
            ctx.moveTo(ex + w * 0.14, ey - h * 0.12)
            ctx.lineTo(ex + w * 0.03, ey + h * 0.13)
            ctx.lineTo(ex - w * 0.2, ey - h * 0.02)
            ctx.closePath()
            ctx.fill()
        } else if (icon.glyph === TavroIcon.Back) {
            ctx.beginPath()
            ctx.moveTo(w * 0.82, h / 2)
            ctx.lineTo(w * 0.2, h / 2)
            ctx.moveTo(w * 0.45, h * 0.24)
            ctx.lineTo(w * 0.2, h / 2)
            ctx.lineTo(w * 0.45, h * 0.76)
            ctx.stroke()
        }
    }
}
