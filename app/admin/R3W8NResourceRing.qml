import QtQuick
import Tavro

// One resource of the statistics page: a ring filled to its ratio (empty when there is none)
// with the title and percentage inside, the value and a small caption under it.
Column {
    id: ring
    property string title
    property var ratio            // a number, or undefined for none
    property string percent
    property string value
    property string caption

    spacing: 6

    Canvas {
        id: dial
        readonly property real fill: typeof ring.ratio === "number" ? Math.max(0, Math.min(1, ring.ratio)) : 0
        property color track: TavroTheme.outlineVariant
        property color ink: TavroTheme.primary
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(ring.width, 82)
        height: width
        onFillChanged: requestPaint()
        onTrackChanged: requestPaint()
        onInkChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = (width - 6) / 2
            ctx.lineWidth = 6
            ctx.strokeStyle = dial.track
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 2)
            ctx.stroke()
            if (dial.fill > 0) {
                ctx.strokeStyle = dial.ink
                ctx.lineCap = "round"
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + Math.PI * 2 * dial.fill)
                ctx.stroke()
            }
        }
        Column {
            anchors.centerIn: parent
            TavroText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: ring.title
                textFormat: Text.PlainText
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
            }
            TavroText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: ring.percent
                textFormat: Text.PlainText
                textStyle: TavroTheme.TitleMedium
                color: TavroTheme.onSurface
            }
        }
    }
    TavroText {
        width: ring.width
        horizontalAlignment: Text.AlignHCenter
        text: ring.value
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.onSurface
    }
    TavroText {
        width: ring.width
        horizontalAlignment: Text.AlignHCenter
        text: ring.caption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        textStyle: TavroTheme.BodySmall
        color: TavroTheme.onSurfaceVariant
    }
}
