import QtQuick
import QtQuick.Templates as T
import Tavro

// A switch with its label after it.
T.Switch {
    id: control
    property bool authLook: false
    readonly property color ink: authLook ? "#FFFFFF" : TavroTheme.primary

    implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 44
    spacing: 10
    font: TavroTheme.font(TavroTheme.BodyMedium)

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 26
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 13
        color: control.checked ? control.ink : "transparent"
        border.width: control.checked ? 0 : 1.5
        border.color: control.authLook ? "#77777D" : TavroTheme.outline
        TavroFocusRing {
            shown: control.visualFocus
            authLook: control.authLook
            radius: parent.radius + 3
        }
        Rectangle {
            width: control.checked ? 18 : 14
            height: width
            radius: width / 2
            y: (parent.height - height) / 2
            x: control.checked ? parent.width - width - 4 : 6
            color: control.checked ? (control.authLook ? "#000000" : TavroTheme.onPrimary)
                                   : (control.authLook ? "#9D9DA3" : TavroTheme.outline)
            Behavior on x { NumberAnimation { duration: TavroTheme.motion } }
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.authLook ? "#D2D2D6" : TavroTheme.onSurface
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
}
