import QtQuick
import QtQuick.Layouts
import Tavro

// One account on a console page: the name (with the official badge where the page shows it),
// a subtitle, and a text button at the end when the row offers an action.
Item {
    id: row
    property string title
    property bool official: false
    property bool showsBadge: false
    property string subtitle
    property string actionText
    property string actionKey
    signal actionClicked()

    implicitHeight: Math.max(60, texts.implicitHeight + 16)

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: TavroTheme.outlineVariant
    }
    Column {
        id: texts
        anchors { left: parent.left; leftMargin: 4; right: action.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        OfficialName {
            visible: row.showsBadge
            width: parent.width
            availableWidth: parent.width
            name: row.title
            official: row.official
        }
        TavroText {
            visible: !row.showsBadge
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        TavroText {
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    TavroButton {
        id: action
        objectName: row.actionKey
        visible: row.actionText !== ""
        width: visible ? implicitWidth : 0
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        kind: TavroButton.Plain
        text: row.actionText
        onClicked: row.actionClicked()
    }
}
