import QtQuick

// A card: surfaceContainerLow, 12 px corners, an outlineVariant border, no shadow.
Rectangle {
    default property alias content: inner.data
    property real padding: 16
    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding
    radius: 12
    color: theme.surfaceContainerLow
    border.width: 1
    border.color: theme.outlineVariant
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: parent.padding
    }
}
