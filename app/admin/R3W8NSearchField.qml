import QtQuick
import QtQuick.Templates as T
import Tavro

// The console's search field: a search icon before the text, a hint while empty, and a button
// at its end; Enter and the button both search.
T.TextField {
    id: field
    property string hint
    property int buttonGlyph: R3W8NIcon.Arrow
    property string buttonName: "搜索"
    signal searched()

    implicitWidth: 320
    implicitHeight: 48
    leftPadding: 40
    rightPadding: 52
    color: TavroTheme.onSurface
    selectionColor: TavroTheme.primaryContainer
    selectedTextColor: TavroTheme.onSurface
    font: TavroTheme.font(TavroTheme.BodyLarge)
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    EnterKey.type: Qt.EnterKeySearch
    Accessible.name: hint
    onAccepted: field.searched()
    background: Rectangle {
        radius: 12
        color: TavroTheme.surfaceContainerLow
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? TavroTheme.primary : TavroTheme.outlineVariant
    }
    R3W8NIcon {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        glyph: R3W8NIcon.Search
        color: TavroTheme.onSurfaceVariant
    }
    TavroText {
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text === "" && !field.preeditText
        text: field.hint
        textFormat: Text.PlainText
        elide: Text.ElideRight
        textStyle: TavroTheme.BodyLarge
        color: TavroTheme.onSurfaceVariant
        Accessible.ignored: true
    }
    T.AbstractButton {
        id: go
        objectName: field.objectName + "Go"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: field.buttonName
        onClicked: field.searched()
        contentItem: Item {
            R3W8NIcon {
                anchors.centerIn: parent
                width: 18
                height: 18
                glyph: field.buttonGlyph
                color: TavroTheme.primary
            }
        }
        background: Rectangle { radius: 20; color: go.hovered ? TavroTheme.hover : "transparent" }
        TavroFocusRing { shown: go.visualFocus }
    }
}
