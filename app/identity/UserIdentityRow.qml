import QtQuick
import Tavro

// A person in one row: avatar, name (with the official badge) above the Tavro ID, and an
// optional trailing control.
Item {
    id: row
    property string publicId
    property string displayName
    property string avatarPng
    property bool official: false
    property real radius: 23
    property Item trailing
    property IdentitySnackBar snackBar

    readonly property string title: TavroIdentity.title(displayName, publicId)

    implicitHeight: Math.max(avatar.height, texts.implicitHeight)
    implicitWidth: 240

    onTrailingChanged: if (trailing) trailing.parent = trailingSlot

    UserProfileAvatar {
        id: avatar
        anchors.verticalCenter: parent.verticalCenter
        avatarPng: row.avatarPng
        label: row.title
        radius: row.radius
    }
    Column {
        id: texts
        anchors.verticalCenter: parent.verticalCenter
        x: avatar.width + 12
        width: row.width - x - (trailingSlot.width > 0 ? trailingSlot.width + 8 : 0)
        spacing: 2
        OfficialName {
            objectName: "identityName"
            name: row.title
            official: row.official
            textStyle: TavroTheme.TitleMedium
            availableWidth: texts.width
        }
        TavroIdLabel {
            objectName: "identityId"
            width: Math.min(implicitWidth, texts.width)
            publicId: row.publicId
            snackBar: row.snackBar
        }
    }
    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: row.trailing ? row.trailing.width : 0
        height: row.trailing ? row.trailing.height : 0
    }
}
