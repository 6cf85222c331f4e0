import QtQuick
import Tavro

// A name on one line, cut with an ellipsis; for an official account followed by the badge,
// which gives way to the name when the row is narrow. `availableWidth` below 0 means no limit.
Item {
    id: line
    property string name
    property bool official: false
    // A TavroTheme text style, or -1 for the default one.
    property int textStyle: -1
    property color color: TavroTheme.onSurface
    property real availableWidth: -1

    readonly property int shownStyle: textStyle >= 0 ? textStyle : TavroTheme.BodyLarge
    readonly property real fontSize: textStyle >= 0 ? TavroTheme.font(textStyle).pixelSize : 0
    readonly property real badgeWidth: official ? TavroIdentity.badgeBoxWidth(fontSize, availableWidth) : 0
    readonly property real nameRoom: availableWidth >= 0 ? Math.max(0, availableWidth - (official ? badgeWidth + 4 : 0))
                                                        : label.implicitWidth

    implicitWidth: Math.min(label.implicitWidth, nameRoom) + (official ? badgeWidth + 4 : 0)
    // The badge's box is mostly clear around the mark: it may reach past the line.
    implicitHeight: label.implicitHeight

    TavroText {
        id: label
        objectName: "officialNameText"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.nameRoom)
        text: line.name
        textStyle: line.shownStyle
        color: line.color
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    OfficialBadge {
        id: badge
        visible: line.official
        anchors.verticalCenter: parent.verticalCenter
        x: label.width + 4
        size: line.official ? TavroIdentity.badgeSize(line.fontSize, line.availableWidth) : 0
    }
}
