import QtQuick
import Tavro

// The chat list's small line icons, drawn in one colour.
Canvas {
    id: glyph

    enum Shape { Pin, Muted, Search, Chevron, Campaign, GroupAdd, Forum }

    property int shape: ChatGlyph.Pin
    property color color: "black"

    implicitWidth: 13
    implicitHeight: 13
    Accessible.ignored: true
    onShapeChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width, h = height
        ctx.strokeStyle = glyph.color
        ctx.fillStyle = glyph.color
        ctx.lineWidth = Math.max(1.2, w / 11)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        switch (glyph.shape) {
        case ChatGlyph.Pin:
            ctx.moveTo(w * 0.35, h * 0.12); ctx.lineTo(w * 0.65, h * 0.12)
            ctx.moveTo(w * 0.4, h * 0.12); ctx.lineTo(w * 0.36, h * 0.5)
            ctx.lineTo(w * 0.22, h * 0.62); ctx.lineTo(w * 0.78, h * 0.62)
            ctx.lineTo(w * 0.64, h * 0.5); ctx.lineTo(w * 0.6, h * 0.12)
            ctx.moveTo(w * 0.5, h * 0.62); ctx.lineTo(w * 0.5, h * 0.92)
            break
        case ChatGlyph.Muted:
            ctx.moveTo(w * 0.22, h * 0.7); ctx.lineTo(w * 0.3, h * 0.58)
            ctx.lineTo(w * 0.3, h * 0.4)
            ctx.arc(w * 0.5, h * 0.4, w * 0.2, Math.PI, 0)
            ctx.lineTo(w * 0.7, h * 0.58); ctx.lineTo(w * 0.78, h * 0.7); ctx.closePath()
            ctx.moveTo(w * 0.42, h * 0.84); ctx.lineTo(w * 0.58, h * 0.84)
            ctx.moveTo(w * 0.12, h * 0.1); ctx.lineTo(w * 0.88, h * 0.9)
            break
        case ChatGlyph.Search:
            ctx.arc(w * 0.43, h * 0.43, w * 0.27, 0, Math.PI * 2)
            ctx.moveTo(w * 0.63, h * 0.63); ctx.lineTo(w * 0.88, h * 0.88)
            break
        case ChatGlyph.Chevron:
            ctx.moveTo(w * 0.38, h * 0.22); ctx.lineTo(w * 0.66, h * 0.5); ctx.lineTo(w * 0.38, h * 0.78)
            break
        case ChatGlyph.Campaign:
            ctx.moveTo(w * 0.14, h * 0.4); ctx.lineTo(w * 0.34, h * 0.4); ctx.lineTo(w * 0.7, h * 0.18)
            ctx.lineTo(w * 0.7, h * 0.82); ctx.lineTo(w * 0.34, h * 0.6); ctx.lineTo(w * 0.14, h * 0.6)
            ctx.closePath()
            ctx.moveTo(w * 0.36, h * 0.62); ctx.lineTo(w * 0.44, h * 0.88)
            ctx.moveTo(w * 0.82, h * 0.42); ctx.lineTo(w * 0.82, h * 0.58)
            break
        case ChatGlyph.GroupAdd:
            ctx.arc(w * 0.36, h * 0.34, w * 0.15, 0, Math.PI * 2)
            ctx.moveTo(w * 0.1, h * 0.86)
            ctx.quadraticCurveTo(w * 0.36, h * 0.42, w * 0.62, h * 0.86)
            ctx.moveTo(w * 0.8, h * 0.3); ctx.lineTo(w * 0.8, h * 0.62)
            ctx.moveTo(w * 0.64, h * 0.46); ctx.lineTo(w * 0.96, h * 0.46)
            break
        case ChatGlyph.Forum:
            ctx.moveTo(w * 0.12, h * 0.2); ctx.lineTo(w * 0.7, h * 0.2); ctx.lineTo(w * 0.7, h * 0.58)
            ctx.lineTo(w * 0.32, h * 0.58); ctx.lineTo(w * 0.12, h * 0.74); ctx.closePath()
            ctx.moveTo(w * 0.78, h * 0.36); ctx.lineTo(w * 0.9, h * 0.36); ctx.lineTo(w * 0.9, h * 0.9)
            ctx.lineTo(w * 0.74, h * 0.78); ctx.lineTo(w * 0.36, h * 0.78); ctx.lineTo(w * 0.36, h * 0.66)
            break
        }
        ctx.stroke()
    }
}
