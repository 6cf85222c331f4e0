import QtQuick
import Tavro

// The 消息 tab. From 760 px: list | divider | thread, and from 1180 px with the details
// wanted also | divider | details. Narrower: the list, or the open conversation alone.
// Each newly opened conversation gets a new thread view.
Rectangle {
    id: hub
    property SocialController social
    property AuthController auth
    // The application's lifecycle: a video opened from the thread pauses with it.
    property QtObject lifecycle: null
    readonly property MessagesHubLayout layout: hubLayout
    readonly property bool conversationOpen: hubLayout.openConversationId !== ""
    signal newGroupRequested()
    signal noticesRequested()
    // The thread header's search and group buttons: the shell opens their pages.
    signal searchRequested()
    signal groupDetailsRequested()

    color: TavroTheme.surface

    MessagesHubLayout {
        id: hubLayout
        windowWidth: hub.Window.width
        openConversationId: hub.social ? hub.social.thread.openConversationId : ""
    }

    ChatListPage {
        id: list
        objectName: "chatListPage"
        visible: hubLayout.panes || !hub.conversationOpen
        width: hubLayout.panes ? hubLayout.listPaneWidth : hub.width
        height: hub.height
        social: hub.social
        showHeader: hubLayout.listHeader
        onNewGroupRequested: hub.newGroupRequested()
        onNoticesRequested: hub.noticesRequested()
    }

    PaneDivider {
        objectName: "listDivider"
        visible: hubLayout.panes
        x: list.width
        height: hub.height
        semanticLabel: "调整会话列表宽度"
        onResized: (dx) => hubLayout.resizeList(dx)
    }

    Rectangle {
        id: threadPane
        objectName: "threadPane"
        visible: hubLayout.panes || hub.conversationOpen
        x: hubLayout.panes ? list.width + 9 : 0
        width: hub.width - x - (detailPane.visible ? detailPane.width + 9 : 0)
        height: hub.height
        color: TavroTheme.background

        TavroText {
            objectName: "noConversation"
            visible: !hub.conversationOpen
            anchors.centerIn: parent
            text: "选择一个会话"
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurfaceVariant
        }

        // A new key builds a new thread view with fresh state.
        Loader {
            id: thread
            property int key: hubLayout.threadKey
            anchors.fill: parent
            active: hub.conversationOpen
            sourceComponent: threadView
            onKeyChanged: {
                active = false
                active = Qt.binding(() => hub.conversationOpen)
            }
        }
    }

    PaneDivider {
        objectName: "detailDivider"
        visible: detailPane.visible
        x: detailPane.x - 9
        height: hub.height
        semanticLabel: "调整资料面板宽度"
        onResized: (dx) => hubLayout.resizeDetail(dx)
    }

    Rectangle {
        id: detailPane
        objectName: "detailPane"
        visible: hubLayout.panes && hubLayout.showDetail && hub.conversationOpen
        x: hub.width - width
        width: hubLayout.detailWidth
        height: hub.height
        color: TavroTheme.surface
        DetailPane {
            anchors.fill: parent
            social: hub.social
        }
    }

    // The conversation thread: an avatar leads its header in the panes, the way back alone;
    // 查看资料 where the detail pane can stand. Qt 6.4's qmllint does not see the document's
    // ids inside a Component (they resolve at run time).
    // qmllint disable unqualified
    Component {
        id: threadView
        ThreadPage {
            social: hub.social
            lifecycle: hub.lifecycle
            embedded: hubLayout.panes
            detailToggle: hubLayout.panes && hubLayout.detailToggle
            searchAvailable: true
            groupDetailsAvailable: true
            onToggleDetails: hubLayout.toggleDetail()
            onSearchRequested: hub.searchRequested()
            onGroupDetailsRequested: hub.groupDetailsRequested()
        }
    }

    // qmllint enable unqualified
}
