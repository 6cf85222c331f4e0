import QtQuick
import QtQuick.Templates as T
import Tavro

// The conversation menu: a pop-up at the pointer, or a sheet from the bottom after a long
// press. Deleting asks for confirmation and a remark is typed in its own dialog; closing
// either without confirming (取消, Escape, a click outside) sends nothing.
Item {
    id: menu
    property ChatListView view
    property Item host
    property string conversationId
    property string title
    property var entries: []
    property bool sheet: false

    function openFor(id, name, sceneX, sceneY, asSheet) {
        conversationId = id
        title = name
        entries = view.menuEntries(id)
        sheet = asSheet
        if (entries.length === 0)
            return
        if (asSheet) {
            popup.x = 0
            popup.y = Qt.binding(() => popup.parent.height - popup.height)
        } else {
            const p = popup.parent.mapFromItem(null, sceneX, sceneY)
            popup.x = Math.min(p.x, popup.parent.width - popup.width - 8)
            popup.y = Math.min(p.y, popup.parent.height - popup.implicitHeight - 8)
        }
        popup.open()
    }
    function run(action) {
        popup.close()
        if (action === ChatListView.Delete) {
            confirm.open()
        } else if (action === ChatListView.Remark) {
            remarkField.text = ""
            remark.open()
            remarkField.input.forceActiveFocus()
        } else {
            view.choose(conversationId, action, "")
        }
    }

    T.Popup {
        id: popup
        objectName: "conversationMenu"
        parent: T.Overlay.overlay
        modal: menu.sheet
        focus: true
        width: menu.sheet ? (parent ? parent.width : 320) : 200
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        padding: 6
        bottomPadding: menu.sheet ? 18 : 6
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        T.Overlay.modal: Rectangle { color: "#66000000" }
        background: Rectangle {
            radius: menu.sheet ? 16 : 12
            color: TavroTheme.surface
            border.width: 1
            border.color: TavroTheme.outlineVariant
        }
        // The entries are a Component: Qt 6.4's qmllint does not see the document's ids in it.
        // Its entries carry ids, which makes the deferred content item immediate; that is fine.
        // qmllint disable unqualified deferred-property-id
        contentItem: Column {
            Repeater {
                model: menu.entries
                delegate: T.ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: "menu-" + ["notice", "pin", "mute", "remark", "delete"][modelData.action]
                    width: popup.availableWidth
                    height: 44
                    enabled: modelData.enabled
                    hoverEnabled: true
                    text: modelData.text
                    onClicked: menu.run(modelData.action)
                    background: Rectangle {
                        radius: 8
                        color: entry.enabled && (entry.hovered || entry.visualFocus) ? TavroTheme.hover : "transparent"
                    }
                    contentItem: Row {
                        leftPadding: 10
                        spacing: 10
                        // Every entry keeps the icon's place, so the texts line up.
                        ChatGlyph {
                            visible: entry.modelData.action !== ChatListView.Notice
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            shape: entry.modelData.action === ChatListView.Pin ? ChatGlyph.Pin : ChatGlyph.Muted
                            color: TavroTheme.onSurfaceVariant
                            opacity: entry.modelData.action !== ChatListView.Pin
                                     && entry.modelData.action !== ChatListView.Mute ? 0 : (entry.enabled ? 1 : 0.4)
                        }
                        TavroText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.text
                            textStyle: TavroTheme.BodyMedium
                            color: entry.modelData.action === ChatListView.Delete ? TavroTheme.error : TavroTheme.onSurface
                            opacity: entry.enabled || (menu.sheet && entry.modelData.action === ChatListView.Notice)
                                     ? 1 : 0.4
                        }
                    }
                }
            }
        }
    }

    // qmllint enable unqualified deferred-property-id

    TavroDialog {
        id: confirm
        objectName: "deleteChatDialog"
        title: "删除该聊天"
        TavroText {
            width: parent.width
            text: "仅删除你自己的会话入口及已有可见记录，不影响对方记录和好友关系。新消息到达后会话会重新出现。"
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "confirmDeleteChat"
                text: "删除"
                onClicked: {
                    confirm.close()
                    menu.view.choose(menu.conversationId, ChatListView.Delete, "")
                }
            },
            TavroButton {
                objectName: "cancelDeleteChat"
                kind: TavroButton.Plain
                text: "取消"
                onClicked: confirm.close()
            }
        ]
    }

    TavroDialog {
        id: remark
        objectName: "remarkDialog"
        title: "修改备注"
        TavroField {
            id: remarkField
            objectName: "remarkField"
            width: parent.width
            label: menu.title
            guidance: "留空恢复原始昵称"
            submits: true
            input.maximumLength: 80
            onSubmitted: saveRemark.clicked()
        }
        buttons: [
            TavroButton {
                id: saveRemark
                objectName: "remarkSave"
                text: "保存"
                onClicked: {
                    remark.close()
                    menu.view.choose(menu.conversationId, ChatListView.Remark, remarkField.text.trim())
                }
            },
            TavroButton {
                objectName: "remarkCancel"
                kind: TavroButton.Plain
                text: "取消"
                onClicked: remark.close()
            }
        ]
    }
}
