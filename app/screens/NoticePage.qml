import QtQuick
import Tavro

// The user's notices on one page: an incoming call to answer or reject, the call's status,
// the note on system notifications, the system announcements and the unread friend
// requests. It shows the session as it was when the page opened.
Flickable {
    id: page
    property SocialController social
    // Each {"title", "body"}, absent texts as "".
    property var announcements: []
    // The call as the call state tells it; the call screens wire these.
    property bool incomingRing: false
    property string callPeerName
    property bool videoCall: false
    property string callStatusText
    property bool remoteMediaConnected: false
    signal answerCall(bool accept)

    property int unreadRequests: 0

    contentHeight: body.implicitHeight + 32
    clip: true

    Column {
        id: body
        x: 16
        y: 16
        width: Math.min(page.width - 32, 720)
        spacing: 12

        TavroText {
            text: "通知"
            textStyle: TavroTheme.TitleLarge
            color: TavroTheme.onSurface
        }
        TavroCard {
            objectName: "noticeCallCard"
            visible: page.incomingRing
            width: parent.width
            height: visible ? callColumn.implicitHeight + 32 : 0
            Column {
                id: callColumn
                width: parent.width
                spacing: 4
                TavroText { text: "来电通知"; textStyle: TavroTheme.TitleMedium; color: TavroTheme.onSurface }
                TavroText {
                    width: parent.width
                    text: page.callPeerName + " · " + (page.videoCall ? "视频通话" : "语音通话")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: TavroTheme.onSurfaceVariant
                }
                Row {
                    spacing: 8
                    TavroButton { objectName: "noticeAnswer"; kind: TavroButton.Plain; text: "接听"; onClicked: page.answerCall(true) }
                    TavroButton { objectName: "noticeReject"; kind: TavroButton.Plain; text: "拒绝"; onClicked: page.answerCall(false) }
                }
            }
        }
        TavroText {
            objectName: "noticeCallStatus"
            visible: page.callStatusText !== ""
            width: parent.width
            text: page.callStatusText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: TavroTheme.onSurface
        }
        Row {
            visible: page.remoteMediaConnected
            spacing: 8
            ShellIcon { glyph: ShellIcon.Call; color: TavroTheme.primary; width: 18; height: 18 }
            TavroText { text: "通话已连接"; color: TavroTheme.onSurface }
        }
        TavroCard {
            width: parent.width
            height: noteRow.implicitHeight + 32
            Row {
                id: noteRow
                width: parent.width
                spacing: 12
                ShellIcon { glyph: ShellIcon.Bell; color: TavroTheme.primary }
                Column {
                    width: parent.width - 34
                    spacing: 4
                    TavroText { text: "通知与来电"; textStyle: TavroTheme.TitleMedium; color: TavroTheme.onSurface }
                    TavroText {
                        width: parent.width
                        text: "请在系统设置中允许通知。iPhone PWA 后台提醒受系统限制，无法提供原生锁屏来电。"
                        wrapMode: Text.Wrap
                        color: TavroTheme.onSurfaceVariant
                    }
                }
            }
        }
        TavroText {
            text: "系统公告"
            textStyle: TavroTheme.TitleMedium
            color: TavroTheme.onSurface
        }
        TavroText {
            objectName: "noAnnouncements"
            visible: page.announcements.length === 0
            text: "暂无公告"
            color: TavroTheme.onSurfaceVariant
        }
        Repeater {
            model: page.announcements
            Column {
                id: entry
                required property var modelData
                required property int index
                objectName: "announcement-" + index
                width: parent.width
                spacing: 2
                TavroText {
                    width: parent.width
                    text: entry.modelData.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    textStyle: TavroTheme.BodyLarge
                    color: TavroTheme.onSurface
                }
                TavroText {
                    width: parent.width
                    text: entry.modelData.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: TavroTheme.onSurfaceVariant
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: TavroTheme.outlineVariant }
        TavroText {
            objectName: "noticeRequests"
            text: "好友申请 " + page.unreadRequests
            color: TavroTheme.onSurface
        }
    }
}
