import QtQuick
import Tavro

// A failed start: the message, then "重试" and "诊断信息" side by side, on the backdrop.
TavroBackdrop {
    id: screen
    property string message
    property string messageKey
    property string retryKey
    signal retry()
    signal diagnostics()

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        TavroText {
            objectName: screen.messageKey
            width: parent.width
            text: screen.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: TavroTheme.onSurface
            textStyle: TavroTheme.BodyLarge
        }
        Flow {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, implicitWidthOfButtons)
            readonly property real implicitWidthOfButtons: retryButton.implicitWidth + diagButton.implicitWidth + spacing
            spacing: 12
            TavroButton {
                id: retryButton
                objectName: screen.retryKey
                text: "重试"
                onClicked: screen.retry()
            }
            TavroButton {
                id: diagButton
                objectName: "showBootDiag"
                kind: TavroButton.Outlined
                text: "诊断信息"
                onClicked: screen.diagnostics()
            }
        }
    }
}
