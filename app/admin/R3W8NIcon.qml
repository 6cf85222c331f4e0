import QtQuick
import Tavro

// The console's line icons, drawn in one colour.
Canvas {
    id: icon

    enum Glyph { None, Chats, People, Shield, Chart, Verified, Chevron, Search, Arrow, Attachment }

    property int glyph: R3W8NIcon.None
    property color color: "black"

    implicitWidth: 22
    implicitHeight: 22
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
        case R3W8NIcon.Chats:
            ctx.roundedRect(w * 0.08, h * 0.14, w * 0.6, h * 0.46, w * 0.12, h * 0.12)
            ctx.moveTo(w * 0.2, h * 0.6); ctx.lineTo(w * 0.16, h * 0.76); ctx.lineTo(w * 0.34, h * 0.6)
            ctx.moveTo(w * 0.76, h * 0.34); ctx.lineTo(w * 0.92, h * 0.34); ctx.lineTo(w * 0.92, h * 0.74)
            ctx.lineTo(w * 0.84, h * 0.74); ctx.lineTo(w * 0.84, h * 0.88); ctx.lineTo(w * 0.7, h * 0.74)
            ctx.lineTo(w * 0.4, h * 0.74); ctx.lineTo(w * 0.4, h * 0.66)
            break
        case R3W8NIcon.People:
            ctx.arc(w * 0.38, h * 0.32, w * 0.15, 0, Math.PI * 2)
            ctx.moveTo(w * 0.1, h * 0.86); ctx.quadraticCurveTo(w * 0.38, h * 0.4, w * 0.66, h * 0.86)
            ctx.moveTo(w * 0.78, h * 0.32); ctx.arc(w * 0.68, h * 0.32, w * 0.1, 0, Math.PI * 2)
            ctx.moveTo(w * 0.72, h * 0.56); ctx.quadraticCurveTo(w * 0.88, h * 0.62, w * 0.92, h * 0.84)
            break
        case R3W8NIcon.Shield:
            ctx.moveTo(w * 0.5, h * 0.08); ctx.lineTo(w * 0.84, h * 0.2); ctx.lineTo(w * 0.84, h * 0.48)
            ctx.quadraticCurveTo(w * 0.8, h * 0.78, w * 0.5, h * 0.92)
            ctx.quadraticCurveTo(w * 0.2, h * 0.78, w * 0.16, h * 0.48)
            ctx.lineTo(w * 0.16, h * 0.2); ctx.closePath()
            ctx.moveTo(w * 0.36, h * 0.5); ctx.lineTo(w * 0.47, h * 0.61); ctx.lineTo(w * 0.66, h * 0.4)
            break
        case R3W8NIcon.Chart:
            ctx.moveTo(w * 0.1, h * 0.1); ctx.lineTo(w * 0.1, h * 0.9); ctx.lineTo(w * 0.92, h * 0.9)
            ctx.moveTo(w * 0.2, h * 0.7); ctx.lineTo(w * 0.42, h * 0.44); ctx.lineTo(w * 0.58, h * 0.58)
            ctx.lineTo(w * 0.86, h * 0.22)
            break
        case R3W8NIcon.Verified:
            for (let i = 0; i < 16; ++i) {
                const a = i * Math.PI / 8 - Math.PI / 2
                const r = i % 2 ? w * 0.36 : w * 0.44
                if (i === 0) ctx.moveTo(w / 2 + r * Math.cos(a), h / 2 + r * Math.sin(a))
                else ctx.lineTo(w / 2 + r * Math.cos(a), h / 2 + r * Math.sin(a))
            }
            ctx.closePath()
            ctx.moveTo(w * 0.34, h * 0.5); ctx.lineTo(w * 0.46, h * 0.62); ctx.lineTo(w * 0.67, h * 0.39)
            break
        case R3W8NIcon.Chevron:
            ctx.moveTo(w * 0.38, h * 0.22); ctx.lineTo(w * 0.66, h * 0.5); ctx.lineTo(w * 0.38, h * 0.78)
            break
        case R3W8NIcon.Search:
            ctx.arc(w * 0.44, h * 0.44, w * 0.28, 0, Math.PI * 2)
            ctx.moveTo(w * 0.65, h * 0.65); ctx.lineTo(w * 0.88, h * 0.88)
            break
        case R3W8NIcon.Arrow:
            ctx.moveTo(w * 0.14, h * 0.5); ctx.lineTo(w * 0.84, h * 0.5)
            ctx.moveTo(w * 0.56, h * 0.22); ctx.lineTo(w * 0.86, h * 0.5); ctx.lineTo(w * 0.56, h * 0.78)
            break
        case R3W8NIcon.Attachment:
            ctx.moveTo(w * 0.7, h * 0.3); ctx.lineTo(w * 0.38, h * 0.62)
            ctx.arc(w * 0.46, h * 0.7, w * 0.11, Math.PI * 1.25, Math.PI * 0.25, true)
            ctx.lineTo(w * 0.8, h * 0.38)
            ctx.arc(w * 0.66, h * 0.24, w * 0.2, Math.PI * 0.25, Math.PI * 1.25, true)
            ctx.lineTo(w * 0.2, h * 0.66)
            break
        }
        ctx.stroke()
    }
}
