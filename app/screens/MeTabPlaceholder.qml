import QtQuick
import Tavro

// The me tab until the me page takes its place: who is signed in, the notices and devices
// pages, and signing out.
Flickable {
    id: me
    property AuthController auth
    signal signOut()
    signal openNotices()
    signal openDevices()

    contentHeight: body.implicitHeight + 48
    clip: true

    Column {
        id: body
        width: Math.min(me.width - 48, 420)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        spacing: 12
        TavroText {
            objectName: "homeSignedInAs"
            width: parent.width
            text: me.auth ? (me.auth.displayName || me.auth.publicId) : ""
            textFormat: Text.PlainText
            textStyle: TavroTheme.TitleLarge
            color: TavroTheme.onSurface
            elide: Text.ElideRight
        }
        TavroText {
            objectName: "homePublicId"
            width: parent.width
            text: me.auth ? "Tavro ID：" + me.auth.publicId : ""
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
        Item { width: 1; height: 4 }
        TavroListRow {
            objectName: "meNotices"
            width: parent.width
            text: "通知与提醒"
            onClicked: me.openNotices()
        }
        TavroListRow {
            objectName: "meDevices"
            width: parent.width
            text: "登录设备"
            onClicked: me.openDevices()
        }
        Item { width: 1; height: 4 }
        TavroButton {
            objectName: "homeSignOut"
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
                    me.signOut()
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
