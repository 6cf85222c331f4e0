import QtQuick
import Tavro

// A round avatar: the user's picture when it decodes, else the first letter of the label on
// a plain circle ("T" for an empty label).
Rectangle {
    id: avatar
    property string label
    property string avatarPng
    property real avatarRadius: 23
    width: 2 * avatarRadius
    height: width
    radius: avatarRadius
    color: TavroTheme.primaryContainer
    clip: true

    Text {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: {
            const name = avatar.label.trim()
            return name === "" ? "T" : String.fromCodePoint(name.codePointAt(0)).toUpperCase()
        }
        font.pixelSize: Math.round(avatar.avatarRadius * 0.8)
        font.weight: Font.DemiBold
        color: TavroTheme.onSurface
        textFormat: Text.PlainText
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        source: avatar.avatarPng !== "" ? "data:image/png;base64," + avatar.avatarPng : ""
        sourceSize.width: 2 * avatar.avatarRadius * 2
        sourceSize.height: 2 * avatar.avatarRadius * 2
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
}
