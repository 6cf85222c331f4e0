import QtQuick
import QtQuick.Templates as T
import Tavro

// A round icon button with a tooltip name: a shell glyph, or three dots for a menu.
T.AbstractButton {
    id: button
    property int glyph: ShellIcon.None
    property string tip
    property bool dots: false
    Accessible.name: tip
    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    contentItem: Item {
        ShellIcon {
            visible: !button.dots
            anchors.centerIn: parent
            glyph: button.glyph
            color: TavroTheme.onSurface
        }
        Column {
            visible: button.dots
            anchors.centerIn: parent
            spacing: 3
            Repeater {
                model: 3
                Rectangle { width: 4; height: 4; radius: 2; color: TavroTheme.onSurfaceVariant }
            }
        }
    }
    background: Rectangle { radius: 22; color: button.hovered ? TavroTheme.hover : "transparent" }
    TavroFocusRing { shown: button.visualFocus }
}
