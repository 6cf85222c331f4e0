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
        Text {
            objectName: "homeSignedInAs"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: shell.auth ? (shell.auth.displayNameText || shell.auth.publicIdText) : ""
            textFormat: Text.PlainText
            font: theme.font("titleLarge")
            color: theme.onSurface
        }
        Text {
            objectName: "homePublicId"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: shell.auth ? "Tavro ID：" + shell.auth.publicIdText : ""
            textFormat: Text.PlainText
            font: theme.font("bodySmall")
            color: theme.onSurfaceVariant
        }
        TavroButton {
            objectName: "homeSignOut"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "outlined"
            text: "退出登录"
            onClicked: confirm.open()
        }
    }

    TavroDialog {
        id: confirm
        title: "退出登录"
        Text {
            width: parent.width
            text: "确定要退出当前账号吗？"
            wrapMode: Text.Wrap
            font: theme.font("bodyMedium")
            color: theme.onSurface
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
                kind: "text"
                text: "取消"
                onClicked: confirm.close()
            }
        ]
    }
}
