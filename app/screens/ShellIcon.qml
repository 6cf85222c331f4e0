import QtQuick
import Tavro

// The line icons of the main window's frame and its pages, drawn in one colour.
Canvas {
    id: icon

    enum Glyph { None, Chat, People, Person, GroupAdd, Scan, AddPerson, WifiOff, Desktop, Phone, Bell, Call }

    property int glyph: ShellIcon.None
    property color color: "black"

    implicitWidth: 22
    implicitHeight: 22
    Accessible.ignored: true
    onGlyphChanged: requestPaint()
    onColorChanged: requestPaint()

    function head(ctx, x, y, r) {
        ctx.beginPath()
        ctx.arc(x, y, r, 0, Math.PI * 2)
        ctx.stroke()
    }
    function shoulders(ctx, x, y, r) {
        ctx.beginPath()
        ctx.arc(x, y, r, Math.PI * 1.1, Math.PI * 1.9)
        ctx.stroke()
    }
    function plus(ctx, x, y, r) {
        ctx.beginPath()
        ctx.moveTo(x - r, y)
        ctx.lineTo(x + r, y)
        ctx.moveTo(x, y - r)
        ctx.lineTo(x, y + r)
        ctx.stroke()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = Math.max(1.5, width / 12)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const w = width, h = height
        switch (icon.glyph) {
        case ShellIcon.Chat:
            ctx.beginPath()
            ctx.moveTo(w * 0.2, h * 0.2)
            ctx.lineTo(w * 0.8, h * 0.2)
            ctx.lineTo(w * 0.8, h * 0.66)
            ctx.lineTo(w * 0.42, h * 0.66)
            ctx.lineTo(w * 0.24, h * 0.82)
            ctx.lineTo(w * 0.24, h * 0.66)
            ctx.lineTo(w * 0.2, h * 0.66)
            ctx.closePath()
            ctx.stroke()
            break
        case ShellIcon.People:
            head(ctx, w * 0.38, h * 0.36, w * 0.13)
            shoulders(ctx, w * 0.38, h * 0.95, w * 0.28)
            head(ctx, w * 0.68, h * 0.4, w * 0.1)
            ctx.beginPath()
            ctx.arc(w * 0.7, h * 0.92, w * 0.2, Math.PI * 1.3, Math.PI * 1.9)
            ctx.stroke()
            break
        case ShellIcon.Person:
            head(ctx, w / 2, h * 0.34, w * 0.15)
            shoulders(ctx, w / 2, h * 0.98, w * 0.32)
            break
        case ShellIcon.GroupAdd:
            head(ctx, w * 0.36, h * 0.38, w * 0.13)
            shoulders(ctx, w * 0.36, h * 0.98, w * 0.28)
            plus(ctx, w * 0.76, h * 0.36, w * 0.12)
            break
        case ShellIcon.AddPerson:
            head(ctx, w * 0.4, h * 0.36, w * 0.14)
            shoulders(ctx, w * 0.4, h * 0.98, w * 0.3)
            plus(ctx, w * 0.8, h * 0.4, w * 0.11)
            break
        case ShellIcon.Scan: {
            const a = w * 0.18, b = w * 0.82, l = w * 0.18
            ctx.beginPath()
            ctx.moveTo(a, a + l); ctx.lineTo(a, a); ctx.lineTo(a + l, a)
            ctx.moveTo(b - l, a); ctx.lineTo(b, a); ctx.lineTo(b, a + l)
            ctx.moveTo(b, b - l); ctx.lineTo(b, b); ctx.lineTo(b - l, b)
            ctx.moveTo(a + l, b); ctx.lineTo(a, b); ctx.lineTo(a, b - l)
            ctx.moveTo(w * 0.3, h / 2); ctx.lineTo(w * 0.7, h / 2)
            ctx.stroke()
            break
        }
        case ShellIcon.WifiOff:
            for (const r of [0.2, 0.36]) {
                ctx.beginPath()
                ctx.arc(w / 2, h * 0.8, w * r, Math.PI * 1.25, Math.PI * 1.75)
                ctx.stroke()
            }
            ctx.beginPath()
            ctx.arc(w / 2, h * 0.8, w * 0.05, 0, Math.PI * 2)
            ctx.fill()
            ctx.beginPath()
            ctx.moveTo(w * 0.16, h * 0.16)
            ctx.lineTo(w * 0.84, h * 0.9)
            ctx.stroke()
            break
        case ShellIcon.Desktop:
            ctx.strokeRect(w * 0.14, h * 0.2, w * 0.72, h * 0.46)
            ctx.beginPath()
            ctx.moveTo(w / 2, h * 0.66); ctx.lineTo(w / 2, h * 0.8)
            ctx.moveTo(w * 0.32, h * 0.82); ctx.lineTo(w * 0.68, h * 0.82)
            ctx.stroke()
            break
        case ShellIcon.Phone:
            ctx.strokeRect(w * 0.3, h * 0.12, w * 0.4, h * 0.76)
            ctx.beginPath()
            ctx.moveTo(w * 0.44, h * 0.78); ctx.lineTo(w * 0.56, h * 0.78)
            ctx.stroke()
            break
        case ShellIcon.Bell:
            ctx.beginPath()
            ctx.moveTo(w * 0.22, h * 0.72)
            ctx.lineTo(w * 0.3, h * 0.6)
            ctx.lineTo(w * 0.3, h * 0.42)
            ctx.arc(w / 2, h * 0.42, w * 0.2, Math.PI, 0)
            ctx.lineTo(w * 0.7, h * 0.6)
            ctx.lineTo(w * 0.78, h * 0.72)
            ctx.closePath()
            ctx.stroke()
            ctx.beginPath()
            ctx.moveTo(w * 0.42, h * 0.82); ctx.lineTo(w * 0.58, h * 0.82)
            ctx.stroke()
            break
        case ShellIcon.Call:
            ctx.beginPath()
            ctx.moveTo(w * 0.26, h * 0.18)
            ctx.lineTo(w * 0.4, h * 0.32)
            ctx.lineTo(w * 0.32, h * 0.44)
            ctx.quadraticCurveTo(w * 0.42, h * 0.6, w * 0.56, h * 0.68)
            ctx.lineTo(w * 0.68, h * 0.6)
            ctx.lineTo(w * 0.82, h * 0.74)
            ctx.lineTo(w * 0.72, h * 0.84)
            ctx.quadraticCurveTo(w * 0.3, h * 0.76, w * 0.16, h * 0.28)
            ctx.closePath()
            ctx.stroke()
            break
        }
    }
}
