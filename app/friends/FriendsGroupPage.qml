import QtQuick
import QtQuick.Templates as T
import Tavro

// The group tools: create a group with the first five friends, or join one by invite code.
// Neither button waits for the outcome; a created or joined group opens in the 消息 tab.
Rectangle {
    id: page
    property SocialController social
    color: TavroTheme.background

    FriendsListView {
        id: listView
        social: page.social
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(page.width - 32, 720)
            spacing: 12

            T.AbstractButton {
                id: section
                objectName: "contactGroupTools"
                checkable: true
                checked: true
                width: parent.width
                height: 52
                Accessible.name: "群聊"
                contentItem: Item {
                    ShellIcon {
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: ShellIcon.GroupAdd
                        color: TavroTheme.primary
                    }
                    TavroText {
                        x: 40
                        anchors.verticalCenter: parent.verticalCenter
                        text: "群聊"
                        textStyle: TavroTheme.TitleMedium
                        color: TavroTheme.onSurface
                    }
                    TavroText {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: section.checked ? "收起" : "展开"
                        textStyle: TavroTheme.BodySmall
                        color: TavroTheme.onSurfaceVariant
                    }
                }
                TavroFocusRing { shown: section.visualFocus }
            }
            Column {
                visible: section.checked
                width: parent.width
                spacing: 12
                TavroField {
                    id: groupName
                    objectName: "groupNameField"
                    width: parent.width
                    label: "群名称（最多 200 人）"
                }
                TavroButton {
                    objectName: "createGroupButton"
                    text: "创建群聊"
                    onClicked: listView.createGroup(groupName.text)
                }
                TavroField {
                    id: inviteCode
                    objectName: "inviteCodeField"
                    width: parent.width
                    label: "邀请码"
                }
                TavroButton {
                    kind: TavroButton.Plain
                    text: "加入群聊"
                    onClicked: listView.joinGroup(inviteCode.text)
                }
            }
        }
    }
}
