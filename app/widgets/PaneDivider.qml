import QtQuick
import Tavro

// The splitter between two panes: a 9 px hit area with a 1 px line in the middle. A drag
// reports each move's horizontal change; with the keyboard focus, Arrow Left and Arrow Right
// report -16 and +16, and screen readers get the same steps as decrease and increase.
Item {
    id: divider
    property string semanticLabel
    signal resized(real dx)

    implicitWidth: 9
    width: 9
    activeFocusOnTab: true

    Accessible.role: Accessible.Splitter
    Accessible.name: semanticLabel
    Accessible.focusable: true
    Accessible.onIncreaseAction: divider.resized(16)
    Accessible.onDecreaseAction: divider.resized(-16)

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: divider.activeFocus || drag.containsMouse || drag.pressed ? 2 : 1
        height: parent.height
        color: divider.activeFocus || drag.pressed ? TavroTheme.primary : TavroTheme.outlineVariant
    }

    MouseArea {
        id: drag
        property real lastX: 0
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SplitHCursor
        preventStealing: true
        // Scene coordinates: the divider itself moves while the pane it sizes grows.
        onPressed: (mouse) => {
            divider.forceActiveFocus(Qt.MouseFocusReason)
            lastX = mapToItem(null, mouse.x, 0).x
        }
        onPositionChanged: (mouse) => {
            if (!pressed)
                return
            const x = mapToItem(null, mouse.x, 0).x
            const dx = x - lastX
            lastX = x
            if (dx !== 0)
                divider.resized(dx)
        }
    }

    Keys.onPressed: (event) => {
        if (event.isAutoRepeat)
            return
        if (event.key === Qt.Key_Left) {
            divider.resized(-16)
            event.accepted = true
        } else if (event.key === Qt.Key_Right) {
            divider.resized(16)
            event.accepted = true
        }
    }
}
