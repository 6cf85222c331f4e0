import QtQuick
import QtQuick.Templates as T
import Tavro

// The friend requests: loading, the incoming and outgoing tiles, or the empty (or failed)
// state. Pulling the list down reloads it; each action's outcome shows as a message.
Rectangle {
    id: page
    property SocialController social
    color: TavroTheme.background

    FriendRequestsView {
        id: requests
        social: page.social
        onToast: (message) => toast.show(message)
    }

    TavroStatusPanel {
        objectName: "friendRequestsLoading"
        visible: requests.body === FriendRequestsView.RequestsLoading
        anchors.fill: parent
        title: "正在加载"
        subtitle: "正在获取好友申请"
        busy: true
    }

    TavroStatusPanel {
        id: empty
        objectName: "friendRequestsEmpty"
        visible: requests.body === FriendRequestsView.RequestsEmpty
        anchors.fill: parent
        title: requests.failed ? "暂时无法加载" : "没有待处理的申请"
        subtitle: requests.failed ? "请检查网络后下拉重试" : "有人添加你时会在这里提醒"
        retryable: requests.failed
        boundsBehavior: Flickable.DragOverBounds
        onRetry: requests.refresh()
        onDragEnded: if (contentY < -64) requests.refresh()
    }

    Flickable {
        id: lists
        objectName: "friendRequestsList"
        visible: requests.body === FriendRequestsView.Lists
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        onDragEnded: if (contentY < -64) requests.refresh()

        Column {
            id: column
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(page.width - 32, 640)
            spacing: 10

            TavroText {
                visible: requests.incoming.length > 0
                text: "收到的申请"
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
            }
            // The tiles are Components: Qt 6.4's qmllint does not see the page's ids in them.
            // qmllint disable unqualified
            Repeater {
                model: requests.incoming
                delegate: TavroCard {
                    id: tile
                    required property var modelData
                    readonly property bool busy: requests.pendingKeys.indexOf("respond:" + modelData.id) >= 0
                    width: column.width
                    height: tileColumn.implicitHeight + 2 * padding
                    Column {
                        id: tileColumn
                        width: parent.width
                        spacing: 12
                        FriendsIdentityRow {
                            width: parent.width
                            publicId: tile.modelData.publicId
                            displayName: tile.modelData.displayName
                            avatarPng: tile.modelData.avatarPng
                            official: tile.modelData.official
                        }
                        Row {
                            width: parent.width
                            spacing: 12
                            TavroButton {
                                objectName: "accept-" + tile.modelData.id
                                width: (parent.width - 12) / 2
                                text: tile.busy ? "处理中…" : "同意"
                                enabled: !tile.busy
                                onClicked: requests.accept(tile.modelData.id)
                            }
                            TavroButton {
                                objectName: "reject-" + tile.modelData.id
                                width: (parent.width - 12) / 2
                                kind: TavroButton.Outlined
                                text: "拒绝"
                                enabled: !tile.busy
                                onClicked: requests.reject(tile.modelData.id)
                            }
                        }
                    }
                }
            }

            TavroText {
                visible: requests.outgoing.length > 0
                topPadding: requests.incoming.length > 0 ? 8 : 0
                text: "我发出的申请"
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
            }
            Repeater {
                model: requests.outgoing
                delegate: TavroCard {
                    id: sent
                    required property var modelData
                    readonly property bool busy: requests.pendingKeys.indexOf("cancel:" + modelData.id) >= 0
                    width: column.width
                    height: sentRow.implicitHeight + 2 * padding
                    FriendsIdentityRow {
                        id: sentRow
                        width: parent.width
                        publicId: sent.modelData.publicId
                        displayName: sent.modelData.displayName
                        avatarPng: sent.modelData.avatarPng
                        official: sent.modelData.official
                        trailingWidth: withdraw.width + 8
                    }
                    TavroButton {
                        id: withdraw
                        objectName: "cancel-" + sent.modelData.id
                        anchors.right: parent.right
                        anchors.verticalCenter: sentRow.verticalCenter
                        kind: TavroButton.Plain
                        text: sent.busy ? "处理中…" : "撤回"
                        enabled: !sent.busy
                        onClicked: requests.cancel(sent.modelData.id)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // The pull indicator while a pulled reload runs.
    Rectangle {
        objectName: "friendRequestsRefreshing"
        visible: requests.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: 36
        height: 36
        radius: 18
        color: TavroTheme.surface
        border.width: 1
        border.color: TavroTheme.outlineVariant
        TavroText {
            anchors.centerIn: parent
            text: "…"
            textStyle: TavroTheme.TitleMedium
            color: TavroTheme.primary
        }
    }

    FriendsToast { id: toast }
}
