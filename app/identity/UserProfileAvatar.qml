import QtQuick
import Tavro

// A circle of diameter 2 × radius: the user's picture scaled to cover it, or, without a usable
// picture, the label's first character on a plain filled circle.
Item {
    id: avatar
    property string avatarPng
    property string label
    property real radius: 23

    implicitWidth: radius * 2
    implicitHeight: radius * 2
    Accessible.role: Accessible.Graphic
    Accessible.name: label

    AvatarCircle {
        id: picture
        anchors.fill: parent
        avatarPng: avatar.avatarPng
    }
    Rectangle {
        anchors.fill: parent
        visible: !picture.hasPicture
        radius: width / 2
        color: TavroTheme.primaryContainer
        Text {
            objectName: "avatarLetter"
            anchors.centerIn: parent
            text: TavroIdentity.letter(avatar.label)
            font.family: TavroTheme.font(TavroTheme.TitleMedium).family
            font.pixelSize: Math.max(9, Math.round(avatar.radius * 0.78))
            font.weight: Font.DemiBold
            color: TavroTheme.onSurface
            textFormat: Text.PlainText
        }
    }
}
