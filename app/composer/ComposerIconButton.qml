import QtQuick
import QtQuick.Templates as T
import Tavro

// A 44 × 44 round icon button of the composer; its tooltip is also its accessible name.
T.AbstractButton {
    id: button
    property int glyph: ComposerIcon.Mic
    property string tooltip
    property bool filled: false

    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    Accessible.name: tooltip
    T.ToolTip.text: tooltip
    T.ToolTip.visible: hovered && tooltip !== ""
    T.ToolTip.delay: 500

    contentItem: Item {
        ComposerIcon {
            anchors.centerIn: parent
            glyph: button.glyph
            color: button.filled ? TavroTheme.onPrimary : TavroTheme.onSurfaceVariant
            opacity: button.enabled ? 1 : 0.38
        }
    }
    background: Rectangle {
        radius: width / 2
        color: button.filled ? TavroTheme.primary
                             : (button.enabled && (button.hovered || button.pressed) ? TavroTheme.hover : "transparent")
        opacity: button.filled && !button.enabled ? 0.38 : 1
    }
    TavroFocusRing { shown: button.visualFocus; radius: 25 }
}
