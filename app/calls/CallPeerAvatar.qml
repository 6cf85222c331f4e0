import QtQuick
import Tavro

// The peer's initial in a large circle, for calls without the peer's picture.
Rectangle {
    property string initial

    width: 112
    height: 112
    radius: 56
    color: TavroTheme.primaryContainer
    Text {
        anchors.centerIn: parent
        text: parent.initial
        textFormat: Text.PlainText
        color: TavroTheme.primary
        font.pixelSize: 46
        font.weight: Font.DemiBold
    }
}
