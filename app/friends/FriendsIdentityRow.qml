import QtQuick
import Tavro

// Who a user is: the avatar, the name (with the official mark) and "Tavro：<id>" under it,
// and room for a trailing control at the end.
Item {
    id: row
    property string publicId
    property string displayName
    property string avatarPng
    property bool official: false
    property real avatarRadius: 24
    property real trailingWidth: 0
    readonly property string title: displayName.trim() !== "" ? displayName.trim() : publicId

    implicitHeight: Math.max(2 * avatarRadius, names.implicitHeight)

    FriendsAvatar {
        id: avatar
        anchors.verticalCenter: parent.verticalCenter
        label: row.title
        avatarPng: row.avatarPng
        avatarRadius: row.avatarRadius
    }
    Column {
        id: names
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: row.trailingWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Row {
            width: parent.width
            spacing: 4
            TavroText {
                width: Math.min(implicitWidth, parent.width - (officialTag.visible ? officialTag.width + 4 : 0))
                text: row.title
                textFormat: Text.PlainText
                textStyle: TavroTheme.TitleMedium
                color: TavroTheme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                id: officialTag
                visible: row.official
                anchors.verticalCenter: parent.verticalCenter
                width: officialText.implicitWidth + 8
                height: 16
                radius: 4
                color: TavroTheme.primary
                Text {
                    id: officialText
                    anchors.centerIn: parent
                    text: "官方"
                    font.pixelSize: 10
                    color: TavroTheme.onPrimary
                    textFormat: Text.PlainText
                }
            }
        }
        TavroText {
            width: parent.width
            text: "Tavro：" + row.publicId
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
