import QtQuick
import QtQuick.Templates as T

// A pop-up menu on the surface colour with 12 px corners; items are TavroListRows.
T.Menu {
    id: menu
    implicitWidth: Math.max(180, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    padding: 6
    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 180
        model: menu.contentModel
        interactive: false
    }
    background: Rectangle {
        radius: 12
        color: TavroTheme.surface
        border.width: 1
        border.color: TavroTheme.outlineVariant
    }
}
