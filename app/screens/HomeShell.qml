import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tavro

// The signed-in main window: three tabs kept alive side by side (消息, 好友, 我的), a rail on
// wide windows and an app bar with a bottom bar on narrow ones, the connection banner, the
// pages opened over the tabs, and the call overlay above everything. The session behind it
// (HomeShellState) starts with the shell and is let go of when the shell goes away.
TavroBackdrop {
    id: shell
    property AuthController auth
    property Appearance appearance
    property TavroAppState appState
    signal appearanceEdited()
    signal signOutRequested()

    readonly property SocialController social: home.social
    readonly property var tabTitles: ["消息", "好友", "我的"]
    readonly property var tabGlyphs: [ShellIcon.Chat, ShellIcon.People, ShellIcon.Person]
    readonly property var tabKeys: ["messages", "friends", "me"]

    HomeShellState {
        id: home
        objectName: "homeShellState"
        width: shell.width
        appState: shell.appState
        pageStack: pages
    }

    // Opens a page over the tabs: a title bar with a back button and the page's content.
    function openSection(title: string, content: Component, properties: var) {
        pages.push(sectionPage, { title: title, content: content, contentProperties: properties || {} })
    }

    // The notices page: "通知与公告" from the chat list's announcement entry, "通知与提醒" from
    // the settings.
    function openNotices(title: string) {
        shell.openSection(title, noticePage, {})
    }

    // The friend pages, opened over the tabs.
    function openAddFriend() {
        shell.openSection("添加好友", friendsAddPage, {})
    }
    function openScanFriend() {
        shell.openSection("扫码添加好友", friendsScanPage, {})
    }
    function openMyQr() {
        shell.openSection("我的二维码", friendsMyQrPage, {})
    }
    function openFriendRequests() {
        shell.openSection("好友申请", friendsRequestsPage, {})
    }
    function openGroupTools(title: string) {
        shell.openSection(title, friendsGroupPage, {})
    }
    // The live scanner covers the window; going back hands the scan page its outcome.
    function openScanLive(scanPage: Item) {
        const live = pages.push(friendsScanLivePage)
        live.closed.connect((text) => {
            if (pages.depth > 1)
                pages.pop()
            else
                pages.clear()
            scanPage.liveEnded(text)
        })
    }
    // A page of the administrator console, built from its file with the account and the way
    // to open the next one.
    function openConsolePage(title: string, source: string, properties: var) {
        const props = properties || {}
        props.auth = shell.auth
        props.openPage = shell.openConsolePage
        shell.openSection(title, Qt.createComponent(source), props)
    }
    // 发消息 from a friend page: back to the shell, which then shows the chat.
    function closePages() {
        pages.clear()
    }

    // Sign-out: every opened page goes, then the session, then the account.
    function signOut() {
        pages.clear()
        home.stop()
        shell.signOutRequested()
    }

    component TabEntry: T.AbstractButton {
        id: entry
        property int glyph
        property bool current
        property bool vertical: true
        property string badge
        Accessible.role: Accessible.PageTab
        Accessible.name: text
        implicitHeight: vertical ? 64 : 56
        implicitWidth: 72
        focusPolicy: Qt.StrongFocus
        contentItem: Column {
            topPadding: 6
            spacing: 4
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 30
                radius: 15
                color: entry.current ? TavroTheme.primaryContainer
                                     : entry.hovered ? TavroTheme.hover : "transparent"
                ShellIcon {
                    anchors.centerIn: parent
                    glyph: entry.glyph
                    color: entry.current ? TavroTheme.primary : TavroTheme.onSurfaceVariant
                }
                Rectangle {
                    objectName: "friendsBadge"
                    visible: entry.badge !== ""
                    x: parent.width - width / 2 - 10
                    y: -4
                    height: 18
                    width: Math.max(18, children[0].implicitWidth + 10)
                    radius: 9
                    color: TavroTheme.error
                    TavroText {
                        anchors.centerIn: parent
                        text: entry.badge
                        textFormat: Text.PlainText
                        textStyle: TavroTheme.LabelSmall
                        color: "white"
                    }
                }
            }
            TavroText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: entry.text
                textStyle: TavroTheme.LabelSmall
                color: entry.current ? TavroTheme.onSurface : TavroTheme.onSurfaceVariant
            }
        }
        TavroFocusRing { shown: entry.visualFocus }
    }

    component BarAction: T.AbstractButton {
        id: action
        property int glyph
        property string tip
        Accessible.name: tip
        implicitWidth: 44
        implicitHeight: 44
        focusPolicy: Qt.StrongFocus
        contentItem: Item {
            ShellIcon { anchors.centerIn: parent; glyph: action.glyph; color: TavroTheme.onSurface }
        }
        background: Rectangle { radius: 22; color: action.hovered ? TavroTheme.hover : "transparent" }
        TavroFocusRing { shown: action.visualFocus }
    }

    Item {
        id: frame
        anchors.fill: parent
        // Under the call screen the frame is neither painted nor reachable.
        visible: !callOverlay.covering && pages.depth === 0

        Rectangle {
            id: appBar
            objectName: "appBar"
            visible: home.bars
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: visible ? 56 : 0
            color: TavroTheme.surface
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 12
                BrandMark { size: 32; Layout.preferredWidth: 32; Layout.preferredHeight: 32; Accessible.name: "Tavro" }
                TavroText {
                    objectName: "signedInTitle"
                    Layout.fillWidth: true
                    text: shell.tabTitles[home.tab]
                    textStyle: TavroTheme.TitleLarge
                    color: TavroTheme.onSurface
                    elide: Text.ElideRight
                }
                BarAction {
                    objectName: "newGroupButton"
                    visible: home.tab === HomeShellState.MessagesTab
                    glyph: ShellIcon.GroupAdd
                    tip: "新建群聊"
                    onClicked: shell.openGroupTools("新建群聊")
                }
                BarAction {
                    objectName: "friendsScanAction"
                    visible: home.tab === HomeShellState.FriendsTab
                    glyph: ShellIcon.Scan
                    tip: "扫一扫"
                    onClicked: shell.openScanFriend()
                }
                BarAction {
                    objectName: "friendsAddAction"
                    visible: home.tab === HomeShellState.FriendsTab
                    glyph: ShellIcon.AddPerson
                    tip: "添加好友"
                    onClicked: shell.openAddFriend()
                }
            }
        }

        Rectangle {
            id: rail
            objectName: "navigationRail"
            visible: home.rail
            anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
            width: visible ? 88 : 0
            color: TavroTheme.surface
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 16
                spacing: 4
                BrandMark {
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: 38
                    width: 38
                    height: 38
                    Accessible.name: "Tavro"
                }
                Item { width: 1; height: 12 }
                TabEntry {
                    objectName: "rail-messages"
                    text: shell.tabTitles[0]
                    glyph: shell.tabGlyphs[0]
                    current: home.tab === HomeShellState.MessagesTab
                    onClicked: home.tab = HomeShellState.MessagesTab
                }
                TabEntry {
                    objectName: "rail-friends"
                    text: shell.tabTitles[1]
                    glyph: shell.tabGlyphs[1]
                    current: home.tab === HomeShellState.FriendsTab
                    onClicked: home.tab = HomeShellState.FriendsTab
                }
                TabEntry {
                    objectName: "rail-me"
                    text: shell.tabTitles[2]
                    glyph: shell.tabGlyphs[2]
                    current: home.tab === HomeShellState.MeTab
                    onClicked: home.tab = HomeShellState.MeTab
                }
            }
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: TavroTheme.outlineVariant }
        }

        Column {
            id: content
            anchors { left: rail.right; right: parent.right; top: appBar.bottom; bottom: bottomBar.top }

            Rectangle {
                id: banner
                objectName: "connectionBanner"
                visible: home.bannerText !== ""
                width: parent.width
                height: visible ? bannerRow.implicitHeight + 16 : 0
                color: TavroTheme.surfaceContainerHighest
                Row {
                    id: bannerRow
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    ShellIcon { width: 16; height: 16; glyph: ShellIcon.WifiOff; color: TavroTheme.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
                    TavroText {
                        objectName: "connectionBannerText"
                        width: banner.width - 56
                        text: home.bannerText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        textStyle: TavroTheme.BodySmall
                        color: TavroTheme.onSurface
                    }
                }
            }

            MinimizedCallBar {
                id: minimizedCall
                width: parent.width
                screen: callState
            }

            StackLayout {
                id: tabs
                objectName: "homeTabs"
                width: parent.width
                height: parent.height - banner.height - minimizedCall.height
                currentIndex: home.tab
                MessagesHub {
                    objectName: "messagesHub"
                    social: shell.social
                    auth: shell.auth
                    lifecycle: home.lifecycle
                    onNoticesRequested: shell.openNotices("通知与公告")
                    onNewGroupRequested: shell.openGroupTools("新建群聊")
                }
                FriendsTab {
                    objectName: "friendsTab"
                    social: shell.social
                    auth: shell.auth
                    showHeader: home.friendsHeader
                    onScanRequested: shell.openScanFriend()
                    onAddFriendRequested: shell.openAddFriend()
                    onRequestsRequested: shell.openFriendRequests()
                    onManageRequested: shell.openSection("联系人管理", friendsManagePage, {})
                    onProfileRequested: (publicId, name, avatarPng, official) => shell.openSection(
                        "资料", friendsProfilePage, { publicId: publicId, name: name, avatarPng: avatarPng, official: official })
                }
                MeTab {
                    objectName: "meTab"
                    auth: shell.auth
                    onProfileRequested: shell.openSection("编辑个人资料", meOwnProfilePage, {})
                    onSettingsRequested: shell.openSection("设置", meSettingsPage, { section: "" })
                    onMyQrRequested: shell.openMyQr()
                    onConsoleRequested: shell.openConsolePage("R3W8N", "qrc:/Tavro/R3W8NPage.qml", {})
                }
            }
        }

        Rectangle {
            id: bottomBar
            objectName: "bottomBar"
            visible: home.bars
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: visible ? 64 : 0
            color: TavroTheme.surface
            Rectangle { width: parent.width; height: 1; color: TavroTheme.outlineVariant }
            Row {
                anchors.fill: parent
                TabEntry {
                    objectName: "tab-messages"
                    text: shell.tabTitles[0]
                    glyph: shell.tabGlyphs[0]
                    current: home.tab === HomeShellState.MessagesTab
                    onClicked: home.tab = HomeShellState.MessagesTab
                    vertical: false
                    width: bottomBar.width / 3
                }
                TabEntry {
                    objectName: "tab-friends"
                    text: shell.tabTitles[1]
                    glyph: shell.tabGlyphs[1]
                    current: home.tab === HomeShellState.FriendsTab
                    onClicked: home.tab = HomeShellState.FriendsTab
                    vertical: false
                    width: bottomBar.width / 3
                    badge: home.unreadRequestsBadge
                }
                TabEntry {
                    objectName: "tab-me"
                    text: shell.tabTitles[2]
                    glyph: shell.tabGlyphs[2]
                    current: home.tab === HomeShellState.MeTab
                    onClicked: home.tab = HomeShellState.MeTab
                    vertical: false
                    width: bottomBar.width / 3
                }
            }
        }
    }

    T.StackView {
        id: pages
        objectName: "homePages"
        anchors.fill: parent
        visible: depth > 0 && !callOverlay.covering
    }

    // The call over everything while one is held and not minimised; minimised, the banner
    // at the top of the content stands for it.
    CallScreenState {
        id: callState
        objectName: "callScreenState"
        social: shell.social
    }
    CallScreen {
        id: callOverlay
        readonly property bool covering: callState.covering
        anchors.fill: parent
        screen: callState
    }

    // qmllint disable unqualified
    Component {
        id: sectionPage
        // The stack view keeps its last page on pop(): the last one goes with clear().
        SectionPage { onBack: pages.depth > 1 ? pages.pop() : pages.clear() }
    }
    Component {
        id: friendsAddPage
        FriendsAddPage {
            social: shell.social
            auth: shell.auth
            onScanRequested: shell.openScanFriend()
            onMyQrRequested: shell.openMyQr()
            onChatOpened: shell.closePages()
        }
    }
    Component {
        id: friendsScanPage
        FriendsScanPage {
            id: scan
            social: shell.social
            files: home.friendFiles
            onLiveRequested: shell.openScanLive(scan)
            onChatOpened: shell.closePages()
        }
    }
    Component {
        id: friendsScanLivePage
        FriendsScanLivePage {}
    }
    Component {
        id: friendsMyQrPage
        FriendsMyQrPage {
            auth: shell.auth
            files: home.friendFiles
        }
    }
    Component {
        id: friendsRequestsPage
        FriendsRequestsPage { social: shell.social }
    }
    Component {
        id: friendsManagePage
        FriendsManagePage {
            onBlocksRequested: shell.openSection("黑名单", friendsBlocksPage, {})
            onGroupsRequested: shell.openGroupTools("群聊")
        }
    }
    Component {
        id: friendsBlocksPage
        FriendsBlocksPage { social: shell.social }
    }
    Component {
        id: friendsGroupPage
        FriendsGroupPage { social: shell.social }
    }
    Component {
        id: friendsProfilePage
        FriendsProfilePage {
            social: shell.social
            onMessageRequested: shell.closePages()
        }
    }
    Component {
        id: noticePage
        NoticePage {
            social: shell.social
            incomingRing: callState.hasIncomingRing
            callPeerName: callState.peerName
            videoCall: callState.videoCall
            callStatusText: callState.callStatusText
            remoteMediaConnected: callState.remoteMediaConnected
            onAnswerCall: (accept) => callState.answer(accept)
            announcements: home.announcements()
            unreadRequests: home.unreadRequests
        }
    }
    Component {
        id: devicePage
        DevicePage { auth: shell.auth }
    }
    Component {
        id: meSettingsPage
        MeSettingsPage {
            auth: shell.auth
            social: shell.social
            appearance: shell.appearance
            router: shell.appState ? shell.appState.router : null
            onSectionRequested: (title, section) => shell.openSection(title, meSettingsPage, { section: section })
            onPrivacyRequested: shell.openSection("隐私与安全", mePrivacyPage, {})
            onBlocklistRequested: shell.openSection("黑名单", mePrivacyPage, { blocksOnly: true })
            onNoticesRequested: shell.openNotices("通知与提醒")
            onAppearanceEdited: shell.appearanceEdited()
            onLogoutRequested: shell.signOut()
        }
    }
    Component {
        id: mePrivacyPage
        MePrivacyPage {
            social: shell.social
            appearance: shell.appearance
            onAppearanceEdited: shell.appearanceEdited()
            onDevicesRequested: shell.openSection("登录设备", devicePage, {})
        }
    }
    Component {
        id: meOwnProfilePage
        MeOwnProfilePage {
            auth: shell.auth
            appState: shell.appState
            onDone: pages.depth > 1 ? pages.pop() : pages.clear()
        }
    }
    // qmllint enable unqualified
}
