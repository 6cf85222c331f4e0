import QtQuick
import QtQuick.Templates as T
import Tavro

// The actions of one message, keyed by its id: a pop-up at the pointer, or a sheet from the
// bottom after a long press. The entries are read when it opens; the chosen one goes to the
// thread view, which checks that the message still offers it.
Item {
    id: menu
    property ThreadView view
    property string messageId
    property var entries: []
    property bool sheet: false

    readonly property var names: ["retry", "reply", "copy", "forward", "retract", "hide"]
    readonly property var glyphs: [ThreadGlyph.Refresh, ThreadGlyph.Reply, ThreadGlyph.Copy, ThreadGlyph.Forward,
                                   ThreadGlyph.Undo, ThreadGlyph.Delete]

    function openFor(id, sceneX, sceneY, asSheet) {
        messageId = id
        entries = view.actionsFor(id)
        sheet = asSheet
        if (entries.length === 0)
            return
        if (asSheet) {
            popup.x = 0
            popup.y = Qt.binding(() => popup.parent.height - popup.height)
        } else {
            const p = popup.parent.mapFromItem(null, sceneX, sceneY)
            popup.x = Math.max(8, Math.min(p.x, popup.parent.width - popup.width - 8))
            popup.y = Math.max(8, Math.min(p.y, popup.parent.height - popup.implicitHeight - 8))
        }
        popup.open()
    }
    function run(action) {
        popup.close()
        view.choose(messageId, action)
    }

    T.Popup {
        id: popup
        objectName: "messageMenu"
        parent: T.Overlay.overlay
        modal: menu.sheet
        focus: true
        width: menu.sheet ? (parent ? parent.width : 320) : 180
        // Known before the entries are laid out, so the pop-up is placed inside the window.
        implicitHeight: menu.entries.length * 44 + topPadding + bottomPadding
        padding: 6
        topPadding: menu.sheet ? 18 : 6
        bottomPadding: menu.sheet ? 18 : 6
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        T.Overlay.modal: Rectangle { color: "#66000000" }
        background: Rectangle {
            radius: menu.sheet ? 16 : 12
            color: TavroTheme.surface
            border.width: 1
            border.color: TavroTheme.outlineVariant
            Rectangle {
                // The sheet's drag handle.
                visible: menu.sheet
                anchors.horizontalCenter: parent.horizontalCenter
                y: 7
                width: 36
                height: 4
                radius: 2
                color: TavroTheme.outlineVariant
            }
        }
        // The entries are a Component: Qt 6.4's qmllint does not see the document's ids in it.
        // qmllint disable unqualified deferred-property-id
        contentItem: Column {
            Repeater {
                model: menu.entries
                delegate: T.ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: "action-" + menu.names[modelData.action]
                    width: popup.availableWidth
                    height: 44
                    hoverEnabled: true
                    text: modelData.text
                    onClicked: menu.run(modelData.action)
                    background: Rectangle {
                        radius: 8
                        color: entry.hovered || entry.visualFocus ? TavroTheme.hover : "transparent"
                    }
                    contentItem: Row {
                        leftPadding: 10
                        spacing: 12
                        ThreadGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            shape: menu.glyphs[entry.modelData.action]
                            color: TavroTheme.onSurfaceVariant
                        }
                        TavroText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.text
                            textStyle: TavroTheme.BodyMedium
                            color: entry.modelData.action === Thread.Retract || entry.modelData.action === Thread.Hide
                                   ? TavroTheme.error : TavroTheme.onSurface
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified deferred-property-id
    }
}
