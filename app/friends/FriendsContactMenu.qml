import QtQuick
import QtQuick.Templates as T
import Tavro

// The contact menu of a friend: 查看资料, 拉黑 and 删除好友. Blocking and deleting ask first;
// closing a dialog without confirming sends nothing.
Item {
    id: menu
    property FriendsListView view
    property string publicId
    property string name
    property string avatarPng
    property bool official: false
    signal profileRequested(string publicId, string name, string avatarPng, bool official)

    function openFor(id: string, title: string, avatar: string, isOfficial: bool, anchor: Item) {
        publicId = id
        name = title
        avatarPng = avatar
        official = isOfficial
        const p = popup.parent.mapFromItem(anchor, 0, anchor.height)
        popup.x = Math.max(8, Math.min(p.x - popup.width + anchor.width, popup.parent.width - popup.width - 8))
        popup.y = Math.min(p.y, popup.parent.height - popup.implicitHeight - 8)
        popup.open()
    }

    component MenuEntry: T.ItemDelegate {
        id: entry
        property bool danger: false
        width: 180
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
        objectName: "friendMenu"
        parent: T.Overlay.overlay
        focus: true
        padding: 6
        implicitWidth: 192
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 12
            color: TavroTheme.surface
            border.width: 1
            border.color: TavroTheme.outlineVariant
        }
        contentItem: Column {
            MenuEntry {
                text: "查看资料"
                onClicked: {
                    popup.close()
                    menu.profileRequested(menu.publicId, menu.name, menu.avatarPng, menu.official)
                }
            }
            MenuEntry {
                objectName: "block-friend-" + menu.publicId
                text: "拉黑"
                onClicked: {
                    popup.close()
                    blockDialog.open()
                }
            }
            MenuEntry {
                objectName: "delete-friend-" + menu.publicId
                text: "删除好友"
                danger: true
                onClicked: {
                    popup.close()
                    deleteDialog.open()
                }
            }
        }
    }

    TavroDialog {
        id: blockDialog
        title: "拉黑联系人"
        TavroText {
            width: parent.width
            text: "拉黑后将不再接收该联系人的消息。确认继续？"
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "confirm-block-" + menu.publicId
                text: "确认拉黑"
                onClicked: {
                    blockDialog.close()
                    menu.view.block(menu.publicId)
                }
            },
            TavroButton {
                kind: TavroButton.Plain
                text: "取消"
                onClicked: blockDialog.close()
            }
        ]
    }

    TavroDialog {
        id: deleteDialog
        title: "删除好友"
        TavroText {
            width: parent.width
            text: "确认删除好友“" + menu.publicId + "”吗？删除后需重新验证才可发起单聊。"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "confirm-delete-friend-" + menu.publicId
                text: "确认删除"
                onClicked: {
                    deleteDialog.close()
                    menu.view.remove(menu.publicId)
                }
            },
            TavroButton {
                kind: TavroButton.Plain
                text: "取消"
                onClicked: deleteDialog.close()
            }
        ]
    }
}
