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
        // Side by side 12 px apart, or one above the other 8 px apart when the row is too narrow.
        Grid {
            readonly property bool sideBySide: retryButton.implicitWidth + diagButton.implicitWidth + columnSpacing
                                               <= parent.width
            objectName: "errorButtons"
            anchors.horizontalCenter: parent.horizontalCenter
            columns: sideBySide ? 2 : 1
            columnSpacing: 12
            rowSpacing: 8
            horizontalItemAlignment: Grid.AlignHCenter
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
