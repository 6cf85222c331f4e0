import QtQuick
import Tavro

// The thread pane's line icons, drawn in one colour.
Canvas {
    id: glyph

    enum Shape {
        Info, Search, Group, Call, Video, Reply, Copy, Forward, Undo, Delete, Refresh, Tick,
        DoubleTick, Error, Block, File, Play, OpenFull, Close, Picture, Voice, Wave, Chat, Pause, Stop,
        BrokenPicture, Clock
    }

    property int shape: ThreadGlyph.Info
    property color color: "black"

    implicitWidth: 18
    implicitHeight: 18
    Accessible.ignored: true
    onShapeChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onVisibleChanged: if (visible) requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width, h = height
        ctx.strokeStyle = glyph.color
        ctx.fillStyle = glyph.color
        ctx.lineWidth = Math.max(1.3, w / 12)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        switch (glyph.shape) {
        case ThreadGlyph.Info:
            ctx.arc(w / 2, h / 2, w * 0.42, 0, 2 * Math.PI)
            ctx.moveTo(w / 2, h * 0.46); ctx.lineTo(w / 2, h * 0.72)
            ctx.moveTo(w / 2, h * 0.3); ctx.lineTo(w / 2, h * 0.31)
            break
        case ThreadGlyph.Search:
            ctx.arc(w * 0.42, h * 0.42, w * 0.28, 0, 2 * Math.PI)
            ctx.moveTo(w * 0.63, h * 0.63); ctx.lineTo(w * 0.9, h * 0.9)
            break
        case ThreadGlyph.Group:
            ctx.arc(w * 0.36, h * 0.34, w * 0.16, 0, 2 * Math.PI)
            ctx.moveTo(w * 0.08, h * 0.88); ctx.quadraticCurveTo(w * 0.36, h * 0.4, w * 0.64, h * 0.88)
            ctx.moveTo(w * 0.82, h * 0.34); ctx.arc(w * 0.68, h * 0.34, w * 0.14, 0, 2 * Math.PI)
            ctx.moveTo(w * 0.7, h * 0.58); ctx.quadraticCurveTo(w * 0.88, h * 0.62, w * 0.94, h * 0.88)
            break
        case ThreadGlyph.Call:
            ctx.moveTo(w * 0.22, h * 0.12); ctx.lineTo(w * 0.38, h * 0.14); ctx.lineTo(w * 0.44, h * 0.34)
            ctx.lineTo(w * 0.34, h * 0.42)
            ctx.quadraticCurveTo(w * 0.44, h * 0.58, w * 0.58, h * 0.66)
            ctx.lineTo(w * 0.66, h * 0.56); ctx.lineTo(w * 0.86, h * 0.62); ctx.lineTo(w * 0.88, h * 0.78)
            ctx.quadraticCurveTo(w * 0.8, h * 0.9, w * 0.66, h * 0.88)
            ctx.quadraticCurveTo(w * 0.1, h * 0.7, w * 0.12, h * 0.34)
            ctx.quadraticCurveTo(w * 0.12, h * 0.18, w * 0.22, h * 0.12)
            break
        case ThreadGlyph.Video:
            ctx.rect(w * 0.08, h * 0.28, w * 0.56, h * 0.44)
            ctx.moveTo(w * 0.64, h * 0.44); ctx.lineTo(w * 0.92, h * 0.28); ctx.lineTo(w * 0.92, h * 0.72)
            ctx.lineTo(w * 0.64, h * 0.56)
            break
        case ThreadGlyph.Reply:
            ctx.moveTo(w * 0.42, h * 0.2); ctx.lineTo(w * 0.12, h * 0.48); ctx.lineTo(w * 0.42, h * 0.76)
            ctx.moveTo(w * 0.12, h * 0.48); ctx.quadraticCurveTo(w * 0.8, h * 0.42, w * 0.88, h * 0.84)
            break
        case ThreadGlyph.Copy:
            ctx.rect(w * 0.32, h * 0.3, w * 0.54, h * 0.6)
            ctx.moveTo(w * 0.2, h * 0.7); ctx.lineTo(w * 0.14, h * 0.7); ctx.lineTo(w * 0.14, h * 0.1)
            ctx.lineTo(w * 0.62, h * 0.1); ctx.lineTo(w * 0.62, h * 0.18)
            break
        case ThreadGlyph.Forward:
            ctx.moveTo(w * 0.58, h * 0.2); ctx.lineTo(w * 0.88, h * 0.48); ctx.lineTo(w * 0.58, h * 0.76)
            ctx.moveTo(w * 0.88, h * 0.48); ctx.quadraticCurveTo(w * 0.2, h * 0.42, w * 0.12, h * 0.84)
            break
        case ThreadGlyph.Undo:
            ctx.moveTo(w * 0.3, h * 0.16); ctx.lineTo(w * 0.12, h * 0.34); ctx.lineTo(w * 0.3, h * 0.52)
            ctx.moveTo(w * 0.12, h * 0.34); ctx.lineTo(w * 0.6, h * 0.34)
            ctx.quadraticCurveTo(w * 0.9, h * 0.34, w * 0.9, h * 0.6)
            ctx.quadraticCurveTo(w * 0.9, h * 0.86, w * 0.6, h * 0.86); ctx.lineTo(w * 0.3, h * 0.86)
            break
        case ThreadGlyph.Delete:
            ctx.moveTo(w * 0.14, h * 0.24); ctx.lineTo(w * 0.86, h * 0.24)
            ctx.moveTo(w * 0.38, h * 0.24); ctx.lineTo(w * 0.4, h * 0.1); ctx.lineTo(w * 0.6, h * 0.1)
            ctx.lineTo(w * 0.62, h * 0.24)
            ctx.moveTo(w * 0.22, h * 0.24); ctx.lineTo(w * 0.28, h * 0.9); ctx.lineTo(w * 0.72, h * 0.9)
            ctx.lineTo(w * 0.78, h * 0.24)
            break
        case ThreadGlyph.Refresh:
            ctx.arc(w / 2, h / 2, w * 0.34, -Math.PI * 0.3, Math.PI * 1.5)
            ctx.moveTo(w * 0.78, h * 0.1); ctx.lineTo(w * 0.8, h * 0.3); ctx.lineTo(w * 0.6, h * 0.3)
            break
        case ThreadGlyph.Tick:
            ctx.moveTo(w * 0.16, h * 0.52); ctx.lineTo(w * 0.4, h * 0.76); ctx.lineTo(w * 0.86, h * 0.26)
            break
        case ThreadGlyph.DoubleTick:
            ctx.moveTo(w * 0.04, h * 0.52); ctx.lineTo(w * 0.26, h * 0.76); ctx.lineTo(w * 0.68, h * 0.26)
            ctx.moveTo(w * 0.38, h * 0.66); ctx.lineTo(w * 0.48, h * 0.76); ctx.lineTo(w * 0.94, h * 0.26)
            break
        case ThreadGlyph.Error:
            ctx.arc(w / 2, h / 2, w * 0.42, 0, 2 * Math.PI)
            ctx.moveTo(w / 2, h * 0.26); ctx.lineTo(w / 2, h * 0.56)
            ctx.moveTo(w / 2, h * 0.72); ctx.lineTo(w / 2, h * 0.73)
            break
        case ThreadGlyph.Block:
            ctx.arc(w / 2, h / 2, w * 0.4, 0, 2 * Math.PI)
            ctx.moveTo(w * 0.22, h * 0.22); ctx.lineTo(w * 0.78, h * 0.78)
            break
        case ThreadGlyph.File:
            ctx.moveTo(w * 0.22, h * 0.08); ctx.lineTo(w * 0.58, h * 0.08); ctx.lineTo(w * 0.8, h * 0.3)
            ctx.lineTo(w * 0.8, h * 0.92); ctx.lineTo(w * 0.22, h * 0.92); ctx.closePath()
            ctx.moveTo(w * 0.58, h * 0.08); ctx.lineTo(w * 0.58, h * 0.3); ctx.lineTo(w * 0.8, h * 0.3)
            break
        case ThreadGlyph.Play:
            ctx.moveTo(w * 0.3, h * 0.18); ctx.lineTo(w * 0.82, h * 0.5); ctx.lineTo(w * 0.3, h * 0.82)
            ctx.closePath()
            ctx.fill()
            break
        case ThreadGlyph.OpenFull:
            ctx.moveTo(w * 0.56, h * 0.12); ctx.lineTo(w * 0.88, h * 0.12); ctx.lineTo(w * 0.88, h * 0.44)
            ctx.moveTo(w * 0.88, h * 0.12); ctx.lineTo(w * 0.5, h * 0.5)
            ctx.moveTo(w * 0.44, h * 0.88); ctx.lineTo(w * 0.12, h * 0.88); ctx.lineTo(w * 0.12, h * 0.56)
            ctx.moveTo(w * 0.12, h * 0.88); ctx.lineTo(w * 0.5, h * 0.5)
            break
        case ThreadGlyph.Close:
            ctx.moveTo(w * 0.22, h * 0.22); ctx.lineTo(w * 0.78, h * 0.78)
            ctx.moveTo(w * 0.78, h * 0.22); ctx.lineTo(w * 0.22, h * 0.78)
            break
        case ThreadGlyph.Picture:
            ctx.rect(w * 0.1, h * 0.16, w * 0.8, h * 0.68)
            ctx.moveTo(w * 0.16, h * 0.76); ctx.lineTo(w * 0.42, h * 0.48); ctx.lineTo(w * 0.6, h * 0.66)
            ctx.lineTo(w * 0.7, h * 0.56); ctx.lineTo(w * 0.86, h * 0.74)
            ctx.moveTo(w * 0.72, h * 0.34); ctx.arc(w * 0.66, h * 0.34, w * 0.06, 0, 2 * Math.PI)
            break
        case ThreadGlyph.Voice:
            ctx.moveTo(w * 0.2, h * 0.4); ctx.lineTo(w * 0.2, h * 0.6)
            ctx.moveTo(w * 0.38, h * 0.26); ctx.lineTo(w * 0.38, h * 0.74)
            ctx.moveTo(w * 0.56, h * 0.14); ctx.lineTo(w * 0.56, h * 0.86)
            ctx.moveTo(w * 0.74, h * 0.32); ctx.lineTo(w * 0.74, h * 0.68)
            break
        case ThreadGlyph.Wave:
            ctx.moveTo(w * 0.3, h * 0.9); ctx.quadraticCurveTo(w * 0.12, h * 0.66, w * 0.2, h * 0.48)
            ctx.lineTo(w * 0.3, h * 0.56); ctx.lineTo(w * 0.3, h * 0.18)
            ctx.moveTo(w * 0.3, h * 0.4); ctx.lineTo(w * 0.44, h * 0.1); ctx.lineTo(w * 0.44, h * 0.44)
            ctx.moveTo(w * 0.44, h * 0.4); ctx.lineTo(w * 0.58, h * 0.12); ctx.lineTo(w * 0.58, h * 0.46)
            ctx.moveTo(w * 0.58, h * 0.42); ctx.lineTo(w * 0.7, h * 0.22); ctx.lineTo(w * 0.7, h * 0.64)
            ctx.quadraticCurveTo(w * 0.66, h * 0.9, w * 0.3, h * 0.9)
            break
        case ThreadGlyph.Pause:
            ctx.rect(w * 0.26, h * 0.18, w * 0.16, h * 0.64)
            ctx.rect(w * 0.58, h * 0.18, w * 0.16, h * 0.64)
            ctx.fill()
            break
        case ThreadGlyph.Stop:
            ctx.rect(w * 0.24, h * 0.24, w * 0.52, h * 0.52)
            ctx.fill()
            break
        case ThreadGlyph.BrokenPicture:
            ctx.moveTo(w * 0.5, h * 0.16); ctx.lineTo(w * 0.1, h * 0.16); ctx.lineTo(w * 0.1, h * 0.84)
            ctx.lineTo(w * 0.44, h * 0.84); ctx.lineTo(w * 0.54, h * 0.62); ctx.lineTo(w * 0.42, h * 0.42)
            ctx.closePath()
            ctx.moveTo(w * 0.62, h * 0.16); ctx.lineTo(w * 0.9, h * 0.16); ctx.lineTo(w * 0.9, h * 0.84)
            ctx.lineTo(w * 0.56, h * 0.84); ctx.lineTo(w * 0.66, h * 0.62); ctx.lineTo(w * 0.54, h * 0.42)
            ctx.closePath()
            break
        case ThreadGlyph.Clock:
            ctx.arc(w / 2, h / 2, w * 0.4, 0, 2 * Math.PI)
            ctx.moveTo(w / 2, h * 0.26); ctx.lineTo(w / 2, h / 2); ctx.lineTo(w * 0.68, h * 0.6)
            break
        case ThreadGlyph.Chat:
            ctx.moveTo(w * 0.12, h * 0.2); ctx.lineTo(w * 0.88, h * 0.2); ctx.lineTo(w * 0.88, h * 0.7)
            ctx.lineTo(w * 0.4, h * 0.7); ctx.lineTo(w * 0.2, h * 0.88); ctx.lineTo(w * 0.24, h * 0.7)
            ctx.lineTo(w * 0.12, h * 0.7); ctx.closePath()
            break
        }
        ctx.stroke()
    }
}
