import QtQuick
import Tavro

// 隐私与安全: the switch for message text in notifications, the way to the login devices, and
// the blocklist, whose entries are unblocked after a confirmation. With `blocksOnly` the page
// shows the blocklist alone.
Flickable {
    id: page
    property SocialController social
    property Appearance appearance
    property bool blocksOnly: false
    signal appearanceEdited()
    signal devicesRequested()

    contentHeight: body.implicitHeight + 48
    clip: true

    SettingsPageState {
        id: settings
        social: page.social
        appearance: page.appearance
        onAppearanceEdited: page.appearanceEdited()
    }

    Column {
        id: body
        width: Math.max(0, Math.min(page.width - 32, 640))
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 12

        TavroCard {
            visible: !page.blocksOnly
            width: parent.width
            height: previewRow.height + 2 * padding
            padding: 4
            MeRow {
                id: previewRow
                objectName: "privacyNotifyPreview"
                width: parent.width
                text: "通知显示消息摘要"
                subtitle: "关闭后，锁屏通知不显示消息正文。"
                isSwitch: true
                switchOn: page.appearance ? page.appearance.notifyPreview : false
                onToggled: on => settings.setNotifyPreview(on)
            }
        }
        TavroCard {
            visible: !page.blocksOnly
            width: parent.width
            height: devicesRow.height + 2 * padding
            padding: 4
            MeRow {
                id: devicesRow
                objectName: "privacyDevices"
                width: parent.width
                text: "登录设备与安全提醒"
                subtitle: "查看登录记录，管理已登录设备"
                onClicked: page.devicesRequested()
            }
        }
        Item { visible: !page.blocksOnly; width: 1; height: 12 }
        TavroText {
            visible: !page.blocksOnly
            text: "黑名单"
            textStyle: TavroTheme.TitleMedium
            color: TavroTheme.onSurface
        }
        TavroStatusPanel {
            objectName: "noBlocks"
            visible: settings.blocks.length === 0
            width: parent.width
            height: 220
            title: "没有已拉黑的联系人"
            subtitle: "拉黑的联系人会显示在这里，你可以随时解除。"
        }
        Repeater {
            model: settings.blocks
            TavroCard {
                id: entry
                required property var modelData
                required property int index
                objectName: "block-" + index
                width: parent ? parent.width : 0
                height: 64
                padding: 8
                Rectangle {
                    id: mark
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 20
                    color: TavroTheme.surfaceContainerHighest
                    ShellIcon {
                        anchors.centerIn: parent
                        glyph: ShellIcon.Person
                        color: TavroTheme.onSurfaceVariant
                    }
                }
                TavroText {
                    anchors.verticalCenter: parent.verticalCenter
                    x: mark.width + 12
                    width: parent.width - x - unblockButton.width - 8
                    text: entry.modelData.publicId
                    textStyle: TavroTheme.BodyLarge
                    color: TavroTheme.onSurface
                    elide: Text.ElideRight
                }
                TavroButton {
                    id: unblockButton
                    objectName: "unblock-" + entry.index
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    kind: TavroButton.Plain
                    text: "解除拉黑"
                    // qmllint disable unqualified
                    onClicked: unblockDialog.ask(entry.modelData.publicId)
                    // qmllint enable unqualified
                }
            }
        }
    }

    TavroDialog {
        id: unblockDialog
        property string publicId
        function ask(id) {
            publicId = id
            open()
        }
        title: "解除拉黑"
        TavroText {
            width: parent.width
            text: "解除后，对方可再次向你发送消息。"
            wrapMode: Text.Wrap
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "confirmUnblock"
                text: "解除拉黑"
                onClicked: {
                    unblockDialog.close()
                    settings.unblock(unblockDialog.publicId)
                }
            },
            TavroButton {
                objectName: "cancelUnblock"
                kind: TavroButton.Plain
                text: "取消"
                onClicked: unblockDialog.close()
            }
        ]
    }
}
