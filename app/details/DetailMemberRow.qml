import QtQuick
import QtQuick.Templates as T
import Tavro

// One member: the letter avatar, the name, "public id · role[ · 已禁言]", and the menu button
// where the user may act on that member.
Item {
    id: row
    property string publicId
    property string name
    property string letter
    property string subtitle
    property bool manageable: false
    signal menuRequested(Item anchor)

    objectName: "member-" + publicId
    implicitHeight: 56

    Rectangle {
        id: avatar
        width: 40
        height: 40
        radius: 20
        anchors.verticalCenter: parent.verticalCenter
        color: TavroTheme.primaryContainer
        Text {
            anchors.centerIn: parent
            text: row.letter
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: TavroTheme.onSurface
            textFormat: Text.PlainText
        }
    }
    Column {
        x: avatar.width + 12
        width: parent.width - x - (menuButton.visible ? menuButton.width + 4 : 0)
        anchors.verticalCenter: parent.verticalCenter
        TavroText {
            visible: text !== ""
            width: parent.width
            text: row.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.onSurface
        }
        TavroText {
            objectName: "member-subtitle-" + row.publicId
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
    }
    T.AbstractButton {
        id: menuButton
        objectName: "member-actions-" + row.publicId
        visible: row.manageable
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: "成员操作"
        T.ToolTip.text: "成员操作"
        T.ToolTip.visible: hovered
        T.ToolTip.delay: 500
        onClicked: row.menuRequested(menuButton)
        background: Rectangle {
            radius: 20
            color: menuButton.hovered || menuButton.visualFocus ? TavroTheme.hover : "transparent"
        }
        contentItem: Item {
            // Three dots.
            Row {
                anchors.centerIn: parent
                spacing: 3
                Repeater {
                    model: 3
                    Rectangle { width: 4; height: 4; radius: 2; color: TavroTheme.onSurfaceVariant }
                }
            }
        }
        TavroFocusRing { shown: menuButton.visualFocus; radius: 20 }
    }
}
