import QtQuick
import Tavro

// One conversation of the chat list: avatar, title, marks and preview (or the draft), time
// and unread badge. The open conversation's row is drawn selected and never shows a draft.
Item {
    id: row
    required property int index
    required property string conversationId
    required property string title
    required property string publicId
    required property bool isGroup
    required property bool official
    required property bool isPinned
    required property bool notificationsMuted
    required property string preview
    required property var lastAt
    required property var unread
    property ChatListView view
    property string openId
    signal menuRequested(string conversationId, string title, real x, real y, bool sheet)

    readonly property bool selected: openId !== "" && openId === conversationId
    // Read again whenever the list's draft revision moves.
    readonly property string draft: view && view.draftRevision >= 0 ? view.draftFor(conversationId) : ""
    readonly property string badge: view ? view.badge(unread) : ""

    objectName: "conv-" + conversationId
    height: 72
    Accessible.role: Accessible.ListItem
    Accessible.name: title + (badge !== "" ? "，" + badge + " 条未读" : "")
    Accessible.onPressAction: row.view.open(row.conversationId)

    function requestMenu(x, y, sheet) {
        const p = row.mapToItem(null, x, y)
        row.menuRequested(conversationId, title, p.x, p.y, sheet)
    }


    Rectangle {
        anchors.fill: parent
        color: row.selected ? Qt.rgba(TavroTheme.primaryContainer.r, TavroTheme.primaryContainer.g,
                                      TavroTheme.primaryContainer.b, 0.45)
                            : (mouse.containsMouse || row.ListView.isCurrentItem && row.ListView.view.activeFocus
                               ? TavroTheme.hover : "transparent")
    }

    Rectangle {
        id: avatar
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 46
        radius: 23
        color: TavroTheme.primaryContainer
        Text {
            anchors.centerIn: parent
            text: {
                const name = row.title.trim()
                return name === "" ? "T" : String.fromCodePoint(name.codePointAt(0)).toUpperCase()
            }
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: TavroTheme.onSurface
            textFormat: Text.PlainText
        }
    }

    Column {
        x: 76
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - x - 16
        spacing: 4

        Item {
            width: parent.width
            height: titleText.implicitHeight
            Row {
                width: parent.width - time.implicitWidth - 8
                spacing: 6
                Text {
                    id: titleText
                    width: Math.min(implicitWidth, parent.width - (officialTag.visible ? officialTag.width + 6 : 0))
                    text: row.title
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: TavroTheme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Rectangle {
                    id: officialTag
                    visible: row.official && !row.isGroup
                    anchors.verticalCenter: parent.verticalCenter
                    width: officialText.implicitWidth + 8
                    height: 16
                    radius: 4
                    color: TavroTheme.primary
                    Text {
                        id: officialText
                        anchors.centerIn: parent
                        text: "官方"
                        font.pixelSize: 10
                        color: TavroTheme.onPrimary
                        textFormat: Text.PlainText
                    }
                }
            }
            Text {
                id: time
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.view ? row.view.timeLabel(row.lastAt) : ""
                font.pixelSize: 12
                color: TavroTheme.onSurfaceVariant
                textFormat: Text.PlainText
            }
        }

        Item {
            width: parent.width
            height: 20
            Row {
                id: subtitle
                width: parent.width - (badgeBox.visible ? badgeBox.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                ChatGlyph {
                    objectName: "pinned-" + row.conversationId
                    visible: row.isPinned
                    anchors.verticalCenter: parent.verticalCenter
                    shape: ChatGlyph.Pin
                    color: TavroTheme.onSurfaceVariant
                }
                ChatGlyph {
                    objectName: "muted-" + row.conversationId
                    visible: row.notificationsMuted
                    anchors.verticalCenter: parent.verticalCenter
                    shape: ChatGlyph.Muted
                    color: TavroTheme.onSurfaceVariant
                }
                Text {
                    id: draftMark
                    objectName: "draft-" + row.conversationId
                    visible: row.draft !== ""
                    text: "[草稿] "
                    font.pixelSize: 13
                    color: TavroTheme.error
                    textFormat: Text.PlainText
                }
                Text {
                    width: subtitle.width - x
                    text: row.draft !== "" ? row.draft : row.preview
                    font.pixelSize: 13
                    color: TavroTheme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
            Rectangle {
                id: badgeBox
                objectName: "unread-" + row.conversationId
                visible: row.badge !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(20, badgeText.implicitWidth + 12)
                height: 20
                radius: 10
                color: row.notificationsMuted ? TavroTheme.outline : TavroTheme.error
                Text {
                    id: badgeText
                    objectName: "unreadText-" + row.conversationId
                    anchors.centerIn: parent
                    text: row.badge
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: TavroTheme.dark ? "#1B1B1F" : "#FFFFFF"
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Rectangle {
        x: 76
        anchors.bottom: parent.bottom
        width: parent.width - 76
        height: 1
        color: TavroTheme.outlineVariant
        opacity: 0.6
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                row.requestMenu(event.x, event.y, false)
            else
                row.view.open(row.conversationId)
        }
        onPressAndHold: (event) => row.requestMenu(event.x, event.y, true)
    }
}
