import QtQuick
import QtQuick.Templates as T
import Tavro

// A list row: 12 px corners, inset 16 px sideways and 4 px vertically, the selected row in
// primaryContainer, a faint highlight under the pointer.
T.ItemDelegate {
    id: row
    property string subtitle
    implicitWidth: Math.max(120, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 4
    bottomPadding: 4
    hoverEnabled: true
    font: TavroTheme.font(TavroTheme.BodyLarge)

    contentItem: Column {
        Text {
            text: row.text
            font: row.font
            color: TavroTheme.onSurface
            elide: Text.ElideRight
            width: parent.width
            textFormat: Text.PlainText
        }
        TavroText {
            visible: row.subtitle !== ""
            text: row.subtitle
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
            elide: Text.ElideRight
            width: parent.width
            textFormat: Text.PlainText
        }
    }
    background: Rectangle {
        radius: 12
        color: row.highlighted ? TavroTheme.primaryContainer : (row.hovered ? TavroTheme.hover : "transparent")
    }
}
