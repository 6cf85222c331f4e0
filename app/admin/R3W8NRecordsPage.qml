import QtQuick
import QtQuick.Templates as T
import Tavro

// 聊天记录: the conversations the server retains, one card per conversation, searched by user;
// a card opens the conversation's transcript.
Item {
    id: page
    property AuthController auth
    // function (title, source, properties): opens a console page over this one.
    property var openPage

    R3W8NRecordsState {
        id: records
        objectName: "recordsState"
        auth: page.auth
        query: search.text
        onSnack: (text) => snack.show(text, 3000)
    }

    Column {
        id: head
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 12
        R3W8NSearchField {
            id: search
            objectName: "recordsSearch"
            width: Math.min(parent.width, 720)
            anchors.horizontalCenter: parent.horizontalCenter
            hint: "搜索用户或 Tavro ID"
            onSearched: records.load()
        }
        TavroText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "—  全部会话  —"
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: parent.bottom; topMargin: 8 }

        R3W8NSpinner {
            anchors.centerIn: parent
            running: records.body === R3W8NRecordsState.Spinner
        }
        TavroText {
            objectName: "recordsMessage"
            visible: records.body === R3W8NRecordsState.Failed || records.body === R3W8NRecordsState.NoRecords
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: records.body === R3W8NRecordsState.Failed ? records.errorText : "没有记录"
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodyLarge
            color: records.body === R3W8NRecordsState.Failed ? TavroTheme.error : TavroTheme.onSurfaceVariant
        }

        ListView {
            id: list
            objectName: "recordsList"
            visible: records.body === R3W8NRecordsState.Groups
            anchors.fill: parent
            clip: true
            spacing: 8
            model: records.groups
            // Qt 6.4's qmllint does not see the page's ids from inside a delegate or component.
            // qmllint disable unqualified
            footer: Item {
                width: list.width
                height: records.more === R3W8NRecordsState.NoMore ? 16 : 64
                TavroButton {
                    objectName: "recordsMore"
                    visible: records.more !== R3W8NRecordsState.NoMore
                    anchors.centerIn: parent
                    kind: TavroButton.Plain
                    enabled: records.more === R3W8NRecordsState.LoadMore
                    text: records.more === R3W8NRecordsState.LoadingMore ? "加载中…" : "加载更早会话"
                    onClicked: records.loadMore()
                }
            }
            delegate: T.ItemDelegate {
                id: card
                required property var modelData
                required property int index
                objectName: "recordGroup-" + index
                x: Math.max(16, (list.width - width) / 2)
                width: Math.min(list.width - 32, 720)
                implicitHeight: 68
                leftPadding: 14
                rightPadding: 10
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                text: modelData.title
                Accessible.name: modelData.title + "，" + modelData.subtitle
                onClicked: if (page.openPage)
                    page.openPage(modelData.title, "qrc:/Tavro/R3W8NTranscriptPage.qml",
                                  { conversationId: modelData.conversationId })
                // qmllint disable deferred-property-id
                contentItem: Item {
                    Rectangle {
                        id: initial
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        radius: 20
                        color: TavroTheme.primaryContainer
                        TavroText {
                            anchors.centerIn: parent
                            text: card.modelData.initial
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.TitleMedium
                            color: TavroTheme.primary
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        x: initial.width + 12
                        width: parent.width - x - end.width - 8
                        spacing: 2
                        TavroText {
                            width: parent.width
                            text: card.modelData.title
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.BodyLarge
                            color: TavroTheme.onSurface
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        TavroText {
                            width: parent.width
                            text: card.modelData.subtitle
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.BodySmall
                            color: TavroTheme.onSurfaceVariant
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Row {
                        id: end
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        TavroText {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.modelData.time !== ""
                            text: card.modelData.time
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.BodySmall
                            color: TavroTheme.onSurfaceVariant
                        }
                        R3W8NIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            glyph: R3W8NIcon.Chevron
                            color: TavroTheme.onSurfaceVariant
                        }
                    }
                }
                // qmllint enable deferred-property-id
                background: Rectangle {
                    radius: 12
                    color: card.hovered ? TavroTheme.hover : TavroTheme.surfaceContainerLow
                    border.width: 1
                    border.color: TavroTheme.outlineVariant
                    TavroFocusRing { shown: card.visualFocus }
                }
            }
        }
    }

    IdentitySnackBar {
        id: snack
        objectName: "recordsSnack"
    }
}
