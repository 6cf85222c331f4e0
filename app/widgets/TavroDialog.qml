import QtQuick
import QtQuick.Templates as T
import Tavro

// A modal dialog on the surface colour with 20 px corners, a title and the caller's content
// and buttons.
T.Dialog {
    id: dialog
    default property alias content: body.data
    property alias buttons: buttonRow.data

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(parent ? parent.width - 48 : 480, 560)
    padding: 24
    topPadding: 20
    implicitHeight: Math.min(parent ? parent.height - 48 : 600, implicitContentHeight + topPadding + bottomPadding
                             + implicitHeaderHeight + implicitFooterHeight)

    background: Rectangle {
        radius: 20
        color: TavroTheme.surface
        border.width: 1
        border.color: TavroTheme.outlineVariant
    }
    T.Overlay.modal: Rectangle { color: "#80000000" }

    header: TavroText {
        visible: dialog.title !== ""
        text: dialog.title
        padding: 24
        bottomPadding: 0
        textStyle: TavroTheme.TitleLarge
    }
    // The content goes into an item of our own, so that the dialog sizes to it.
    // qmllint disable deferred-property-id
    contentItem: Item {
        id: body
        implicitHeight: childrenRect.height
    }
    // qmllint enable deferred-property-id
    footer: Row {
        id: buttonRow
        layoutDirection: Qt.RightToLeft
        spacing: 8
        padding: 16
    }
}
