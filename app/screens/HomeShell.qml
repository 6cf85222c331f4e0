import QtQuick
import Tavro

// The signed-in home. For now it shows the signed-in account and the sign-out action; the
// chat window takes its place.
TavroBackdrop {
    id: shell
    property AuthController auth
    property Appearance appearance
    signal appearanceEdited()
    signal signOutRequested()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 16
        BrandMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 64
            width: 64
            height: 64
            Accessible.name: "Tavro"
        }
        TavroText {
            objectName: "homeSignedInAs"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: shell.auth ? (shell.auth.displayName || shell.auth.publicId) : ""
            textFormat: Text.PlainText
            textStyle: TavroTheme.TitleLarge
            color: TavroTheme.onSurface
        }
        TavroText {
            objectName: "homePublicId"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: shell.auth ? "Tavro ID：" + shell.auth.publicId : ""
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
        TavroButton {
            objectName: "homeSignOut"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: TavroButton.Outlined
            text: "退出登录"
            onClicked: confirm.open()
        }
    }

    TavroDialog {
        id: confirm
        title: "退出登录"
        TavroText {
            width: parent.width
            text: "确定要退出当前账号吗？"
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "confirmSignOut"
                text: "退出登录"
                onClicked: {
                    confirm.close()
                    shell.signOutRequested()
                }
            },
            TavroButton {
                kind: TavroButton.Plain
                text: "取消"
                onClicked: confirm.close()
            }
        ]
    }
}
