import QtQuick
import Tavro

// The ring around a control that holds the keyboard focus, 3 px outside its background.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    property bool authLook: false

    anchors.fill: parent
    anchors.margins: -3
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: authLook ? "#FFFFFF" : TavroTheme.primary
}
