import QtQuick
import Tavro

// The line symbols of the call screens, drawn in one colour.
Canvas {
    id: icon

    enum Glyph { None, Minimize, Phone, HangUp, Camera, CameraOff, Mic, MicOff, SpeakerOff, Flip, Swap }

    property int glyph: CallIcon.None
    property color color: "white"

    implicitWidth: 24
    implicitHeight: 24
    Accessible.ignored: true
    onGlyphChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    // A telephone handset in a unit box, turned by `angle` about the centre.
    function handset(ctx, w, h, angle) {
        ctx.save()
        ctx.translate(w / 2, h / 2)
        ctx.rotate(angle)
        ctx.translate(-w / 2, -h / 2)
        ctx.beginPath()
        ctx.moveTo(w * 0.22, h * 0.16)
        ctx.lineTo(w * 0.36, h * 0.16)
        ctx.lineTo(w * 0.42, h * 0.32)
        ctx.lineTo(w * 0.33, h * 0.40)
        ctx.quadraticCurveTo(w * 0.42, h * 0.58, w * 0.60, h * 0.67)
        ctx.lineTo(w * 0.68, h * 0.58)
        ctx.lineTo(w * 0.84, h * 0.64)
        ctx.lineTo(w * 0.84, h * 0.78)
        ctx.quadraticCurveTo(w * 0.80, h * 0.86, w * 0.70, h * 0.86)
        ctx.quadraticCurveTo(w * 0.14, h * 0.80, w * 0.14, h * 0.26)
        ctx.quadraticCurveTo(w * 0.14, h * 0.18, w * 0.22, h * 0.16)
        ctx.closePath()
        ctx.fill()
        ctx.restore()
    }
    function camera(ctx, w, h) {
        ctx.beginPath()
        ctx.rect(w * 0.12, h * 0.30, w * 0.50, h * 0.40)
        ctx.stroke()
        ctx.beginPath()
        ctx.moveTo(w * 0.62, h * 0.44)
        ctx.lineTo(w * 0.86, h * 0.32)
        ctx.lineTo(w * 0.86, h * 0.68)
        ctx.lineTo(w * 0.62, h * 0.56)
        ctx.closePath()
        ctx.stroke()
    }
    function mic(ctx, w, h) {
        ctx.beginPath()
        ctx.moveTo(w * 0.40, h * 0.22)
        ctx.arc(w * 0.5, h * 0.22, w * 0.10, Math.PI, 0)
        ctx.lineTo(w * 0.60, h * 0.48)
        ctx.arc(w * 0.5, h * 0.48, w * 0.10, 0, Math.PI)
        ctx.closePath()
        ctx.stroke()
        ctx.beginPath()
        ctx.arc(w * 0.5, h * 0.46, w * 0.22, Math.PI * 0.05, Math.PI * 0.95)
        ctx.moveTo(w * 0.5, h * 0.68)
        ctx.lineTo(w * 0.5, h * 0.84)
        ctx.moveTo(w * 0.36, h * 0.84)
        ctx.lineTo(w * 0.64, h * 0.84)
        ctx.stroke()
    }
    function strike(ctx, w, h) {
        ctx.beginPath()
        ctx.moveTo(w * 0.16, h * 0.14)
        ctx.lineTo(w * 0.84, h * 0.86)
        ctx.stroke()
    }
    function arrowHead(ctx, x, y, dx, dy, s) {
        ctx.beginPath()
        ctx.moveTo(x - dx * s - dy * s, y - dy * s + dx * s)
        ctx.lineTo(x, y)
        ctx.lineTo(x - dx * s + dy * s, y - dy * s - dx * s)
        ctx.stroke()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = Math.max(1.6, width / 12)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const w = width, h = height
        switch (icon.glyph) {
        case CallIcon.Minimize:
            ctx.beginPath()
            ctx.moveTo(w * 0.24, h * 0.38)
            ctx.lineTo(w * 0.5, h * 0.64)
            ctx.lineTo(w * 0.76, h * 0.38)
            ctx.stroke()
            break
        case CallIcon.Phone:
            icon.handset(ctx, w, h, 0)
            break
        case CallIcon.HangUp:
            icon.handset(ctx, w, h, Math.PI * 0.75)
            break
        case CallIcon.Camera:
            icon.camera(ctx, w, h)
            break
        case CallIcon.CameraOff:
            icon.camera(ctx, w, h)
            icon.strike(ctx, w, h)
            break
        case CallIcon.Mic:
            icon.mic(ctx, w, h)
            break
        case CallIcon.MicOff:
            icon.mic(ctx, w, h)
            icon.strike(ctx, w, h)
            break
        case CallIcon.SpeakerOff:
            ctx.beginPath()
            ctx.moveTo(w * 0.14, h * 0.40)
            ctx.lineTo(w * 0.28, h * 0.40)
            ctx.lineTo(w * 0.48, h * 0.22)
            ctx.lineTo(w * 0.48, h * 0.78)
            ctx.lineTo(w * 0.28, h * 0.60)
            ctx.lineTo(w * 0.14, h * 0.60)
            ctx.closePath()
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(w * 0.62, h * 0.38)
            ctx.lineTo(w * 0.84, h * 0.62)
            ctx.moveTo(w * 0.84, h * 0.38)
            ctx.lineTo(w * 0.62, h * 0.62)
            ctx.stroke()
            break
        case CallIcon.Flip:
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, w * 0.30, Math.PI * 1.1, Math.PI * 1.9)
            ctx.stroke()
            icon.arrowHead(ctx, w / 2 + w * 0.30 * Math.cos(Math.PI * 1.9), h / 2 + w * 0.30 * Math.sin(Math.PI * 1.9), 0.3, 1, w * 0.1)
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, w * 0.30, Math.PI * 0.1, Math.PI * 0.9)
            ctx.stroke()
            icon.arrowHead(ctx, w / 2 + w * 0.30 * Math.cos(Math.PI * 0.9), h / 2 + w * 0.30 * Math.sin(Math.PI * 0.9), -0.3, -1, w * 0.1)
            break
        case CallIcon.Swap:
            ctx.beginPath()
            ctx.moveTo(w * 0.20, h * 0.36)
            ctx.lineTo(w * 0.80, h * 0.36)
            ctx.moveTo(w * 0.80, h * 0.64)
            ctx.lineTo(w * 0.20, h * 0.64)
            ctx.stroke()
            icon.arrowHead(ctx, w * 0.80, h * 0.36, 1, 0, w * 0.12)
            icon.arrowHead(ctx, w * 0.20, h * 0.64, -1, 0, w * 0.12)
            break
        }
    }
}
