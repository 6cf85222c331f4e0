import QtQuick
import QtQuick.Templates as T
import Tavro

// The 好友 tab: the title row on wide windows, the entries (add friend, requests with their
// badge, contact management), the filter and the friends. A friend opens the chat; its menu
// shows the profile, blocks or deletes (both after a confirmation); a long press copies the id.
Rectangle {
    id: tab
    property SocialController social
    property AuthController auth
    property bool showHeader: false
    readonly property FriendsListView view: listView
    signal scanRequested()
    signal addFriendRequested()
    signal requestsRequested()
    signal manageRequested()
    signal profileRequested(string publicId, string name, string avatarPng, bool official)

    color: TavroTheme.background

    FriendsListView {
        id: listView
        social: tab.social
    }

    ListView {
        id: friends
        objectName: "friendsList"
        anchors.fill: parent
        anchors.topMargin: 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: listView.rows
        readonly property real columnWidth: Math.min(width - 32, 720)

        // The header and the delegate are Components: Qt 6.4's qmllint does not see the
        // page's ids in them (they resolve at run time).
        // qmllint disable unqualified
        header: Column {
            x: (ListView.view.width - width) / 2
            width: friends.columnWidth
            spacing: 12
            bottomPadding: 8

            Item {
                visible: tab.showHeader
                width: parent.width
                height: visible ? 48 : 0
                TavroText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "好友"
                    textStyle: TavroTheme.TitleLarge
                    color: TavroTheme.onSurface
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    FriendsIconButton {
                        objectName: "friendsScanAction"
                        glyph: ShellIcon.Scan
                        tip: "扫一扫"
                        onClicked: tab.scanRequested()
                    }
                    FriendsIconButton {
                        objectName: "friendsAddAction"
                        visible: tab.auth !== null
                        glyph: ShellIcon.AddPerson
                        tip: "添加好友"
                        onClicked: tab.addFriendRequested()
                    }
                }
            }

            TavroCard {
                width: parent.width
                height: entries.implicitHeight + 2
                padding: 0
                clip: true
                Column {
                    id: entries
                    width: parent.width
                    FriendsEntry {
                        objectName: "addFriendEntry"
                        width: parent.width
                        text: "添加好友"
                        subtitle: "输入 Tavro ID 或扫描二维码"
                        enabled: tab.auth !== null
                        onClicked: tab.addFriendRequested()
                    }
                    Rectangle { width: parent.width; height: 1; color: TavroTheme.outlineVariant }
                    FriendsEntry {
                        objectName: "friendRequestsEntry"
                        width: parent.width
                        text: "好友申请"
                        badge: listView.requestBadge
                        badgeKey: "friendRequestBadge"
                        onClicked: tab.requestsRequested()
                    }
                    Rectangle { width: parent.width; height: 1; color: TavroTheme.outlineVariant }
                    FriendsEntry {
                        objectName: "contactManageEntry"
                        width: parent.width
                        text: "联系人管理"
                        subtitle: "黑名单、群聊"
                        onClicked: tab.manageRequested()
                    }
                }
            }

            T.TextField {
                id: filterField
                objectName: "contactFilter"
                width: parent.width
                height: 44
                leftPadding: 40
                rightPadding: 12
                color: TavroTheme.onSurface
                selectionColor: TavroTheme.primaryContainer
                selectedTextColor: TavroTheme.onSurface
                font: TavroTheme.font(TavroTheme.BodyMedium)
                verticalAlignment: TextInput.AlignVCenter
                Accessible.name: "搜索联系人"
                onTextChanged: listView.filter = text
                background: Rectangle {
                    radius: 22
                    color: TavroTheme.surfaceContainerLow
                    border.width: filterField.activeFocus ? 1.5 : 1
                    border.color: filterField.activeFocus ? TavroTheme.primary : TavroTheme.outlineVariant
                }
                ChatGlyph {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    shape: ChatGlyph.Search
                    color: TavroTheme.onSurfaceVariant
                }
                TavroText {
                    x: filterField.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    visible: filterField.text === "" && !filterField.preeditText
                    text: "搜索联系人"
                    textStyle: TavroTheme.BodyMedium
                    color: TavroTheme.onSurfaceVariant
                    Accessible.ignored: true
                }
            }

            TavroStatusPanel {
                objectName: "contactsLoading"
                visible: listView.body === FriendsListView.Loading
                width: parent.width
                height: visible ? 260 : 0
                interactive: false
                title: "正在加载联系人"
                subtitle: "请稍候"
                busy: true
            }
            EmptyState {
                objectName: "contactsNoMatch"
                visible: listView.body === FriendsListView.NoMatch
                width: parent.width
                height: visible ? 260 : 0
                title: "没有匹配的联系人"
                hint: "试试其他昵称或 Tavro ID"
            }
            EmptyState {
                objectName: "contactsEmpty"
                visible: listView.body === FriendsListView.Empty
                width: parent.width
                height: visible ? 260 : 0
                title: "还没有联系人"
                hint: "点上方“添加好友”，或扫一扫对方的二维码"
            }
        }

        delegate: Item {
            id: row
            required property string publicId
            required property string title
            required property string avatarPng
            required property bool official
            objectName: "friend-" + publicId
            x: (ListView.view.width - width) / 2
            width: friends.columnWidth
            height: 68
            Accessible.role: Accessible.ListItem
            Accessible.name: title

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: mouse.containsMouse ? TavroTheme.hover : "transparent"
            }
            FriendsIdentityRow {
                x: 8
                width: parent.width - 8
                anchors.verticalCenter: parent.verticalCenter
                publicId: row.publicId
                displayName: row.title
                avatarPng: row.avatarPng
                official: row.official
                avatarRadius: 23
                trailingWidth: 52
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: listView.open(row.publicId)
                onPressAndHold: listView.copyId(row.publicId)
            }
            FriendsIconButton {
                objectName: "friend-actions-" + row.publicId
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                tip: "联系人操作"
                dots: true
                onClicked: menu.openFor(row.publicId, row.title, row.avatarPng, row.official, this)
            }
        }
        // qmllint enable unqualified
    }

    FriendsContactMenu {
        id: menu
        view: listView
        onProfileRequested: (publicId, name, avatarPng, official) => tab.profileRequested(publicId, name, avatarPng, official)
    }
}
