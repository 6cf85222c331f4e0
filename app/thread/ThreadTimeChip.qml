import QtQuick
import Tavro

// The small dark chip over a picture: the time, and for one's own message its delivery
// (a clock while sending, one or two ticks once sent, an error mark when it failed).
Rectangle {
    id: chip
    property string time
    property int mark: Thread.NoMark

    width: row.width + 12
    height: 18
    radius: 9
    color: Qt.rgba(0, 0, 0, 0.5)

    Row {
        id: row
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.time
            font.pixelSize: 11
            color: "white"
            textFormat: Text.PlainText
        }
        ThreadGlyph {
            visible: chip.mark !== Thread.NoMark
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            shape: chip.mark === Thread.Spinner ? ThreadGlyph.Clock
                 : chip.mark === Thread.FailedMark ? ThreadGlyph.Error
                 : chip.mark === Thread.DoubleTick ? ThreadGlyph.DoubleTick : ThreadGlyph.Tick
            color: chip.mark === Thread.FailedMark ? "#FF9A9A" : chip.mark === Thread.DoubleTick ? "#9AD4FF" : "white"
        }
    }
}
