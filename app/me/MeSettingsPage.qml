import QtQuick
import QtQuick.Templates as T
import Tavro

// The settings: the index ("" section) or one of its sections. Every section is a page of its
// own with its own state; the page asks its host to open the next one (sectionRequested and
// the other requests) and to save the appearance (appearanceEdited).
Flickable {
    id: page
    property string section
    property AuthController auth
    property SocialController social
    property Appearance appearance
    property RootRouter router
    signal sectionRequested(string title, string section)
    signal privacyRequested()
    signal blocklistRequested()
    signal noticesRequested()
    signal appearanceEdited()
    signal logoutRequested()

    objectName: "settingsList"
    contentHeight: body.implicitHeight + 48
    clip: true

    SettingsPageState {
        id: settings
        auth: page.auth
        social: page.social
        appearance: page.appearance
        onAppearanceEdited: page.appearanceEdited()
        onReportSent: {
            reportId.text = ""
            reportReason.text = ""
        }
    }

    component Caption: TavroText {
        x: 4
        topPadding: 8
        textStyle: TavroTheme.BodySmall
        color: TavroTheme.onSurfaceVariant
    }
    component Divider: Rectangle {
        x: 16
        width: parent ? parent.width - 32 : 0
        height: 1
        color: TavroTheme.outlineVariant
    }
    // A card of rows with dividers between them.
    component Group: TavroCard {
        default property alias rows: column.data
        width: parent ? parent.width : 0
        height: column.implicitHeight + 2 * padding
        padding: 4
        Column {
            id: column
            width: parent.width
        }
    }

    Column {
        id: body
        width: Math.max(0, Math.min(page.width - 32, 720))
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 12

        // --- index ---
        Group {
            visible: page.section === ""
            MeRow {
                objectName: "settingsTheme"
                width: parent.width
                text: "主题"
                subtitle: page.appearance ? settings.themeSubtitle(page.appearance.theme) : ""
                onClicked: page.sectionRequested(text, "appearance")
            }
            Divider {}
            MeRow {
                objectName: "settingsFontSize"
                width: parent.width
                text: "字体大小"
                subtitle: page.appearance ? settings.fontScaleSubtitle(page.appearance.fontScale) : ""
                onClicked: page.sectionRequested(text, "appearance")
            }
            Divider {}
            MeRow {
                objectName: "settingsChatBg"
                width: parent.width
                text: "聊天背景"
                onClicked: page.sectionRequested(text, "appearance")
            }
        }
        Group {
            visible: page.section === ""
            MeRow {
                objectName: "settingsNotifyPermission"
                width: parent.width
                text: "通知权限"
                subtitle: "系统通知、消息摘要、来电与公告"
                onClicked: page.sectionRequested(text, "notifications")
            }
            Divider {}
            MeRow {
                objectName: "settingsNotifySound"
                width: parent.width
                text: "通知声音"
                subtitle: "关闭后新消息通知不再响铃（来电不受影响）"
                isSwitch: true
                switchOn: page.appearance ? page.appearance.notifySound : true
                onToggled: on => settings.setNotifySound(on)
            }
        }
        Group {
            visible: page.section === ""
            MeRow {
                objectName: "settingsAccountSecurity"
                width: parent.width
                text: "账号与安全"
                subtitle: "隐私、举报与账号保护"
                onClicked: page.sectionRequested(text, "security")
            }
            Divider {}
            MeRow {
                objectName: "settingsDevices"
                width: parent.width
                text: "设备管理"
                subtitle: "已登录设备与下线"
                onClicked: page.sectionRequested(text, "devices")
            }
            Divider {}
            MeRow {
                objectName: "settingsBlocklist"
                width: parent.width
                text: "黑名单"
                onClicked: page.blocklistRequested()
            }
            Divider {}
            MeRow {
                objectName: "settingsClose"
                width: parent.width
                text: "注销账号"
                onClicked: page.sectionRequested(text, "close")
            }
        }
        Group {
            visible: page.section === ""
            MeRow {
                objectName: "settingsCache"
                width: parent.width
                text: "缓存清理"
                subtitle: "清理图片与语音缓存，不影响聊天记录"
                onClicked: page.sectionRequested(text, "storage")
            }
            Divider {}
            MeRow {
                objectName: "settingsVersion"
                width: parent.width
                text: "版本信息"
                subtitle: settings.versionTitle
                onClicked: page.sectionRequested(text, "about")
            }
            Divider {}
            MeRow {
                objectName: "settingsCheckUpdate"
                width: parent.width
                text: "检查更新"
                subtitle: settings.updateSubtitle
                busy: settings.checking
                enabled: !settings.checking
                onClicked: settings.checkUpdate()
            }
        }
        Item { visible: page.section === ""; width: 1; height: 4 }
        Group {
            visible: page.section === ""
            MeRow {
                objectName: "logoutButton"
                width: parent.width
                text: "退出登录"
                danger: true
                chevron: false
                onClicked: logoutConfirm.open()
            }
        }

        // --- appearance ---
        Caption { visible: page.section === "appearance"; text: "主题" }
        Row {
            objectName: "themeSegments"
            visible: page.section === "appearance"
            spacing: 0
            Repeater {
                model: [
                    { choice: SettingsPageState.SystemTheme, label: "跟随系统", key: "theme-system" },
                    { choice: SettingsPageState.LightTheme, label: "浅色", key: "theme-light" },
                    { choice: SettingsPageState.DarkTheme, label: "深色", key: "theme-dark" }
                ]
                // The delegate is a Component: Qt 6.4's qmllint does not see the page's ids in it.
                // qmllint disable unqualified
                T.AbstractButton {
                    id: segment
                    required property var modelData
                    required property int index
                    readonly property bool selected: page.appearance
                        && settings.themeChoice(page.appearance.theme) === modelData.choice
                    objectName: modelData.key
                    checkable: false
                    checked: selected
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: selected
                    implicitWidth: 104
                    implicitHeight: 40
                    focusPolicy: Qt.StrongFocus
                    onClicked: settings.chooseTheme(modelData.choice)
                    contentItem: TavroText {
                        text: segment.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textStyle: TavroTheme.BodyMedium
                        color: segment.selected ? TavroTheme.onSurface : TavroTheme.onSurfaceVariant
                    }
                    background: Rectangle {
                        color: segment.selected ? TavroTheme.primaryContainer
                                                : segment.hovered ? TavroTheme.hover : TavroTheme.surfaceContainerLow
                        border.width: 1
                        border.color: TavroTheme.outlineVariant
                        radius: 0
                    }
                    TavroFocusRing { shown: segment.visualFocus }
                }
                // qmllint enable unqualified
            }
        }
        Caption { visible: page.section === "appearance"; text: "字体" }
        TavroCard {
            visible: page.section === "appearance"
            width: parent.width
            height: fontColumn.implicitHeight + 2 * padding
            Column {
                id: fontColumn
                width: parent.width
                spacing: 8
                TavroText {
                    objectName: "fontScaleLine"
                    text: page.appearance ? settings.fontScaleLine(page.appearance.fontScale) : ""
                    textStyle: TavroTheme.BodyLarge
                    color: TavroTheme.onSurface
                }
                T.Slider {
                    id: slider
                    objectName: "fontScaleSlider"
                    width: parent.width
                    implicitHeight: 32
                    from: 0.9
                    to: 1.4
                    value: page.appearance ? page.appearance.fontScale : 1
                    Accessible.name: "字体大小"
                    onMoved: settings.setFontScale(value)
                    background: Rectangle {
                        x: slider.leftPadding
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: slider.availableWidth
                        height: 4
                        radius: 2
                        color: TavroTheme.outlineVariant
                        Rectangle {
                            width: slider.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: TavroTheme.primary
                        }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: 20
                        height: 20
                        radius: 10
                        color: TavroTheme.primary
                    }
                }
            }
        }
        Caption { visible: page.section === "appearance"; text: "聊天背景" }
        Flow {
            visible: page.section === "appearance"
            width: parent.width
            spacing: 8
            Repeater {
                model: [{ id: "default", label: "默认" }]
                // qmllint disable unqualified
                T.AbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool selected: page.appearance && page.appearance.chatBg === modelData.id
                    objectName: "chatBg-" + modelData.id
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    implicitWidth: implicitContentWidth + 32
                    implicitHeight: 36
                    focusPolicy: Qt.StrongFocus
                    onClicked: settings.chooseBackground(modelData.id)
                    contentItem: TavroText {
                        text: chip.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: TavroTheme.onSurface
                    }
                    background: Rectangle {
                        radius: 8
                        color: chip.selected ? TavroTheme.primaryContainer : "transparent"
                        border.width: 1
                        border.color: chip.selected ? TavroTheme.primary : TavroTheme.outlineVariant
                    }
                    TavroFocusRing { shown: chip.visualFocus }
                }
                // qmllint enable unqualified
            }
        }

        // --- notifications ---
        Group {
            visible: page.section === "notifications"
            MeRow {
                objectName: "settingsNotifyPreview"
                width: parent.width
                text: "通知显示消息摘要"
                subtitle: "默认关闭。开启后本地通知可能显示最近一条预览，不会发到第三方推送服务。"
                isSwitch: true
                switchOn: page.appearance ? page.appearance.notifyPreview : false
                onToggled: on => settings.setNotifyPreview(on)
            }
        }
        Group {
            visible: page.section === "notifications"
            MeRow {
                id: permissionRow
                width: parent.width
                text: "开启系统通知权限"
                subtitle: settings.notificationPermissionSubtitle
                chevron: false
                trailing: TavroButton {
                    objectName: "settingsAuthorize"
                    kind: TavroButton.Plain
                    text: "授权"
                    onClicked: settings.enableNotifications()
                }
            }
        }
        Group {
            visible: page.section === "notifications"
            MeRow {
                objectName: "settingsNotices"
                width: parent.width
                text: "通知与提醒"
                subtitle: "来电、系统公告"
                onClicked: page.noticesRequested()
            }
        }

        // --- security ---
        Group {
            visible: page.section === "security"
            MeRow {
                objectName: "privacyEntry"
                width: parent.width
                text: "隐私设置"
                onClicked: page.privacyRequested()
            }
            Divider {}
            MeRow {
                objectName: "blocksEntry"
                width: parent.width
                text: "黑名单"
                onClicked: page.blocklistRequested()
            }
            Divider {}
            MeRow {
                objectName: "devicesEntry"
                width: parent.width
                text: "设备与登录安全"
                onClicked: page.sectionRequested(text, "devices")
            }
            Divider {}
            MeRow {
                objectName: "reportEntry"
                width: parent.width
                text: "举报用户"
                onClicked: page.sectionRequested(text, "report")
            }
            Divider {}
            MeRow {
                objectName: "closeEntry"
                width: parent.width
                text: "注销账号"
                onClicked: page.sectionRequested(text, "close")
            }
        }

        // --- devices ---
        Loader {
            active: page.section === "devices"
            visible: active
            width: parent.width
            height: settings.devicesBoxHeight(page.Window.height)
            // qmllint disable unqualified
            sourceComponent: DevicePage { auth: page.auth }
            // qmllint enable unqualified
        }

        // --- storage ---
        Group {
            visible: page.section === "storage"
            MeRow {
                objectName: "currentCache"
                width: parent.width
                text: "当前缓存"
                subtitle: settings.cacheSubtitle
                chevron: false
            }
            Divider {}
            MeRow {
                objectName: "clearCacheButton"
                width: parent.width
                text: "清理缓存"
                subtitle: settings.clearCacheSubtitle
                chevron: false
                onClicked: cacheConfirm.open()
            }
        }

        // --- about ---
        Group {
            visible: page.section === "about"
            MeRow {
                width: parent.width
                text: settings.versionTitle
                subtitle: "平台：windows。可在设置首页点击“检查更新”。"
                chevron: false
            }
            Divider {}
            MeRow {
                objectName: "settingsBootDiag"
                width: parent.width
                text: "查看/复制启动诊断"
                subtitle: "记录启动与连接各阶段状态，不含账号与密钥"
                enabled: page.router !== null
                onClicked: diagnostics.openSummary()
            }
        }

        // --- report ---
        TavroField {
            id: reportId
            objectName: "reportId"
            visible: page.section === "report"
            label: "举报对象的 Tavro ID"
        }
        TavroText {
            visible: page.section === "report"
            text: "举报原因与证据说明"
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
        TavroCard {
            visible: page.section === "report"
            width: parent.width
            height: Math.max(3 * 24, Math.min(5 * 24, reportReason.contentHeight)) + 2 * padding + 8
            padding: 12
            T.TextArea {
                id: reportReason
                objectName: "reportReason"
                width: parent.width
                height: parent.height
                Accessible.name: "举报原因与证据说明"
                wrapMode: TextEdit.Wrap
                font: TavroTheme.font(TavroTheme.BodyLarge)
                color: TavroTheme.onSurface
                selectionColor: TavroTheme.primaryContainer
                selectedTextColor: TavroTheme.onSurface
                textFormat: TextEdit.PlainText
            }
        }
        TavroButton {
            objectName: "reportSubmit"
            visible: page.section === "report"
            text: settings.reporting ? "正在提交…" : "提交举报"
            enabled: !settings.reporting
            onClicked: settings.submitReport(reportId.text, reportReason.text)
        }
        TavroText {
            objectName: "reportHint"
            visible: page.section === "report" && settings.reportHint !== ""
            width: parent.width
            text: settings.reportHint
            wrapMode: Text.Wrap
            color: TavroTheme.onSurface
        }

        // --- close ---
        TavroText {
            visible: page.section === "close"
            width: parent.width
            text: "注销后账号将停用并退出全部设备。若你是群主，请先转让群主。"
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodySmall
            color: TavroTheme.onSurfaceVariant
        }
        TavroButton {
            objectName: "closeCheckButton"
            visible: page.section === "close"
            kind: TavroButton.Outlined
            text: "检查是否可以注销"
            onClicked: settings.checkClose()
        }
        TavroText {
            objectName: "closeStatus"
            visible: page.section === "close" && settings.closeStatus !== ""
            width: parent.width
            text: settings.closeStatus
            wrapMode: Text.Wrap
            color: TavroTheme.onSurface
        }
        TavroField {
            id: closePassword
            objectName: "closeAccountPassword"
            visible: page.section === "close"
            label: "注销确认密码"
            password: true
            inputHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        }
        MeRow {
            objectName: "closeAccountButton"
            visible: page.section === "close"
            width: Math.min(implicitWidth, parent.width)
            implicitWidth: 200
            text: "永久注销账号"
            danger: true
            chevron: false
            onClicked: if (settings.mayClose(closePassword.text)) closeConfirm.open()
        }
    }

    MeConfirmDialog {
        id: logoutConfirm
        title: "退出登录"
        message: "确认退出当前账号？聊天记录不会因此删除。"
        confirmLabel: "退出登录"
        confirmKey: "confirmLogout"
        onConfirmed: page.logoutRequested()
    }
    MeConfirmDialog {
        id: cacheConfirm
        title: "清理缓存"
        message: "将清除已下载的图片与语音缓存，需要时会重新下载。聊天记录和登录状态不受影响。"
        confirmLabel: "清理"
        confirmKey: "confirm-clear-cache"
        onConfirmed: settings.clearCache()
    }
    MeConfirmDialog {
        id: closeConfirm
        title: "确认永久注销账号"
        message: "注销后账号将停用并退出全部设备，若您是群主请先转让群主。确认继续吗？"
        confirmLabel: "确认注销"
        confirmKey: "confirm-close-account"
        onConfirmed: settings.closeAccount(closePassword.text)
    }
    DiagnosticsDialog {
        id: diagnostics
        router: page.router
    }
}
