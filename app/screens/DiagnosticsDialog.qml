import QtQuick
import QtQuick.Templates as T
import Tavro

// The start-up and connection diagnostics: the summary taken when the dialog opens, as
// selectable monospace text, with copy and close.
TavroDialog {
    id: dialog
    property RootRouter router
    property string summary

    function openSummary() {
        summary = router.diagnosticsSummary()
        open()
    }

    objectName: "bootDiagDialog"
    title: "启动与连接诊断"

    Flickable {
        width: parent.width
        height: Math.min(summaryText.implicitHeight, 360)
        contentHeight: summaryText.implicitHeight
        clip: true
        TextEdit {
            id: summaryText
            objectName: "bootDiagText"
            width: parent.width
            text: dialog.summary
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: Math.round(12 * TavroTheme.fontScale)
            color: TavroTheme.onSurface
        }
    }

    buttons: [
        TavroButton {
            objectName: "closeBootDiag"
            text: "关闭"
            onClicked: dialog.close()
        },
        TavroButton {
            objectName: "copyBootDiag"
            kind: TavroButton.Plain
            text: "复制诊断信息"
            onClicked: dialog.router.copyDiagnostics(dialog.summary)
        }
    ]
}
