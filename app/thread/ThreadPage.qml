import QtQuick
import QtQuick.Templates as T
import Tavro

// The open conversation: the header (avatar or the way back, title and connection state,
// the details toggle, search, group and call buttons), the offline, transfer and error
// strips, the message list, the reply banner and the composer's slot at the bottom. The list shows the
// newest message at the bottom when it opens, pages older messages in near the top while the
// message the user reads stays in place, and follows new messages only near the bottom.
Rectangle {
    id: page
    property SocialController social
    // In the hub's panes (an avatar leads the header) or alone on a narrow window (back).
    property bool embedded: true
    property bool detailToggle: false
    // The search page and the group details are opened by whoever shows the thread.
    property bool searchAvailable: false
    property bool groupDetailsAvailable: false
    // The application's lifecycle, for the video page (it pauses when the window goes behind).
    property QtObject lifecycle: null
    readonly property ThreadView view: threadView
    readonly property ListView list: messageList
    signal toggleDetails()
    signal searchRequested()
    signal groupDetailsRequested()
    signal attachmentActivated(string messageId, string attachmentId, int slot)

    color: TavroTheme.background

    // The files of this conversation: the composer's image and file buttons send through it,
    // the transfer strip shows its file, and file cards download through it.
    TransferCenter {
        id: transfers
        objectName: "transferCenter"
        social: page.social
        conversationId: page.social ? page.social.thread.openConversationId : ""
    }
    // The file card whose download this page started last; the strip follows it while no file
    // of this conversation goes up.
    property string downloadingCardId
    readonly property int cardDownload: page.social && page.downloadingCardId !== ""
        // uploadStatus is read so that the binding follows the transfers' changes.
        && page.social.transfers.uploadStatus !== null
        ? page.social.transfers.cardDownload(page.downloadingCardId) : Transfers.NotDownloaded
    readonly property bool uploadShown: transfers.stripState !== TransferCenter.NoTransfer
    readonly property bool downloadShown: !uploadShown && page.social !== null
        && (cardDownload === Transfers.Downloading || cardDownload === Transfers.DownloadFailed)
        && page.social.transfers.uploadStatus !== "" && page.social.transfers.uploadPercent < 100
    // A file card's tap: its download goes through the transfer center, and the strip follows
    // it. Other cards are opened by whoever shows the thread (attachmentActivated).
    function downloadCard(attachmentId, fileName) {
        page.downloadingCardId = attachmentId
        transfers.downloadCard(attachmentId, fileName)
    }

    // A video card's tap opens the video message page over the thread; the video comes through
    // the controller's download. A second tap while it is open does nothing.
    function openVideo(messageId) {
        if (video.active)
            return
        const attachment = threadView.attachmentOf(messageId)
        if (attachment === undefined)
            return
        video.attachment = attachment
        video.active = true
    }
    // An image card's original opens the viewer over the thread.
    function openImage(bytes) {
        imageViewer.bytes = bytes
        imageViewer.active = true
    }
    // A property, not a child: the source is no item.
    readonly property SocialVideoSource videoSource: SocialVideoSource { social: page.social }

    ThreadView {
        id: threadView
        social: page.social
        onNewestChanging: messageList.distanceBefore = messageList.distanceFromBottom()
        onNewestChanged: (firstBatch) => messageList.follow(firstBatch)
        onOlderLoaded: messageList.restoreAnchor()
        onScrollToMessage: (index, nearEnd) => messageList.bringIntoView(index, nearEnd)
        onConfirmationRequested: (messageId, action, title, text, confirmLabel, confirmKey) => {
            confirm.active = true
            const dialog = confirm.item as ThreadConfirmDialog
            dialog.messageId = messageId
            dialog.action = action
            dialog.title = title
            dialog.text = text
            dialog.confirmLabel = confirmLabel
            dialog.confirmKey = confirmKey
            dialog.open()
        }
        onForwardRequested: (messageId) => {
            forward.active = true
            (forward.item as ThreadForwardDialog).openFor(messageId)
        }
        onCopied: snack.show("已复制消息内容")
    }

    component HeaderButton: T.AbstractButton {
        id: button
        property int glyph
        property string tip
        width: 40
        height: 40
        hoverEnabled: true
        Accessible.name: tip
        background: Rectangle {
            radius: 20
            color: button.hovered || button.visualFocus ? TavroTheme.hover : "transparent"
        }
        contentItem: Item {
            ThreadGlyph {
                anchors.centerIn: parent
                width: 20
                height: 20
                shape: button.glyph
                color: TavroTheme.onSurfaceVariant
            }
        }
        TavroFocusRing { shown: button.visualFocus; radius: 20 }
    }

    Rectangle {
        id: header
        width: parent.width
        height: 60
        color: TavroTheme.surface
        z: 1

        Rectangle {
            id: leadAvatar
            visible: page.embedded
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 38
            radius: 19
            color: TavroTheme.primaryContainer
            Text {
                anchors.centerIn: parent
                text: threadView.avatarText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: TavroTheme.onSurface
                textFormat: Text.PlainText
            }
        }
        HeaderButton {
            id: back
            objectName: "backChatList"
            visible: !page.embedded
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            tip: "返回"
            onClicked: threadView.closeThread()
            contentItem: Item {
                TavroIcon {
                    anchors.centerIn: parent
                    glyph: TavroIcon.Back
                    color: TavroTheme.onSurface
                }
            }
        }

        Row {
            id: titleRow
            x: page.embedded ? 66 : 56
            width: buttons.x - x - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                id: smallAvatar
                objectName: "titleAvatar"
                visible: !page.embedded && page.Window.width >= 420
                anchors.verticalCenter: parent.verticalCenter
                width: 34
                height: 34
                radius: 17
                color: TavroTheme.primaryContainer
                Text {
                    anchors.centerIn: parent
                    text: threadView.avatarText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: TavroTheme.onSurface
                    textFormat: Text.PlainText
                }
            }
            Column {
                width: titleRow.width - (smallAvatar.visible ? smallAvatar.width + titleRow.spacing : 0)
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    width: parent.width
                    spacing: 6
                    Text {
                        id: title
                        objectName: "openChatTitle"
                        width: Math.min(implicitWidth, parent.width - (officialTag.visible ? officialTag.width + 6 : 0))
                        text: threadView.title
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: TavroTheme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Rectangle {
                        id: officialTag
                        visible: threadView.official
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
                TavroText {
                    objectName: "connectionState"
                    text: threadView.connectionText
                    textStyle: TavroTheme.LabelSmall
                    color: TavroTheme.onSurfaceVariant
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            HeaderButton {
                objectName: "toggleDetailPane"
                visible: page.detailToggle
                glyph: ThreadGlyph.Info
                tip: "查看资料"
                onClicked: page.toggleDetails()
            }
            HeaderButton {
                objectName: "chatSearchButton"
                visible: page.searchAvailable
                glyph: ThreadGlyph.Search
                tip: "搜索聊天记录"
                onClicked: page.searchRequested()
            }
            HeaderButton {
                objectName: "groupInfoButton"
                visible: page.groupDetailsAvailable && threadView.isGroup
                glyph: ThreadGlyph.Group
                tip: "群资料"
                onClicked: page.groupDetailsRequested()
            }
            HeaderButton {
                objectName: "startAudioCallButton"
                glyph: ThreadGlyph.Call
                tip: "语音通话"
                onClicked: threadView.call(false)
            }
            HeaderButton {
                objectName: "startVideoCallButton"
                glyph: ThreadGlyph.Video
                tip: "视频通话"
                onClicked: threadView.call(true)
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: TavroTheme.outlineVariant
        }
    }

    Column {
        id: strips
        anchors.top: header.bottom
        width: parent.width

        Rectangle {
            objectName: "offlineStrip"
            visible: threadView.offline
            width: parent.width
            height: visible ? offlineText.implicitHeight + 14 : 0
            color: Qt.rgba(TavroTheme.error.r, TavroTheme.error.g, TavroTheme.error.b, 0.14)
            TavroText {
                id: offlineText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                text: "网络连接中断，消息将在恢复后同步。"
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.error
                elide: Text.ElideRight
            }
        }

        Rectangle {
            id: transferStrip
            objectName: "transferStrip"
            readonly property bool failed: page.uploadShown ? transfers.stripState === TransferCenter.SendFailed
                                                            : page.cardDownload === Transfers.DownloadFailed
            // 0..1, or -1 for a bar that only says something is under way.
            readonly property real progress: page.uploadShown ? transfers.stripProgress
                : page.social && page.social.transfers.uploadPercent >= 1 ? page.social.transfers.uploadPercent / 100 : -1
            visible: (page.uploadShown || page.downloadShown) && !(page.social && page.social.voice.recordingVoice)
            width: parent.width
            height: !visible ? 0 : track.visible ? Math.max(44, transferText.implicitHeight + 22)
                                                  : Math.max(failed && page.uploadShown ? 44 : 0, transferText.implicitHeight + 16)
            color: TavroTheme.surfaceContainerLow
            TavroText {
                id: transferText
                objectName: "transferStripText"
                x: 16
                y: track.visible ? 8 : (parent.height - height) / 2
                width: parent.width - x - (retryButton.visible ? retryButton.width + 16 : 16)
                text: page.uploadShown ? transfers.stripText
                    : page.social ? "%1 (%2%)".arg(page.social.transfers.uploadStatus).arg(page.social.transfers.uploadPercent) : ""
                textStyle: TavroTheme.BodySmall
                color: transferStrip.failed ? TavroTheme.error : TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
            }
            Rectangle {
                id: track
                objectName: "transferStripBar"
                visible: !transferStrip.failed
                x: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                width: transferText.width
                height: 4
                radius: 2
                clip: true
                color: TavroTheme.outlineVariant
                Rectangle {
                    id: fill
                    readonly property bool indeterminate: transferStrip.progress < 0
                    height: parent.height
                    radius: 2
                    color: TavroTheme.primary
                    width: indeterminate ? parent.width * 0.3 : parent.width * Math.min(1, transferStrip.progress)
                    x: indeterminate ? sweep.offset * (parent.width * 1.3) - width : 0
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
                        running: fill.indeterminate && transferStrip.visible && TavroTheme.motion > 0
                    }
                }
            }
            T.AbstractButton {
                id: retryButton
                objectName: "transferRetry"
                visible: transferStrip.failed && page.uploadShown
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: implicitContentWidth + 24
                height: 32
                Accessible.name: "重试"
                onClicked: transfers.retry()
                background: Rectangle {
                    radius: 16
                    color: retryButton.hovered ? TavroTheme.surfaceContainerHighest : "transparent"
                }
                contentItem: TavroText {
                    text: "重试"
                    textStyle: TavroTheme.BodyMedium
                    color: TavroTheme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Rectangle {
            objectName: "errorStrip"
            visible: threadView.errorText !== ""
            width: parent.width
            height: visible ? Math.max(40, errorText.implicitHeight + 12) : 0
            color: TavroTheme.surfaceContainerLow
            TavroText {
                id: errorText
                objectName: "errorStripText"
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - 48
                text: threadView.errorText
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.error
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }
            HeaderButton {
                objectName: "closeError"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                glyph: ThreadGlyph.Close
                tip: "关闭"
                onClicked: threadView.clearError()
            }
        }
    }

    Item {
        id: body
        anchors.top: strips.bottom
        anchors.bottom: replyBanner.top
        width: parent.width
        clip: true

        TavroStatusPanel {
            objectName: "threadLoading"
            visible: !threadView.hasMessages && threadView.opening
            anchors.fill: parent
            title: "正在打开聊天"
            subtitle: "正在同步历史消息"
            busy: true
        }
        EmptyState {
            objectName: "threadEmpty"
            visible: !threadView.hasMessages && !threadView.opening
            anchors.fill: parent
            title: "开始聊天"
            hint: "发一条消息和对方打个招呼"
        }

        ListView {
            id: messageList
            objectName: "messageList"
            visible: threadView.hasMessages
            anchors.fill: parent
            model: threadView.messages
            leftMargin: 12
            rightMargin: 12
            topMargin: 16
            bottomMargin: 16
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: "聊天记录"

            // How far from the bottom the view was before the newest message changed.
            property real distanceBefore: 0
            // Set once the first batch stands at the bottom; paging waits for it.
            property bool positioned: false
            property string anchorId
            property real anchorOffset: 0

            function distanceFromBottom() {
                return originY + contentHeight + bottomMargin - height - contentY
            }
            // Measured from the first row once it is built: the origin is an estimate while
            // rows above the view have not been measured.
            function distanceFromTop() {
                const first = itemAtIndex(0)
                return contentY - ((first ? first.y : originY) - topMargin)
            }
            // Once the new rows are laid out, goes to the bottom when the rule says so.
            function follow(firstBatch) {
                if (!threadView.followsNewMessage(firstBatch, distanceBefore))
                    return
                followLater.firstBatch = followLater.firstBatch || firstBatch
                followLater.restart()
            }
            function goToNewest(firstBatch) {
                if (firstBatch || TavroTheme.reduceMotion) {
                    toBottom()
                    positioned = true
                    return
                }
                forceLayout()
                toEnd.to = bottomY()
                toEnd.restart()
            }
            function bottomY() {
                return Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
            }
            // The end of the list with its bottom margin.
            function toBottom() {
                positionViewAtEnd()
                // Moving builds rows whose heights were estimates, which moves the end again.
                for (let round = 0; round < 4 && Math.abs(distanceFromBottom()) > 0.5; ++round) {
                    contentY = bottomY()
                    forceLayout()
                }
            }
            function pageOlder() {
                if (!positioned || count === 0 || distanceFromTop() > 100)
                    return
                const top = itemAt(width / 2, contentY + 1) as ThreadBubble
                if (!threadView.loadOlder())
                    return
                anchorId = top ? top.messageId : ""
                anchorOffset = top ? top.y + top.messageTop - contentY : 0
            }
            // Puts the row that was at the top before a page came back where it was.
            function restoreAnchor() {
                const index = threadView.messages.indexOf(anchorId)
                anchorId = ""
                if (index < 0)
                    return
                forceLayout()
                let row = itemAtIndex(index)
                if (!row) {
                    positionViewAtIndex(index, ListView.Beginning)
                    row = itemAtIndex(index)
                }
                // The message, not its row: a row can lose its date header to the new page.
                if (row)
                    contentY = row.y + (row as ThreadBubble).messageTop - anchorOffset
            }
            function bringIntoView(index, nearEnd) {
                highlightLater.index = index
                highlightLater.nearEnd = nearEnd
                highlightLater.restart()
            }
            // The highlighted message's top at 35 % of the view, or the end for the last two.
            function showHighlight(index, nearEnd) {
                if (nearEnd) {
                    toBottom()
                    return
                }
                positionViewAtIndex(index, ListView.Beginning)
                contentY = Math.max(originY - topMargin, contentY - height * 0.35)
            }

            // Both wait for the rows that just changed to be laid out (the next turn of the
            // event loop): presentation, not a time limit.
            Timer {
                id: followLater
                property bool firstBatch: false
                interval: 0
                onTriggered: {
                    const first = firstBatch
                    firstBatch = false
                    messageList.goToNewest(first)
                }
            }
            Timer {
                id: highlightLater
                property int index
                property bool nearEnd
                interval: 0
                onTriggered: messageList.showHighlight(index, nearEnd)
            }

            onContentYChanged: pageOlder()

            NumberAnimation {
                id: toEnd
                target: messageList
                property: "contentY"
                duration: TavroTheme.motion
                easing.type: Easing.OutCubic
                onFinished: messageList.toBottom()
            }

            // The delegate is a Component: Qt 6.4's qmllint does not see the page's ids in it.
            // qmllint disable unqualified
            delegate: ThreadBubble {
                id: bubble
                width: messageList.width - 24
                transfers: page.social ? page.social.transfers : null
                social: page.social
                onImageOpened: (bytes) => page.openImage(bytes)
                onNoticeRequested: (text) => snack.show(text, 4000)
                bubbleMaxWidth: page.Window.width >= 760 ? 480 : page.Window.width * 0.78
                onMenuRequested: (messageId, x, y, sheet) => actionMenu.openFor(messageId, x, y, sheet)
                onAttachmentActivated: (messageId, attachmentId, slot) => {
                    if (slot === Thread.FileSlot)
                        page.downloadCard(attachmentId, bubble.attachmentName)
                    else if (slot === Thread.VideoSlot)
                        page.openVideo(messageId)
                    else
                        page.attachmentActivated(messageId, attachmentId, slot)
                }
            }
            // qmllint enable unqualified
        }

        // Older messages on their way, over the top of the list.
        Rectangle {
            objectName: "olderSpinner"
            visible: threadView.loadingOlder && threadView.hasMessages
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 28
            height: 28
            radius: 14
            color: TavroTheme.surface
            border.width: 1
            border.color: TavroTheme.outlineVariant
            Rectangle {
                anchors.centerIn: parent
                width: 16
                height: 16
                radius: 8
                color: "transparent"
                border.width: 2
                border.color: TavroTheme.primary
                Rectangle {
                    width: 6
                    height: 6
                    color: TavroTheme.surface
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 900
                    loops: Animation.Infinite
                    running: threadView.loadingOlder && TavroTheme.motion > 0
                }
            }
        }
    }

    Rectangle {
        id: replyBanner
        objectName: "replyBanner"
        anchors.bottom: composerSlot.top
        width: parent.width
        height: threadView.replying ? 44 : 0
        visible: threadView.replying
        color: TavroTheme.surfaceContainerLow
        ThreadGlyph {
            id: replyGlyph
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            shape: ThreadGlyph.Reply
            color: TavroTheme.primary
        }
        Column {
            x: 44
            width: parent.width - x - 52
            anchors.verticalCenter: parent.verticalCenter
            TavroText {
                text: "回复消息"
                textStyle: TavroTheme.LabelSmall
                color: TavroTheme.primary
            }
            TavroText {
                objectName: "replyBannerText"
                width: parent.width
                text: threadView.replyText
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        HeaderButton {
            objectName: "closeReply"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            glyph: ThreadGlyph.Close
            tip: "取消回复"
            onClicked: threadView.clearReply()
        }
    }

    Item {
        id: composerSlot
        objectName: "composerSlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(56, composer.implicitHeight)

        MessageComposer {
            id: composer
            objectName: "messageComposer"
            width: parent.width
            height: parent.height
            social: page.social
            conversationId: page.social ? page.social.thread.openConversationId : ""
            showReplyBar: false // the reply banner above shows the target
            onAttachRequested: (kind) => transfers.pickAndSend(kind === ChatComposerState.Image)
        }
    }

    ThreadActionMenu {
        id: actionMenu
        view: threadView
    }

    // The dialogs are made when first needed: a new thread page opens with every switch. Their
    // components do not see the page's ids in Qt 6.4's qmllint.
    // qmllint disable unqualified
    Loader {
        id: confirm
        active: false
        sourceComponent: ThreadConfirmDialog {
            onConfirmed: threadView.confirm(messageId, action)
        }
    }

    Loader {
        id: forward
        active: false
        sourceComponent: ThreadForwardDialog {
            view: threadView
        }
    }

    Loader {
        id: video
        objectName: "videoPage"
        property var attachment
        active: false
        anchors.fill: parent
        z: 3
        sourceComponent: VideoMessagePage {
            attachment: video.attachment
            source: videoSource
            lifecycle: page.lifecycle
            onBack: video.active = false
        }
    }
    Loader {
        id: imageViewer
        objectName: "imageViewer"
        property var bytes
        active: false
        anchors.fill: parent
        z: 3
        sourceComponent: MediaImageViewer {
            bytes: imageViewer.bytes
            onClosed: {
                imageViewer.active = false
                imageViewer.bytes = undefined
            }
        }
        onLoaded: (imageViewer.item as MediaImageViewer).forceActiveFocus()
    }
    // qmllint enable unqualified

    Rectangle {
        id: snack
        objectName: "threadSnack"
        function show(text, ms) {
            snackText.text = text
            visible = true
            snackTimer.interval = ms === undefined ? 1000 : ms
            snackTimer.restart()
        }
        visible: false
        z: 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: replyBanner.top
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
            interval: 1000
            onTriggered: snack.visible = false
        }
    }
}
