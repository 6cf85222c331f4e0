import QtQuick
import Tavro

// A contact's profile as the friends list opens it: who it is, its friend code and the way
// to the chat.
Rectangle {
    id: page
    property string publicId
    property string name
    property string avatarPng
    property bool official: false
    property SocialController social
    signal messageRequested()
    color: TavroTheme.background

    FriendsListView {
        id: friends
        social: page.social
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            x: (parent.width - width) / 2
            y: 24
            width: Math.min(page.width - 32, 480)
            spacing: 20
            FriendsIdentityRow {
                width: parent.width
                publicId: page.publicId
                displayName: page.name
                avatarPng: page.avatarPng
                official: page.official
                avatarRadius: 32
            }
            TavroButton {
                objectName: "contactMessage"
                text: "发消息"
                onClicked: {
                    friends.open(page.publicId)
                    page.messageRequested()
                }
            }
            FriendsQrCard {
                width: parent.width
                payload: "tavro:add:" + page.publicId
            }
        }
    }
}
