import QtQuick
import Tavro

// The messages tab until the messages hub takes its place: the chat list as plain rows.
Item {
    id: tab
    property SocialController social
    property bool panes: false

    ListView {
        id: list
        objectName: "chatListPlaceholder"
        anchors.fill: parent
        anchors.topMargin: 8
        clip: true
        model: tab.social ? tab.social.lists.chatList : null
        delegate: TavroListRow {
            required property string conversationId
            required property string title
            required property string preview
            objectName: "conv-" + conversationId
            width: ListView.view.width
            text: title
            subtitle: preview
        }
    }
    TavroStatusPanel {
        anchors.fill: parent
        visible: list.count === 0
        busy: !!tab.social && !tab.social.lists.listsLoaded
        title: busy ? "正在加载会话" : "暂无会话"
    }
}
