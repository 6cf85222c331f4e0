import QtQuick

// The video page's line icons: play, pause, enter and leave the wide view.
Canvas {
    id: icon

    enum Glyph { Play, Pause, Expand, Shrink }

    property int glyph: VideoIcon.Play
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
        ctx.lineWidth = Math.max(1.5, width / 10)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const w = width, h = height
        if (icon.glyph === VideoIcon.Play) {
            ctx.beginPath()
            ctx.moveTo(w * 0.3, h * 0.18)
            ctx.lineTo(w * 0.82, h * 0.5)
            ctx.lineTo(w * 0.3, h * 0.82)
            ctx.closePath()
            ctx.fill()
        } else if (icon.glyph === VideoIcon.Pause) {
            ctx.fillRect(w * 0.24, h * 0.18, w * 0.17, h * 0.64)
            ctx.fillRect(w * 0.59, h * 0.18, w * 0.17, h * 0.64)
        } else {
            // Four corners: pointing out to expand, in to shrink.
            const a = 0.16, b = 0.4, s = icon.glyph === VideoIcon.Expand
            const corners = [[a, a, 1, 1], [1 - a, a, -1, 1], [a, 1 - a, 1, -1], [1 - a, 1 - a, -1, -1]]
            ctx.beginPath()
            for (const c of corners) {
                const x = w * c[0], y = h * c[1], dx = w * (b - a) * c[2], dy = h * (b - a) * c[3]
                if (s) {
                    ctx.moveTo(x + dx, y)
                    ctx.lineTo(x, y)
                    ctx.lineTo(x, y + dy)
                } else {
                    ctx.moveTo(x + dx, y)
                    ctx.lineTo(x + dx, y + dy)
                    ctx.lineTo(x, y + dy)
                }
            }
            ctx.stroke()
        }
    }
}
