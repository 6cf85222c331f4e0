import QtQuick
import QtQuick.Templates as T
import Tavro

// The entry card to the administrator console, last on the me tab: shown for accounts with a
// console role, otherwise it takes no room at all.
Item {
    id: entry
    property AuthController auth
    signal opened()

    implicitWidth: 460
    implicitHeight: entryState.shown ? width / 3.2 : 0
    height: implicitHeight
    visible: entryState.shown

    R3W8NEntryState {
        id: entryState
        objectName: "r3w8nEntryState"
        auth: entry.auth
    }

    T.AbstractButton {
        id: card
        objectName: "r3w8nEntry"
        anchors.fill: parent
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "R3W8N 管理控制台"
        onClicked: entry.opened()

        // qmllint disable deferred-property-id
        contentItem: Item {}
        // qmllint enable deferred-property-id
        background: Rectangle {
            radius: 14
            color: "#15130F"
            border.width: 1
            border.color: "#B8924A"
            clip: true
            R3W8NCardPainter {
                anchors.fill: parent
                anchors.margins: 1
                radius: 13
            }
            Text {
                x: parent.width * 0.06
                y: parent.height * 0.16
                text: "R3W8N"
                textFormat: Text.PlainText
                color: "#D9B466"
                font.family: "Georgia"
                font.pixelSize: 29
                font.letterSpacing: 5
            }
            Text {
                x: parent.width * 0.06
                y: parent.height * 0.62
                width: parent.width * 0.7
                text: "管理控制台 · 仅限授权管理员"
                textFormat: Text.PlainText
                color: "#BFA77A"
                font.pixelSize: 13
                font.letterSpacing: 1
                elide: Text.ElideRight
            }
            R3W8NIcon {
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                glyph: R3W8NIcon.Chevron
                color: "#D9B466"
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: card.hovered ? "#14FFFFFF" : "transparent"
                border.width: 1
                border.color: "#B8924A"
            }
            TavroFocusRing { shown: card.visualFocus }
        }
    }
}
