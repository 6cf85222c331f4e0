import QtQuick
import QtQuick.Templates as T
import Tavro

// One area of the console home: a card holding the icon, the title, the subtitle and a chevron.
T.ItemDelegate {
    id: tile
    property string subtitle
    property int glyph: R3W8NIcon.None

    implicitWidth: 320
    implicitHeight: Math.max(72, texts.implicitHeight + 28)
    leftPadding: 16
    rightPadding: 12
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text + "，" + subtitle

    // qmllint disable deferred-property-id
    contentItem: Item {
        Rectangle {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 12
            color: TavroTheme.primaryContainer
            R3W8NIcon {
                anchors.centerIn: parent
                glyph: tile.glyph
                color: TavroTheme.primary
            }
        }
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            x: badge.width + 14
            width: parent.width - x - chevron.width - 8
            spacing: 2
            TavroText {
                width: parent.width
                text: tile.text
                textFormat: Text.PlainText
                textStyle: TavroTheme.TitleMedium
                color: TavroTheme.onSurface
                elide: Text.ElideRight
            }
            TavroText {
                width: parent.width
                text: tile.subtitle
                textFormat: Text.PlainText
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
        R3W8NIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            glyph: R3W8NIcon.Chevron
            color: TavroTheme.onSurfaceVariant
        }
    }
    // qmllint enable deferred-property-id
    background: Rectangle {
        radius: 12
        color: tile.hovered ? TavroTheme.hover : TavroTheme.surfaceContainerLow
        border.width: 1
        border.color: TavroTheme.outlineVariant
        TavroFocusRing { shown: tile.visualFocus }
    }
}
