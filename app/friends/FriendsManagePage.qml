import QtQuick
import Tavro

// Contact management: the ways to the blocklist and to the group tools.
Rectangle {
    id: page
    signal blocksRequested()
    signal groupsRequested()
    color: TavroTheme.background

    TavroCard {
        x: (parent.width - width) / 2
        y: 16
        width: Math.min(page.width - 32, 720)
        height: entries.implicitHeight + 2
        padding: 0
        clip: true
        Column {
            id: entries
            width: parent.width
            FriendsEntry {
                objectName: "manageBlocks"
                width: parent.width
                text: "黑名单"
                subtitle: "已拉黑的联系人，可随时解除"
                onClicked: page.blocksRequested()
            }
            Rectangle { width: parent.width; height: 1; color: TavroTheme.outlineVariant }
            FriendsEntry {
                objectName: "manageGroups"
                width: parent.width
                text: "群聊"
                subtitle: "创建群聊，或用邀请码加入"
                onClicked: page.groupsRequested()
            }
        }
    }
}
