import QtQuick
import Tavro

// 搜索聊天记录: the query field and 搜索, the progress, error, empty and page-size lines, then
// the hits. Picking a hit pages its message into the thread, highlights it and closes the page.
Rectangle {
    id: page
    property SocialController social
    // The chosen hit's id when its message was found, else "".
    signal closed(string messageId)

    readonly property MessageSearchView view: searchView

    color: TavroTheme.background

    MessageSearchView {
        id: searchView
        social: page.social
        query: field.text
        onClosed: (messageId) => page.closed(messageId)
    }

    Component.onCompleted: field.input.forceActiveFocus()

    Column {
        id: top
        x: 16
        y: 8
        width: page.width - 32
        spacing: 10

        Row {
            width: parent.width
            spacing: 8
            TavroField {
                id: field
                objectName: "chatSearchInput"
                width: parent.width - submit.width - parent.spacing
                label: "关键词"
                submits: true
                onSubmitted: searchView.runSearch()
            }
            TavroButton {
                id: submit
                objectName: "chatSearchSubmit"
                y: (56 - height) / 2
                text: "搜索"
                enabled: !searchView.searching
                onClicked: searchView.runSearch()
            }
        }

        Rectangle {
            objectName: "chatSearchProgress"
            visible: searchView.searching
            width: parent.width
            height: 4
            radius: 2
            clip: true
            color: TavroTheme.outlineVariant
            Rectangle {
                width: parent.width * 0.3
                height: parent.height
                radius: 2
                color: TavroTheme.primary
                x: sweep.offset * (parent.width * 1.3) - width
                QtObject {
                    id: sweep
                    property real offset: 0.5
                }
                NumberAnimation {
                    target: sweep
                    property: "offset"
                    from: 0
                    to: 1
                    duration: 1200
                    loops: Animation.Infinite
                    running: searchView.searching && TavroTheme.motion > 0
                }
            }
        }

        TavroText {
            objectName: "chatSearchError"
            visible: searchView.errorText !== ""
            width: parent.width
            text: searchView.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.error
        }
        TavroText {
            objectName: "chatSearchEmpty"
            visible: searchView.emptyShown
            width: parent.width
            text: "没有找到匹配的消息"
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurfaceVariant
        }
        TavroText {
            objectName: "chatSearchPageHint"
            visible: searchView.pageHintShown
            width: parent.width
            text: "最多显示最近 50 条匹配结果"
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
    }

    // The field's hint, where its text goes while it is empty.
    TavroText {
        x: top.x + field.input.leftPadding
        y: top.y + field.input.topPadding
        width: field.width - field.input.leftPadding - field.input.rightPadding
        visible: field.text === ""
        text: "搜索当前会话消息"
        elide: Text.ElideRight
        textStyle: TavroTheme.BodyLarge
        color: TavroTheme.onSurfaceVariant
    }

    ListView {
        id: hits
        objectName: "chatSearchHits"
        anchors { left: parent.left; right: parent.right; top: top.bottom; bottom: parent.bottom; topMargin: 8 }
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: searchView.hits
        // The delegate does not see the page's ids in Qt 6.4's qmllint.
        // qmllint disable unqualified
        delegate: SearchHitRow {
            required property var modelData
            required property int index
            width: hits.width
            objectName: modelData.key
            title: modelData.title
            subtitle: modelData.subtitle
            divider: index > 0
            enabled: !searchView.opening
            onClicked: searchView.openHit(index)
        }
        // qmllint enable unqualified
    }
}
