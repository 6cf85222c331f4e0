import QtQuick
import Tavro

// The confirmation of a destructive action: a title, a sentence, 取消 and a filled button
// carrying the action's key. Only that button confirms; 取消, Escape and a click outside do not.
TavroDialog {
    id: dialog
    property string text
    property string confirmLabel
    property string confirmKey
    // What is confirmed: the message and the action, handed back with confirmed().
    property string messageId
    property int action
    signal confirmed()

    objectName: "confirmDialog"
    width: Math.min(parent ? parent.width - 48 : 420, 420)

    TavroText {
        width: parent.width
        text: dialog.text
        wrapMode: Text.Wrap
        textStyle: TavroTheme.BodyMedium
        color: TavroTheme.onSurface
    }
    buttons: [
        TavroButton {
            objectName: dialog.confirmKey
            text: dialog.confirmLabel
            onClicked: {
                dialog.close()
                dialog.confirmed()
            }
        },
        TavroButton {
            objectName: "confirmCancel"
            kind: TavroButton.Plain
            text: "取消"
            onClicked: dialog.close()
        }
    ]
}
