import QtQuick
import QtQuick.Templates as T
import Tavro

// One entry of a card: a title, an optional subtitle, an optional badge and a chevron.
T.ItemDelegate {
    id: entry
    property string subtitle
    property string badge
    property string badgeKey
    implicitHeight: subtitle !== "" ? 64 : 52
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    background: Rectangle {
        color: entry.enabled && (entry.hovered || entry.visualFocus) ? TavroTheme.hover : "transparent"
        TavroFocusRing { shown: entry.visualFocus; anchors.margins: 2; radius: 8 }
    }
    // The badge and the chevron carry ids, which makes the deferred content item immediate;
    // that is fine.
    // qmllint disable deferred-property-id
    contentItem: Item {
        Column {
            x: 16
            width: parent.width - x - 40 - (badgeBox.visible ? badgeBox.width + 8 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            TavroText {
                width: parent.width
                text: entry.text
                textStyle: TavroTheme.BodyLarge
                color: entry.enabled ? TavroTheme.onSurface : TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
            }
            TavroText {
                visible: entry.subtitle !== ""
                width: parent.width
                text: entry.subtitle
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
        Rectangle {
            id: badgeBox
            objectName: entry.badgeKey
            visible: entry.badge !== ""
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(20, badgeText.implicitWidth + 12)
            height: 20
            radius: 10
            color: TavroTheme.error
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: entry.badge
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: "white"
                textFormat: Text.PlainText
            }
        }
        ChatGlyph {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            shape: ChatGlyph.Chevron
            color: TavroTheme.onSurfaceVariant
        }
    }
    // qmllint enable deferred-property-id
}
