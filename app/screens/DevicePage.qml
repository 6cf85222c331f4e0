import QtQuick
import QtQuick.Layouts
import Tavro

// The account's login devices and recent login notices; any device still signed in can be
// signed out from here, this one included.
Item {
    id: page
    property AuthController auth

    DevicePageState {
        id: state
        auth: page.auth
    }

    TavroStatusPanel {
        objectName: "devicesLoading"
        anchors.fill: parent
        visible: state.phase === DevicePageState.Loading
        busy: true
        title: "正在加载设备"
        subtitle: "正在获取登录记录"
    }
    TavroStatusPanel {
        objectName: "devicesFailed"
        anchors.fill: parent
        visible: state.phase === DevicePageState.Failed
        title: "暂时无法加载设备"
        subtitle: state.errorText
        retryable: true
        onRetry: state.load()
    }
    TavroText {
        objectName: "devicesEmpty"
        anchors.centerIn: parent
        visible: state.phase === DevicePageState.Empty
        text: "没有设备记录"
        color: TavroTheme.onSurfaceVariant
    }

    component Heading: TavroText {
        x: 16
        topPadding: 12
        bottomPadding: 4
        textStyle: TavroTheme.TitleMedium
        color: TavroTheme.onSurface
    }

    Flickable {
        objectName: "deviceList"
        anchors.fill: parent
        visible: state.phase === DevicePageState.Shown
        contentHeight: rows.implicitHeight + 16
        clip: true
        Column {
            id: rows
            width: Math.min(parent.width, 760)
            Heading { text: "登录安全提醒" }
            TavroText {
                x: 16
                visible: state.notices.length === 0
                text: "没有新的登录提醒"
                color: TavroTheme.onSurfaceVariant
            }
            Repeater {
                model: state.notices
                Column {
                    id: notice
                    required property var modelData
                    objectName: "security-notice-" + modelData.id
                    x: 16
                    width: parent.width - 32
                    topPadding: 6
                    bottomPadding: 6
                    TavroText {
                        width: parent.width
                        text: notice.modelData.title
                        textFormat: Text.PlainText
                        textStyle: TavroTheme.BodyLarge
                        color: TavroTheme.onSurface
                        elide: Text.ElideRight
                    }
                    TavroText {
                        width: parent.width
                        text: notice.modelData.subtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        textStyle: TavroTheme.BodySmall
                        color: TavroTheme.onSurfaceVariant
                    }
                }
            }
            Rectangle { x: 16; width: rows.width - 32; height: 1; color: TavroTheme.outlineVariant }
            Heading { text: "登录设备" }
            Repeater {
                model: state.devices
                RowLayout {
                    id: deviceRow
                    required property var modelData
                    x: 16
                    width: parent.width - 32
                    height: Math.max(56, implicitHeight)
                    spacing: 12
                    ShellIcon {
                        glyph: deviceRow.modelData.desktop ? ShellIcon.Desktop : ShellIcon.Phone
                        color: TavroTheme.onSurfaceVariant
                    }
                    Column {
                        Layout.fillWidth: true
                        TavroText {
                            width: parent.width
                            text: deviceRow.modelData.title
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.BodyLarge
                            color: TavroTheme.onSurface
                            elide: Text.ElideRight
                        }
                        TavroText {
                            width: parent.width
                            text: deviceRow.modelData.subtitle
                            textStyle: TavroTheme.BodySmall
                            color: TavroTheme.onSurfaceVariant
                        }
                    }
                    TavroButton {
                        objectName: "revoke-" + deviceRow.modelData.id
                        visible: deviceRow.modelData.revocable
                        kind: TavroButton.Plain
                        text: "退出该设备"
                        // qmllint disable unqualified
                        onClicked: confirm.ask(deviceRow.modelData)
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    TavroDialog {
        id: confirm
        property var device: ({})
        function ask(row) {
            device = row
            open()
        }
        title: "退出该设备"
        TavroText {
            width: parent.width
            text: confirm.device.confirmText || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "confirm-revoke-" + (confirm.device.id || "")
                text: "确认退出"
                onClicked: {
                    confirm.close()
                    state.revoke(confirm.device.id)
                }
            },
            TavroButton {
                objectName: "revokeCancel"
                kind: TavroButton.Plain
                text: "取消"
                onClicked: confirm.close()
            }
        ]
    }
}
