import QtQuick
import Tavro

// The logo over the word "Tavro" at the top of the sign-in frame.
Column {
    property real markHeight: 66
    property real wordSize: 28
    spacing: 4
    Image {
        anchors.horizontalCenter: parent.horizontalCenter
        source: "qrc:/tavro/assets/login/logo.png"
        height: parent.markHeight - parent.wordSize - 4
        width: height
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.ignored: true
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Tavro"
        color: "white"
        font.family: TavroTheme.font(TavroTheme.TitleLarge).family
        font.pixelSize: parent.wordSize
        font.weight: Font.DemiBold
        // The word's box is its size, so the header is exactly markHeight high.
        height: parent.wordSize
        verticalAlignment: Text.AlignVCenter
    }
}
