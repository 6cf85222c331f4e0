import QtQuick
import Tavro

// Add a friend by code: typed or pasted, read from a picture, or from the live scanner. A
// code that is refused says why; a found user shows with the result card.
Rectangle {
    id: page
    property SocialController social
    property FriendFiles files
    readonly property ScanFriendState scan: state
    signal liveRequested()
    signal chatOpened()

    // The live scanner came back, with a code or without.
    function liveEnded(text: string) {
        state.liveScanEnded(text)
    }

    color: TavroTheme.background

    ScanFriendState {
        id: state
        social: page.social
        files: page.files
        onInputRead: (text) => input.text = text
    }
    AddFriendView {
        id: lookup
        social: page.social
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(page.width - 32, 560)
            spacing: 14

            TavroText {
                width: parent.width
                text: "点「扫一扫」用后置摄像头实时识别，或从相册识别，也可粘贴 tavro:add:用户ID。"
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodyMedium
                color: TavroTheme.onSurfaceVariant
            }
            TavroField {
                id: input
                objectName: "scanQrInput"
                width: parent.width
                label: "二维码内容"
            }
            Flow {
                width: parent.width
                spacing: 10
                TavroButton {
                    objectName: "scanQrParseButton"
                    text: "识别内容"
                    enabled: !state.busy
                    onClicked: state.applyRaw(input.text)
                }
                TavroButton {
                    objectName: "scanQrImageButton"
                    kind: TavroButton.Outlined
                    text: "从相册识别"
                    enabled: !state.busy
                    onClicked: state.pickImage()
                }
                TavroButton {
                    objectName: "scanQrCameraButton"
                    kind: TavroButton.Outlined
                    text: "扫一扫"
                    enabled: !state.busy
                    onClicked: page.liveRequested()
                }
            }
            Rectangle {
                objectName: "scanQrProgress"
                visible: state.busy
                width: parent.width
                height: 4
                radius: 2
                color: TavroTheme.primaryContainer
                clip: true
                Rectangle {
                    width: parent.width / 3
                    height: parent.height
                    radius: 2
                    color: TavroTheme.primary
                    NumberAnimation on x {
                        running: state.busy
                        from: -column.width / 3
                        to: column.width
                        duration: 1200
                        loops: Animation.Infinite
                    }
                }
            }
            TavroText {
                objectName: "scanQrHint"
                visible: state.hint !== ""
                width: parent.width
                text: state.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodyMedium
                color: TavroTheme.error
            }
            TavroText {
                objectName: "scanQrMessage"
                visible: state.hint === "" && page.social !== null && page.social.contacts.searchMessage !== ""
                         && lookup.outcome !== AddFriendView.Result
                width: parent.width
                text: page.social ? page.social.contacts.searchMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodyMedium
                color: TavroTheme.error
            }
            Item {
                objectName: "scanQrPreview"
                visible: lookup.hasResult
                width: parent.width
                height: visible ? card.implicitHeight : 0
                FriendsResultCard {
                    id: card
                    width: parent.width
                    social: page.social
                    user: lookup.result
                    primaryKey: "scanQrSendButton"
                    onToast: (message) => toast.show(message)
                    onChatOpened: page.chatOpened()
                }
            }
            TavroText {
                width: parent.width
                text: "仅接受公开的 Tavro ID，二维码不含密码或令牌。"
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
            }
        }
    }

    FriendsToast { id: toast }
}
