import QtQuick
import Tavro

// The peer's initial in a large circle, for calls without the peer's picture.
Rectangle {
    property string initial
    property real size: 112

    width: size
    height: size
    radius: size / 2
    color: TavroTheme.primaryContainer
    Text {
        anchors.centerIn: parent
        text: parent.initial
        textFormat: Text.PlainText
        color: TavroTheme.primary
        font.pixelSize: Math.round(parent.size * 0.41)
        font.weight: Font.DemiBold
    }
}
