import QtQuick
import QtQuick.Templates as T

// The application's buttons: "filled", "outlined" or "text", at least 44 × 44 with 12 px
// corners; the sign-in look makes filled buttons white, 50 px high, with 17 px black text.
T.Button {
    id: button
    property string kind: "filled"
    property bool authLook: false
    readonly property bool filled: kind === "filled"
    readonly property color ink: authLook ? (filled ? "#000000" : "#D2D2D6")
                                          : (filled ? theme.onPrimary : theme.primary)

    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(authLook && filled ? 50 : 44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: kind === "text" ? 12 : 20
    rightPadding: leftPadding
    font: {
        const f = theme.font(filled ? "titleMedium" : "bodyMedium")
        if (authLook && filled)
            f.pixelSize = Math.round(17 * theme.fontScale)
        else if (filled)
            f.pixelSize = Math.round(14 * theme.fontScale)
        return f
    }
    hoverEnabled: true
    Accessible.name: text

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.ink
        opacity: button.enabled ? 1 : 0.55
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    background: Rectangle {
        radius: button.authLook ? 14 : 12
        color: button.filled ? (button.authLook ? "#FFFFFF" : theme.primary) : "transparent"
        opacity: button.enabled ? 1 : 0.45
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: button.authLook ? "#55555B" : theme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.authLook ? "#FFFFFF" : theme.primary
            opacity: button.pressed ? 0.12 : (button.hovered ? 0.06 : 0)
        }
    }
}
