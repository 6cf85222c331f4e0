import QtQuick
import QtQuick.Templates as T
import Tavro

// One row of a settings card: a title, an optional subtitle, and at its end a chevron, a small
// spinner, a switch or a control of the caller's (trailing). Danger rows are drawn in the
// error colour.
T.ItemDelegate {
    id: row
    property string subtitle
    property bool chevron: true
    property bool busy: false
    property bool danger: false
    property bool isSwitch: false
    property bool switchOn: false
    property Item trailing
    signal toggled(bool on)

    implicitWidth: 320
    implicitHeight: Math.max(56, texts.implicitHeight + 20)
    leftPadding: 16
    rightPadding: 12
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    onClicked: if (isSwitch) toggled(!switchOn)
    onTrailingChanged: if (trailing) trailing.parent = trailingSlot

    // Its parts are named; nothing assigns the content item later, so making it immediate is harmless.
    // qmllint disable deferred-property-id
    contentItem: Item {
        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - end.width - 8
            spacing: 2
            TavroText {
                width: parent.width
                text: row.text
                textStyle: TavroTheme.BodyLarge
                color: row.danger ? TavroTheme.error : TavroTheme.onSurface
                elide: Text.ElideRight
                opacity: row.enabled ? 1 : 0.6
            }
            TavroText {
                width: parent.width
                visible: row.subtitle !== ""
                text: row.subtitle
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: end
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: row.isSwitch ? toggle.width : trailingSlot.width > 0 ? trailingSlot.width
                 : (row.chevron || row.busy) ? 20 : 0
            height: Math.max(20, trailingSlot.height)
            Item {
                id: trailingSlot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: row.trailing ? row.trailing.width : 0
                height: row.trailing ? row.trailing.height : 0
            }
            Canvas {
                id: chevronMark
                visible: row.chevron && !row.busy && !row.isSwitch && !row.trailing
                anchors.centerIn: parent
                width: 12
                height: 12
                property color ink: TavroTheme.onSurfaceVariant
                onInkChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = chevronMark.ink
                    ctx.lineWidth = 1.6
                    ctx.lineCap = "round"
                    ctx.beginPath()
                    ctx.moveTo(4, 1.5)
                    ctx.lineTo(8.5, 6)
                    ctx.lineTo(4, 10.5)
                    ctx.stroke()
                }
            }
            Rectangle {
                objectName: "rowSpinner"
                visible: row.busy
                anchors.centerIn: parent
                width: 18
                height: 18
                radius: 9
                color: "transparent"
                border.width: 2
                border.color: TavroTheme.primary
                Rectangle { width: 5; height: 5; radius: 2.5; x: 6.5; y: -1.5; color: TavroTheme.surface }
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: row.busy && TavroTheme.motion > 0
                }
            }
            TavroSwitch {
                id: toggle
                width: implicitIndicatorWidth
                visible: row.isSwitch
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                checked: row.switchOn
                focusPolicy: Qt.NoFocus
                onToggled: {
                    const on = checked
                    checked = Qt.binding(() => row.switchOn)
                    row.toggled(on)
                }
            }
        }
    }
    // qmllint enable deferred-property-id
    background: Rectangle {
        radius: 12
        color: row.hovered && row.enabled ? TavroTheme.hover : "transparent"
    }
    TavroFocusRing { shown: row.visualFocus }
}
