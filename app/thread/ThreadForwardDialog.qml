import QtQuick
import Tavro

// Forwarding a message: a chip per friend, or a typed user id. A chip forwards at once; 转发
// forwards to the trimmed field, and a blank field forwards nothing.
TavroDialog {
    id: dialog
    property ThreadView view
    property string messageId
    property var friends: []

    function openFor(id) {
        messageId = id
        friends = view.forwardFriends()
        target.text = ""
        open()
        if (friends.length === 0)
            target.input.forceActiveFocus()
    }
    function send(publicId) {
        close()
        view.forwardTo(messageId, publicId)
    }

    objectName: "forwardDialog"
    title: "转发消息"
    width: Math.min(parent ? parent.width - 48 : 360, 360)

    Column {
        width: parent.width
        spacing: 10
        TavroText {
            visible: dialog.friends.length > 0
            text: "选择好友"
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
        Flow {
            visible: dialog.friends.length > 0
            width: parent.width
            spacing: 6
            // The chips are a Component: Qt 6.4's qmllint does not see the dialog's id in it.
            // qmllint disable unqualified
            Repeater {
                model: dialog.friends
                delegate: TavroButton {
                    required property var modelData
                    objectName: "forward-friend-" + modelData.publicId
                    kind: TavroButton.Plain
                    text: modelData.label
                    onClicked: dialog.send(modelData.publicId)
                }
            }
            // qmllint enable unqualified
        }
        TavroField {
            id: target
            objectName: "forwardTargetInput"
            width: parent.width
            label: "或输入好友用户 ID"
            submits: true
            onSubmitted: dialog.send(target.text)
        }
    }
    buttons: [
        TavroButton {
            objectName: "confirmForwardButton"
            text: "转发"
            onClicked: dialog.send(target.text)
        },
        TavroButton {
            objectName: "cancelForwardButton"
            kind: TavroButton.Plain
            text: "取消"
            onClicked: dialog.close()
        }
    ]
}
