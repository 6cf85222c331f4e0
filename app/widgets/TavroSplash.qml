import QtQuick
import Tavro

// The full page of the start-up states: the pulsing logo, the name and a message.
TavroBackdrop {
    id: splash
    property string message
    property string key

    Column {
        anchors.centerIn: parent
        spacing: 0
        Item {
            objectName: splash.key
            width: 280
            height: 220
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: splash.message
            BrandMark {
                id: mark
                size: 76
                width: 76
                height: 76
                anchors.centerIn: parent
                property real phase
                opacity: TavroTheme.reduceMotion ? 1 : 0.9 + 0.1 * Math.cos(2 * Math.PI * phase)
                NumberAnimation on phase {
                    from: 0
                    to: 1
                    duration: 3200
                    loops: Animation.Infinite
                    running: !TavroTheme.reduceMotion
                }
            }
        }
        Item { width: 1; height: 12 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tavro"
            font.family: TavroTheme.font(TavroTheme.HeadlineSmall).family
            font.pixelSize: Math.round(26 * TavroTheme.fontScale)
            font.weight: Font.DemiBold
            font.letterSpacing: 2
            color: TavroTheme.onSurface
        }
        Item { width: 1; height: 8 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: splash.message
            font.family: TavroTheme.font(TavroTheme.BodySmall).family
            font.pixelSize: Math.round(13 * TavroTheme.fontScale)
            color: TavroTheme.onSurfaceVariant
            textFormat: Text.PlainText
        }
    }
}
