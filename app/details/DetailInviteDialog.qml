import QtQuick
import Tavro

// 邀请信息: the invite code (selectable, to copy) and how long it lasts, or why there is none.
TavroDialog {
    id: dialog
    property string text

    objectName: "inviteDialog"
    title: "邀请信息"
    width: Math.min(parent ? parent.width - 48 : 420, 420)

    TextEdit {
        objectName: "inviteText"
        width: parent.width
        text: dialog.text
        readOnly: true
        selectByMouse: true
        persistentSelection: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font: TavroTheme.font(TavroTheme.BodyLarge)
        color: TavroTheme.onSurface
        selectionColor: TavroTheme.primaryContainer
        selectedTextColor: TavroTheme.onSurface
    }
    buttons: [
        TavroButton {
            objectName: "inviteClose"
            kind: TavroButton.Plain
            text: "关闭"
            onClicked: dialog.close()
        }
    ]
}
