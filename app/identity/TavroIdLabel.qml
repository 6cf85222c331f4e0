import QtQuick
import QtQuick.Templates as T
import Tavro

// The line "Tavro：<id>", optionally with a copy icon; a tap copies the id and, when the page
// has a snack bar, says so.
T.AbstractButton {
    id: label
    property string publicId
    // A TavroTheme text style, or -1 for the small body text in the muted colour.
    property int textStyle: -1
    property color color: TavroTheme.onSurfaceVariant
    property bool showCopyIcon: false
    property IdentitySnackBar snackBar

    readonly property string shownText: TavroIdentity.formatId(publicId)

    function copy() {
        TavroIdentity.copyId(label.publicId)
        if (label.visible && label.snackBar) {
            label.snackBar.hide()
            label.snackBar.show("Tavro ID 已复制", 2000)
        }
    }

    Accessible.role: Accessible.Button
    Accessible.name: shownText + "，点击复制"
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitWidth: idText.implicitWidth + (icon.visible ? icon.width + 4 : 0)
    implicitHeight: Math.max(idText.implicitHeight, 20)
    onClicked: copy()

    // Its parts are named; nothing assigns the content item later, so making it immediate is harmless.
    // qmllint disable deferred-property-id
    contentItem: Item {
        TavroText {
            id: idText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, label.width - (icon.visible ? icon.width + 4 : 0))
            text: label.shownText
            textStyle: label.textStyle >= 0 ? label.textStyle : TavroTheme.BodySmall
            color: label.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Canvas {
            id: icon
            visible: label.showCopyIcon
            x: idText.width + 4
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            property color ink: label.color
            onInkChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = icon.ink
                ctx.lineWidth = 1.3
                ctx.strokeRect(4.5, 4.5, 8, 8)
                ctx.beginPath()
                ctx.moveTo(2, 9.5)
                ctx.lineTo(1.5, 1.5)
                ctx.lineTo(9.5, 1.5)
                ctx.stroke()
            }
        }
    }
    // qmllint enable deferred-property-id
    TavroFocusRing { shown: label.visualFocus }
}
