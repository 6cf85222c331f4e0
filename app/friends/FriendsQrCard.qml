import QtQuick
import Tavro

// A contact's friend code: the symbol on white, the code as selectable text and a note. A
// code that is not public is refused and no symbol is drawn.
Column {
    id: card
    property string payload
    readonly property bool accepted: FriendCodeRules.isPublic(payload)
    spacing: 10

    TavroText {
        visible: !card.accepted
        text: "二维码载荷无效，已拒绝展示。"
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.error
    }
    TavroText {
        visible: card.accepted
        text: "添加好友二维码"
        textStyle: TavroTheme.TitleMedium
        color: TavroTheme.onSurface
    }
    Item {
        visible: card.accepted
        width: card.width
        height: visible ? 200 : 0
        Rectangle {
            anchors.centerIn: parent
            width: 200
            height: 200
            radius: 12
            color: "white"
            FriendQrView {
                objectName: "friendQrImage"
                anchors.fill: parent
                text: card.accepted ? card.payload : ""
                Accessible.role: Accessible.Graphic
                Accessible.name: "个人添加好友二维码"
            }
        }
    }
    TextEdit {
        objectName: "friendQrPayload"
        visible: card.accepted
        width: card.width
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAnywhere
        text: card.payload
        font: TavroTheme.font(TavroTheme.BodySmall)
        color: TavroTheme.onSurfaceVariant
    }
    TavroText {
        visible: card.accepted
        width: card.width
        text: "仅含公开用户 ID，不含密码或令牌。对方扫描后可添加好友。"
        wrapMode: Text.Wrap
        textStyle: TavroTheme.BodySmall
        color: TavroTheme.onSurfaceVariant
    }
}
