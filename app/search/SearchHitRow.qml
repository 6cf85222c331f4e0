import QtQuick
import QtQuick.Templates as T
import Tavro

// One hit: its text on at most two lines, the time it was sent under it, a divider above.
T.ItemDelegate {
    id: row
    property string title
    property string subtitle
    property bool divider: false

    implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: title

    contentItem: Column {
        spacing: 2
        TavroText {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.onSurface
        }
        TavroText {
            width: parent.width
            visible: row.subtitle !== ""
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
    }
    background: Rectangle {
        color: row.hovered || row.visualFocus ? TavroTheme.hover : "transparent"
        Rectangle {
            visible: row.divider
            width: parent.width
            height: 1
            color: TavroTheme.outlineVariant
        }
    }
    TavroFocusRing { shown: row.visualFocus; radius: 0 }
}
