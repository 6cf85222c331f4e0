import QtQuick
import QtQuick.Templates as T
import Tavro

// The way from a call screen back to the window under it, with the call going on.
T.AbstractButton {
    id: button
    property color color: TavroTheme.onSurface

    objectName: "callMinimizeButton"
    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: "最小化通话"
    T.ToolTip.text: "最小化通话"
    T.ToolTip.visible: hovered
    T.ToolTip.delay: 500
    background: Rectangle {
        radius: 22
        color: button.hovered || button.pressed ? Qt.rgba(0.5, 0.5, 0.5, 0.2) : "transparent"
    }
    contentItem: Item {
        CallIcon {
            anchors.centerIn: parent
            glyph: CallIcon.Minimize
            color: button.color
        }
    }
    TavroFocusRing { shown: button.visualFocus; radius: 22 }
}
