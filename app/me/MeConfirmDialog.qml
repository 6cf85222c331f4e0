import QtQuick
import Tavro

// The confirmation before a destructive action: a title, a message, "取消" and a keyed confirm
// button; the action runs only on an explicit confirm.
TavroDialog {
    id: dialog
    property string message
    property string confirmLabel
    property string confirmKey
    signal confirmed()

    TavroText {
        width: parent.width
        text: dialog.message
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
