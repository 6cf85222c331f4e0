import QtQuick
import Tavro

// A card: surfaceContainerLow, 12 px corners, an outlineVariant border, no shadow.
Rectangle {
    id: card
    default property alias content: inner.data
    property real padding: 16
    implicitWidth: inner.childrenRect.width + 2 * card.padding
    implicitHeight: inner.childrenRect.height + 2 * card.padding
    radius: 12
    color: TavroTheme.surfaceContainerLow
    border.width: 1
    border.color: TavroTheme.outlineVariant
    Item {
        id: inner
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
