import QtQuick
import Tavro

// The confirmation of a changing console action: a title, a text, "取消" and a filled "确认".
// `answered(true)` only when "确认" was pressed; closing it any other way answers no.
TavroDialog {
    id: dialog
    property string text
    signal answered(bool yes)
    property bool _yes: false

    onAboutToShow: dialog._yes = false
    onClosed: dialog.answered(dialog._yes)

    // Asks with the given texts; `done(yes)` runs once with the answer.
    function ask(title: string, text: string, done: var) {
        dialog.title = title
        dialog.text = text
        const once = (yes) => {
            dialog.answered.disconnect(once)
            done(yes)
        }
        dialog.answered.connect(once)
        dialog.open()
    }

    TavroText {
        objectName: "r3w8nConfirmText"
        width: parent.width
        text: dialog.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.onSurface
    }
    buttons: [
        TavroButton {
            objectName: "r3w8nConfirm"
            text: "确认"
            onClicked: {
                dialog._yes = true
                dialog.close()
            }
        },
        TavroButton {
            objectName: "r3w8nCancel"
            kind: TavroButton.Plain
            text: "取消"
            onClicked: dialog.close()
        }
    ]
}
