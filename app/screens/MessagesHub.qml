import QtQuick
import QtQuick.Templates as T
import Tavro

// The 消息 tab. From 760 px: list | divider | thread, and from 1180 px with the details
// wanted also | divider | details. Narrower: the list, or the open conversation alone.
// Each newly opened conversation gets a new thread view.
Rectangle {
    id: hub
    property SocialController social
    property AuthController auth
    readonly property MessagesHubLayout layout: hubLayout
    readonly property bool conversationOpen: hubLayout.openConversationId !== ""
    signal newGroupRequested()
    signal noticesRequested()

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
        TavroText {
            x: 20
            y: 18
            width: parent.width - 40
            text: "会话资料"
            textStyle: TavroTheme.TitleMedium
            color: TavroTheme.onSurface
            elide: Text.ElideRight
        }
    }

    // Stands in for the conversation thread: its header with the way back (narrow) and the
    // details toggle (from 1180 px). Qt 6.4's qmllint does not see the document's ids inside
    // a Component (they resolve at run time).
    // qmllint disable unqualified
    Component {
        id: threadView
        Rectangle {
            color: TavroTheme.background
            Rectangle {
                id: header
                width: parent.width
                height: 56
                color: TavroTheme.surface
                T.AbstractButton {
                    id: back
                    objectName: "backChatList"
                    visible: !hubLayout.panes
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    Accessible.name: "返回"
                    onClicked: list.view.closeConversation()
                    contentItem: Item {
                        TavroIcon {
                            anchors.centerIn: parent
                            glyph: TavroIcon.Back
                            color: TavroTheme.onSurface
                        }
                    }
                    TavroFocusRing { shown: back.visualFocus; radius: 20 }
                }
                TavroText {
                    objectName: "openChatTitle"
                    x: back.visible ? 56 : 20
                    width: parent.width - x - (toggle.visible ? toggle.width + 24 : 20)
                    anchors.verticalCenter: parent.verticalCenter
                    text: hub.social && hub.social.thread.openTitle !== "" ? hub.social.thread.openTitle : "聊天"
                    textStyle: TavroTheme.TitleMedium
                    color: TavroTheme.onSurface
                    elide: Text.ElideRight
                }
                TavroButton {
                    id: toggle
                    objectName: "toggleDetails"
                    visible: hubLayout.panes && hubLayout.detailToggle
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    kind: TavroButton.Plain
                    text: "查看资料"
                    onClicked: hubLayout.toggleDetail()
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: TavroTheme.outlineVariant
                }
            }
        }
    }

    // qmllint enable unqualified
}
