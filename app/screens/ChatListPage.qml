import QtQuick
import QtQuick.Templates as T
import Tavro

// The conversation list: the notification-tap notice, the optional title row, the filter,
// the announcement entry and one of five bodies (loading, failed, rows, no match, empty).
// A row opens its conversation; a right click opens the conversation menu at the pointer and
// a long press opens it as a sheet from the bottom.
Rectangle {
    id: page
    property SocialController social
    property bool showHeader: true
    readonly property ChatListView view: listView
    signal newGroupRequested()
    signal noticesRequested()

    color: TavroTheme.surface

    ChatListView {
        id: listView
        social: page.social
        onPreferenceFailed: (text) => snack.show(text)
    }

    Column {
        id: top
        width: parent.width

        Rectangle {
            objectName: "notifyOpenError"
            visible: page.social !== null && page.social.taps.tapNotice !== ""
            width: parent.width
            height: visible ? noticeText.implicitHeight + 16 : 0
            color: Qt.rgba(TavroTheme.error.r, TavroTheme.error.g, TavroTheme.error.b, 0.14)
            TavroText {
                id: noticeText
                x: 16
                y: 8
                width: parent.width - 32
                text: page.social ? page.social.taps.tapNotice : ""
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.error
                elide: Text.ElideRight
            }
        }

        Item {
            visible: page.showHeader
            width: parent.width
            height: visible ? 56 : 0
            TavroText {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "消息"
                textStyle: TavroTheme.TitleLarge
                color: TavroTheme.onSurface
            }
            T.AbstractButton {
                id: newGroup
                objectName: "newGroupButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                hoverEnabled: true
                Accessible.name: "新建群聊"
                onClicked: page.newGroupRequested()
                background: Rectangle {
                    radius: 20
                    color: newGroup.hovered || newGroup.visualFocus ? TavroTheme.hover : "transparent"
                }
                contentItem: Item {
                    ChatGlyph {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        shape: ChatGlyph.GroupAdd
                        color: TavroTheme.onSurfaceVariant
                    }
                }
                TavroFocusRing { shown: newGroup.visualFocus; radius: 20 }
            }
        }

        Item {
            width: parent.width
            height: 52
            T.TextField {
                id: filterField
                objectName: "conversationFilter"
                x: 12
                y: 6
                width: parent.width - 24
                height: 40
                leftPadding: 38
                rightPadding: 12
                color: TavroTheme.onSurface
                selectionColor: TavroTheme.primaryContainer
                selectedTextColor: TavroTheme.onSurface
                font: TavroTheme.font(TavroTheme.BodyMedium)
                verticalAlignment: TextInput.AlignVCenter
                Accessible.name: "搜索会话"
                onTextEdited: listView.filter = text
                background: Rectangle {
                    radius: 20
                    color: TavroTheme.surfaceContainerLow
                    border.width: filterField.activeFocus ? 1.5 : 1
                    border.color: filterField.activeFocus ? TavroTheme.primary : TavroTheme.outlineVariant
                }
                ChatGlyph {
                    x: 13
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
                    text: "搜索会话"
                    textStyle: TavroTheme.BodyMedium
                    color: TavroTheme.onSurfaceVariant
                    Accessible.ignored: true
                }
            }
        }

        T.ItemDelegate {
            id: announcement
            objectName: "announcementEntry"
            visible: listView.showAnnouncement
            width: parent.width
            height: visible ? 52 : 0
            hoverEnabled: true
            Accessible.name: listView.announcementTitle
            onClicked: page.noticesRequested()
            background: Rectangle {
                color: announcement.hovered ? TavroTheme.hover : "transparent"
                TavroFocusRing { shown: announcement.visualFocus; anchors.margins: 2; radius: 8 }
            }
            contentItem: Item {
                ChatGlyph {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    shape: ChatGlyph.Campaign
                    color: TavroTheme.primary
                }
                Column {
                    x: 56
                    width: parent.width - 56 - 40
                    anchors.verticalCenter: parent.verticalCenter
                    TavroText {
                        width: parent.width
                        text: listView.announcementTitle
                        textStyle: TavroTheme.BodyMedium
                        color: TavroTheme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    TavroText {
                        text: "系统公告"
                        textStyle: TavroTheme.BodySmall
                        color: TavroTheme.onSurfaceVariant
                    }
                }
                ChatGlyph {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    shape: ChatGlyph.Chevron
                    color: TavroTheme.onSurfaceVariant
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true

        TavroStatusPanel {
            objectName: "conversationsLoading"
            visible: listView.body === ChatListView.Loading
            anchors.fill: parent
            title: "正在加载会话"
            subtitle: "正在同步最新消息"
            busy: true
        }
        TavroStatusPanel {
            objectName: "conversationsFailed"
            visible: listView.body === ChatListView.Failed
            anchors.fill: parent
            title: "暂时无法加载会话"
            subtitle: "请检查网络后重试"
            retryable: true
            onRetry: listView.retry()
        }
        EmptyState {
            objectName: "conversationsNoMatch"
            visible: listView.body === ChatListView.NoMatch
            anchors.fill: parent
            title: "没有匹配的会话"
            hint: "试试其他名称或用户 ID"
        }
        EmptyState {
            objectName: "conversationsEmpty"
            visible: listView.body === ChatListView.Empty
            anchors.fill: parent
            title: "还没有会话"
            hint: "从“好友”中选择联系人开始聊天"
        }

        ListView {
            id: rows
            objectName: "conversationList"
            visible: listView.body === ChatListView.Rows
            anchors.fill: parent
            model: listView.rows
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            keyNavigationEnabled: true
            activeFocusOnTab: true
            highlightFollowsCurrentItem: false
            Accessible.role: Accessible.List
            Accessible.name: "会话列表"
            // Up and Down move the current row; Enter opens it and the menu key opens its menu.
            readonly property ChatListRow current: currentItem as ChatListRow
            Keys.onReturnPressed: if (current) listView.open(current.conversationId)
            Keys.onEnterPressed: if (current) listView.open(current.conversationId)
            Keys.onMenuPressed: if (current) current.requestMenu(current.width / 2, current.height / 2, false)
            // The delegate is a Component: Qt 6.4's qmllint does not see the page's ids in it.
            // qmllint disable unqualified
            delegate: ChatListRow {
                width: ListView.view.width
                view: listView
                openId: page.social ? page.social.thread.openConversationId : ""
                onMenuRequested: (conversationId, title, x, y, sheet) => menu.openFor(conversationId, title, x, y, sheet)
            }
            // qmllint enable unqualified
        }
    }

    ConversationMenu {
        id: menu
        view: listView
        host: page
    }

    Rectangle {
        id: snack
        objectName: "chatListSnack"
        function show(text) {
            snackText.text = text
            visible = true
            snackTimer.restart()
        }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, snackText.implicitWidth + 32)
        height: snackText.implicitHeight + 20
        radius: 10
        color: TavroTheme.onSurface
        TavroText {
            id: snackText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, snack.width - 32)
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.surface
            elide: Text.ElideRight
        }
        // How long the bar stays is presentation, not a time limit of the session.
        Timer {
            id: snackTimer
            interval: 4000
            onTriggered: snack.visible = false
        }
    }
}
