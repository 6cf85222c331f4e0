import QtQuick
import Tavro

// The page background: black or white, the two ribbons over it, the page on top.
Rectangle {
    id: backdrop
    default property alias content: page.data
    color: TavroTheme.background

    SilverEdges {
        anchors.fill: parent
        dark: TavroTheme.dark
        pixelRatio: Screen.devicePixelRatio
    }
    Item {
        id: page
        anchors.fill: parent
    }
}
