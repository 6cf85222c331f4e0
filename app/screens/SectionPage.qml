import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavro

// A page opened over the main window's tabs: a title bar with a back button, then the
// content. It takes every click that lands on it.
Rectangle {
    id: page
    property string title
    property Component content
    property var contentProperties: ({})
    signal back()

    color: TavroTheme.background
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
    Keys.onEscapePressed: page.back()

    RowLayout {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 56
        spacing: 4
        T.AbstractButton {
            id: backButton
            objectName: "sectionBack"
            Accessible.name: "返回"
            Layout.leftMargin: 8
            implicitWidth: 44
            implicitHeight: 44
            focusPolicy: Qt.StrongFocus
            onClicked: page.back()
            contentItem: Item { TavroIcon { anchors.centerIn: parent; glyph: TavroIcon.Back; color: TavroTheme.onSurface } }
            background: Rectangle { radius: 22; color: backButton.hovered ? TavroTheme.hover : "transparent" }
            TavroFocusRing { shown: backButton.visualFocus }
        }
        TavroText {
            objectName: "sectionTitle"
            Layout.fillWidth: true
            text: page.title
            textFormat: Text.PlainText
            textStyle: TavroTheme.TitleLarge
            color: TavroTheme.onSurface
            elide: Text.ElideRight
        }
    }
    Loader {
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
        sourceComponent: page.content
        onLoaded: {
            for (const key in page.contentProperties)
                item[key] = page.contentProperties[key]
        }
    }
}
