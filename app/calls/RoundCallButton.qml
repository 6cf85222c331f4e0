import QtQuick
import QtQuick.Templates as T
import Tavro

// A call control: a filled circle with its symbol and the caption below, or a pill with the
// symbol and the caption inside. The circle (or the pill) is the tap area and carries the
// control's key; screen readers hear a button named by the caption.
Item {
    id: control

    property string actionKey
    property int icon: CallIcon.None
    property string label
    property color background: "#33ffffff"
    property color foreground: "white"
    property real diameter: 58
    property bool pill: false
    // Caption colour below a circle; unset: the theme's muted text colour.
    property color labelColor: TavroTheme.onSurfaceVariant
    signal pressed()

    implicitWidth: pill ? pillRow.implicitWidth + 48 : Math.max(diameter, caption.implicitWidth)
    implicitHeight: pill ? 52 : diameter + 6 + caption.implicitHeight

    T.AbstractButton {
        id: tap
        objectName: control.actionKey
        x: control.pill ? 0 : (control.width - width) / 2
        width: control.pill ? control.width : control.diameter
        height: control.pill ? 52 : control.diameter
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: control.label
        onClicked: control.pressed()
        background: Rectangle {
            radius: height / 2
            color: control.background
            opacity: tap.pressed ? 0.8 : 1
        }
        // The symbol and the pill's row are plain children: the row's width sizes the pill.
        CallIcon {
            visible: !control.pill
            anchors.centerIn: parent
            width: Math.round(control.diameter * 0.46)
            height: width
            glyph: control.icon
            color: control.foreground
        }
        Row {
            id: pillRow
            visible: control.pill
            anchors.centerIn: parent
            spacing: 8
            CallIcon {
                width: 26
                height: 26
                glyph: control.icon
                color: control.foreground
            }
            TavroText {
                anchors.verticalCenter: parent.verticalCenter
                text: control.label
                textStyle: TavroTheme.TitleMedium
                color: control.foreground
            }
        }
        TavroFocusRing { shown: tap.visualFocus; radius: height / 2 }
    }

    TavroText {
        id: caption
        visible: !control.pill
        anchors.horizontalCenter: parent.horizontalCenter
        y: control.diameter + 6
        text: control.label
        textStyle: TavroTheme.BodySmall
        color: control.labelColor
        Accessible.ignored: true
    }
}
