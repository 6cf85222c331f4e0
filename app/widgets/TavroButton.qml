import QtQuick
import QtQuick.Templates as T
import Tavro

// The application's buttons: filled, outlined or plain text, at least 44 × 44 with 12 px
// corners, an optional icon before the text, and a ring while they hold the keyboard focus.
// The sign-in look makes filled buttons white, 50 px high, with 17 px black text.
T.Button {
    id: button

    enum Kind { Filled, Outlined, Plain }

    property int kind: TavroButton.Filled
    property bool authLook: false
    // The TavroIcon glyph shown before the text.
    property int iconGlyph: TavroIcon.None
    readonly property bool filled: kind === TavroButton.Filled
    readonly property color ink: authLook ? (filled ? "#000000" : "#D2D2D6")
                                          : (filled ? TavroTheme.onPrimary : TavroTheme.primary)

    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(authLook && filled ? 50 : 44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: kind === TavroButton.Plain ? 12 : 20
    rightPadding: leftPadding
    font: {
        const f = TavroTheme.font(filled ? TavroTheme.TitleMedium : TavroTheme.BodyMedium)
        if (authLook && filled)
            f.pixelSize = Math.round(17 * TavroTheme.fontScale)
        else if (filled)
            f.pixelSize = Math.round(14 * TavroTheme.fontScale)
        return f
    }
    hoverEnabled: true
    Accessible.name: text

    // The text is centred; the icon sits just before it.
    contentItem: Text {
        readonly property bool hasIcon: button.iconGlyph !== TavroIcon.None
        leftPadding: hasIcon ? 24 : 0
        text: button.text
        font: button.font
        color: button.ink
        opacity: button.enabled ? 1 : 0.55
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        TavroIcon {
            visible: parent.hasIcon
            x: Math.max(0, (parent.width - 24 - parent.contentWidth) / 2)
            anchors.verticalCenter: parent.verticalCenter
            glyph: button.iconGlyph
            color: button.ink
            width: 18
            height: 18
        }
    }

    background: Rectangle {
        radius: button.authLook ? 14 : 12
        color: button.filled ? (button.authLook ? "#FFFFFF" : TavroTheme.primary) : "transparent"
        opacity: button.enabled ? 1 : 0.45
        border.width: button.kind === TavroButton.Outlined ? 1 : 0
        border.color: button.authLook ? "#55555B" : TavroTheme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.authLook ? "#FFFFFF" : TavroTheme.primary
            opacity: button.pressed ? 0.12 : (button.hovered ? 0.06 : 0)
        }
        TavroFocusRing {
            shown: button.visualFocus
            authLook: button.authLook
            radius: parent.radius + 3
        }
    }
}
