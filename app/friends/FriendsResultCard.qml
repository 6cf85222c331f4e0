import QtQuick
import Tavro

// The card of a found user: who it is, then what its relation to the signed-in user offers:
// add, withdraw, accept or reject, open the chat, or a notice. Each action's outcome goes to
// toast(); the card follows the controller's lists.
Rectangle {
    id: card
    property SocialController social
    property var user: ({})
    property string primaryKey: "addFriendButton"
    signal toast(string message)
    signal chatOpened()

    objectName: "friendSearchResult"
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: TavroTheme.surfaceContainerLow
    border.width: 1
    border.color: TavroTheme.outlineVariant

    FriendResultCardState {
        id: state
        social: card.social
        user: card.user
        onToast: (message) => card.toast(message)
    }

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 14

        FriendsIdentityRow {
            width: parent.width
            publicId: state.publicId
            displayName: state.displayName
            avatarPng: state.avatarPng
            official: state.official
            avatarRadius: 26
        }

        Row {
            objectName: "friendResultStatus"
            visible: state.statusText !== ""
            width: parent.width
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                radius: 9
                color: TavroTheme.primary
                Text {
                    anchors.centerIn: parent
                    text: "i"
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    color: TavroTheme.onPrimary
                }
            }
            TavroText {
                width: parent.width - 26
                text: state.statusText
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodyMedium
                color: TavroTheme.onSurface
            }
        }

        TavroButton {
            objectName: card.primaryKey
            visible: state.relation === Chat.None
            text: state.busy ? "正在发送…" : "添加好友"
            enabled: !state.busy
            onClicked: state.add()
        }
        TavroButton {
            objectName: "friendResultChat"
            visible: state.relation === Chat.Friend
            text: "发消息"
            onClicked: {
                state.chat()
                card.chatOpened()
            }
        }
        TavroButton {
            objectName: "cancelFriendRequest"
            visible: state.relation === Chat.OutgoingPending && state.requestId !== ""
            kind: TavroButton.Outlined
            text: "撤回申请"
            enabled: !state.busy
            onClicked: state.withdraw()
        }
        Row {
            visible: state.relation === Chat.IncomingPending && state.requestId !== ""
            width: parent.width
            spacing: 12
            TavroButton {
                objectName: "resultAcceptRequest"
                width: (parent.width - 12) / 2
                text: "同意"
                enabled: !state.busy
                onClicked: state.respond(true)
            }
            TavroButton {
                objectName: "resultRejectRequest"
                width: (parent.width - 12) / 2
                kind: TavroButton.Outlined
                text: "拒绝"
                enabled: !state.busy
                onClicked: state.respond(false)
            }
        }
    }
}
