import QtQuick
import QtQuick.Templates as T
import Tavro

// The search field of a console page with its search button at the end. Enter in the field
// and the button both search.
Rectangle {
    id: row
    property alias text: input.text
    property string hint
    signal searched()

    implicitHeight: 48
    radius: 12
    color: TavroTheme.surfaceContainerLow
    border.width: input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? TavroTheme.primary : TavroTheme.outlineVariant

    T.TextField {
        id: input
        objectName: row.objectName + "Field"
        anchors { left: parent.left; right: button.left; verticalCenter: parent.verticalCenter }
        leftPadding: 16
        rightPadding: 8
        font: TavroTheme.font(TavroTheme.BodyLarge)
        color: TavroTheme.onSurface
        selectionColor: TavroTheme.primaryContainer
        selectedTextColor: TavroTheme.onSurface
        Accessible.name: row.hint
        onAccepted: row.searched()
        TavroText {
            objectName: row.objectName + "Hint"
            visible: input.text === "" && input.preeditText === ""
            x: input.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - input.leftPadding - input.rightPadding
            text: row.hint
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.onSurfaceVariant
            elide: Text.ElideRight
        }
    }
    TavroButton {
        id: button
        objectName: row.objectName + "Button"
        anchors { right: parent.right; rightMargin: 2; verticalCenter: parent.verticalCenter }
        kind: TavroButton.Plain
        text: "搜索"
        onClicked: row.searched()
    }
}
