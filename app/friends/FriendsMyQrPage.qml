import QtQuick
import Tavro

// The own QR card: the card (which is also the exported picture, captured at three times its
// size), 保存, 分享 and 复制 ID, and a note that the code holds only the public id.
Rectangle {
    id: page
    property AuthController auth
    property FriendFiles files
    readonly property MyQrState state: qr
    readonly property Item card: qrCard

    // Saves or shares the captured card; a second press while one runs does nothing.
    function run(action: int) {
        if (!qr.begin())
            return
        const ratio = 3.0
        const started = qrCard.visible && qrCard.width > 0 && qrCard.grabToImage(
            (result) => qr.finish(action, result.image),
            Qt.size(qrCard.width * ratio, qrCard.height * ratio))
        if (!started)
            qr.captureFailed(action)
    }

    color: TavroTheme.background

    MyQrState {
        id: qr
        auth: page.auth
        files: page.files
        onMessage: (text) => toast.show(text)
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
            width: Math.min(page.width - 32, 380)
            spacing: 18

            Rectangle {
                id: qrCard
                objectName: "myQrCard"
                width: parent.width
                height: cardColumn.implicitHeight + 48
                radius: 28
                color: TavroTheme.surface
                border.width: 1
                border.color: TavroTheme.outlineVariant

                Column {
                    id: cardColumn
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 18
                    Row {
                        width: parent.width
                        spacing: 14
                        FriendsAvatar {
                            id: avatar
                            label: qr.name !== "" ? qr.name : "我"
                            avatarPng: qr.avatarPng
                            avatarRadius: 30
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - avatar.width - 14
                            spacing: 4
                            Text {
                                width: parent.width
                                text: qr.name
                                textFormat: Text.PlainText
                                font.pixelSize: 18
                                font.weight: Font.DemiBold
                                color: TavroTheme.onSurface
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                objectName: "myQrId"
                                width: parent.width
                                text: qr.shownId
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: TavroTheme.onSurfaceVariant
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }
                    Rectangle {
                        objectName: "qrPayload:" + qr.payload
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 240 + 28
                        height: 240 + 28
                        radius: 20
                        color: "white"
                        FriendQrView {
                            objectName: "friendQrImage"
                            x: 14
                            y: 14
                            width: 240
                            height: 240
                            text: qr.payload
                            Accessible.role: Accessible.Graphic
                            Accessible.name: "个人添加好友二维码"
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "扫一扫上面的二维码，添加我为好友"
                        font.pixelSize: 12
                        color: TavroTheme.onSurfaceVariant
                    }
                }
            }

            Row {
                width: parent.width
                spacing: 10
                TavroButton {
                    objectName: "qrSave"
                    width: (parent.width - 20) / 3
                    kind: TavroButton.Outlined
                    text: "保存"
                    enabled: !qr.busy
                    onClicked: page.run(MyQrState.Save)
                }
                TavroButton {
                    objectName: "qrShare"
                    width: (parent.width - 20) / 3
                    kind: TavroButton.Outlined
                    text: "分享"
                    enabled: !qr.busy
                    onClicked: page.run(MyQrState.Share)
                }
                TavroButton {
                    objectName: "qrCopyId"
                    width: (parent.width - 20) / 3
                    kind: TavroButton.Outlined
                    text: "复制 ID"
                    onClicked: {
                        qr.copyId()
                        toast.show("Tavro ID 已复制")
                    }
                }
            }
            TavroText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "二维码只包含公开的 Tavro ID，不含密码或登录凭证。"
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
            }
        }
    }

    FriendsToast { id: toast }
}
