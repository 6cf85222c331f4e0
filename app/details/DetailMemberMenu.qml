import QtQuick
import QtQuick.Templates as T
import Tavro

// The actions on one member, read from the view when the menu opens; the chosen one goes back
// to the view, which checks that the member still offers it.
Item {
    id: menu
    property ConversationDetailView view
    property string publicId
    property var entries: []

    function openFor(id: string, anchor: Item) {
        publicId = id
        entries = view.actionsFor(id)
        if (entries.length === 0)
            return
        const p = popup.parent.mapFromItem(anchor, 0, anchor.height)
        popup.x = Math.max(8, Math.min(p.x - popup.width + anchor.width, popup.parent.width - popup.width - 8))
        popup.y = Math.max(8, Math.min(p.y, popup.parent.height - popup.implicitHeight - 8))
        popup.open()
    }
    function close() {
        popup.close()
    }

    component MenuEntry: T.ItemDelegate {
        id: entry
        property bool danger: false
        height: 44
        hoverEnabled: true
        background: Rectangle {
            radius: 8
            color: entry.hovered || entry.visualFocus ? TavroTheme.hover : "transparent"
        }
        contentItem: TavroText {
            leftPadding: 12
            verticalAlignment: Text.AlignVCenter
            text: entry.text
            textStyle: TavroTheme.BodyMedium
            color: entry.danger ? TavroTheme.error : TavroTheme.onSurface
        }
    }

    T.Popup {
        id: popup
        objectName: "memberMenu"
        parent: T.Overlay.overlay
        focus: true
        padding: 6
        implicitWidth: 168
        implicitHeight: menu.entries.length * 44 + topPadding + bottomPadding
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 12
            color: TavroTheme.surface
            border.width: 1
            border.color: TavroTheme.outlineVariant
        }
        contentItem: Column {
            // The entries do not see the menu's ids in Qt 6.4's qmllint.
            // qmllint disable unqualified
            Repeater {
                model: menu.entries
                MenuEntry {
                    required property var modelData
                    objectName: modelData.key
                    width: popup.availableWidth
                    text: modelData.text
                    danger: modelData.action !== ConversationDetailView.Mute
                    onClicked: {
                        popup.close()
                        menu.view.choose(menu.publicId, modelData.action)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
