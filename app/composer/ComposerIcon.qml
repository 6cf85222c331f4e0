import QtQuick
import Tavro

// The composer's line icons, drawn in one colour.
Canvas {
    id: icon

    enum Glyph { Image, Add, File, Mic, Keyboard, Send, Reply, Close }

    property int glyph: ComposerIcon.Mic
    property color color: "black"

    implicitWidth: 22
    implicitHeight: 22
    Accessible.ignored: true
    onGlyphChanged: requestPaint()
    onColorChanged: requestPaint()

    function roundRect(ctx, x, y, w, h, r) {
        ctx.beginPath()
        ctx.moveTo(x + r, y)
        ctx.arcTo(x + w, y, x + w, y + h, r)
        ctx.arcTo(x + w, y + h, x, y + h, r)
        ctx.arcTo(x, y + h, x, y, r)
        ctx.arcTo(x, y, x + w, y, r)
        ctx.closePath()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width, h = height
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = Math.max(1.5, w / 12)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        switch (icon.glyph) {
        case ComposerIcon.Image:
            roundRect(ctx, w * 0.14, h * 0.2, w * 0.72, h * 0.6, w * 0.08)
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(w * 0.2, h * 0.72); ctx.lineTo(w * 0.42, h * 0.5)
            ctx.lineTo(w * 0.56, h * 0.62); ctx.lineTo(w * 0.66, h * 0.54); ctx.lineTo(w * 0.8, h * 0.68)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(w * 0.64, h * 0.36, w * 0.06, 0, Math.PI * 2)
            ctx.fill()
            break
        case ComposerIcon.Add:
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, w * 0.38, 0, Math.PI * 2)
            ctx.moveTo(w / 2, h * 0.32); ctx.lineTo(w / 2, h * 0.68)
            ctx.moveTo(w * 0.32, h / 2); ctx.lineTo(w * 0.68, h / 2)
            ctx.stroke()
            break
        case ComposerIcon.File:
            ctx.beginPath()
            ctx.moveTo(w * 0.24, h * 0.12); ctx.lineTo(w * 0.56, h * 0.12); ctx.lineTo(w * 0.76, h * 0.32)
            ctx.lineTo(w * 0.76, h * 0.88); ctx.lineTo(w * 0.24, h * 0.88); ctx.closePath()
            ctx.moveTo(w * 0.56, h * 0.12); ctx.lineTo(w * 0.56, h * 0.32); ctx.lineTo(w * 0.76, h * 0.32)
            ctx.stroke()
            break
        case ComposerIcon.Mic:
            roundRect(ctx, w * 0.38, h * 0.1, w * 0.24, h * 0.46, w * 0.12)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(w / 2, h * 0.42, w * 0.24, 0, Math.PI)
            ctx.moveTo(w / 2, h * 0.66); ctx.lineTo(w / 2, h * 0.86)
            ctx.moveTo(w * 0.36, h * 0.86); ctx.lineTo(w * 0.64, h * 0.86)
            ctx.stroke()
            break
        case ComposerIcon.Keyboard:
            roundRect(ctx, w * 0.1, h * 0.24, w * 0.8, h * 0.52, w * 0.08)
            ctx.stroke()
            for (let row = 0; row < 2; ++row) {
                for (let col = 0; col < 5; ++col) {
                    ctx.fillRect(w * (0.2 + col * 0.13) - 1, h * (0.36 + row * 0.12) - 1, 2.2, 2.2)
                }
            }
            ctx.beginPath()
            ctx.moveTo(w * 0.32, h * 0.63); ctx.lineTo(w * 0.68, h * 0.63)
            ctx.stroke()
            break
        case ComposerIcon.Send:
            ctx.beginPath()
            ctx.moveTo(w * 0.12, h * 0.18); ctx.lineTo(w * 0.9, h * 0.5); ctx.lineTo(w * 0.12, h * 0.82)
            ctx.lineTo(w * 0.24, h * 0.5); ctx.closePath()
            ctx.fill()
            break
        case ComposerIcon.Reply:
            ctx.beginPath()
            ctx.moveTo(w * 0.4, h * 0.22); ctx.lineTo(w * 0.14, h * 0.46); ctx.lineTo(w * 0.4, h * 0.7)
            ctx.moveTo(w * 0.14, h * 0.46); ctx.lineTo(w * 0.6, h * 0.46)
            ctx.quadraticCurveTo(w * 0.86, h * 0.46, w * 0.86, h * 0.78)
            ctx.stroke()
            break
        case ComposerIcon.Close:
            ctx.beginPath()
            ctx.moveTo(w * 0.28, h * 0.28); ctx.lineTo(w * 0.72, h * 0.72)
            ctx.moveTo(w * 0.72, h * 0.28); ctx.lineTo(w * 0.28, h * 0.72)
            ctx.stroke()
            break
        }
    }
}
