import QtQuick
import QtQuick.Templates as T
import Tavro

// 编辑个人资料: the avatar with "更换头像", the official badge, the name, the public id, and the
// save with its states (see OwnProfileState). A save that went through closes the page.
Flickable {
    id: page
    property AuthController auth
    property TavroAppState appState
    signal done()

    contentHeight: body.implicitHeight + 48
    clip: true

    OwnProfileState {
        id: profile
        objectName: "ownProfileState"
        appState: page.appState
        auth: page.auth
        onCloseRequested: page.done()
        onPreviewReady: previewDialog.open()
        onResolveDialogRequested: resolveDialog.open()
    }

    Column {
        id: body
        width: Math.max(0, Math.min(page.width - 32, 560))
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        spacing: 12

        Item {
            width: parent.width
            height: 80
            UserProfileAvatar {
                objectName: "draftAvatar"
                visible: profile.draftAvatar !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                radius: 40
                avatarPng: profile.draftAvatar
                label: profile.name
            }
            OwnProfileAvatar {
                objectName: "ownAvatar"
                visible: profile.draftAvatar === ""
                anchors.horizontalCenter: parent.horizontalCenter
                auth: page.auth
                radius: 40
            }
        }
        TavroButton {
            objectName: "changeAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: TavroButton.Plain
            text: "更换头像"
            enabled: profile.canChoose
            onClicked: profile.choose()
        }
        OfficialBadge {
            visible: page.auth !== null && ownIdentity.official
            anchors.horizontalCenter: parent.horizontalCenter
            size: 22
        }
        TavroField {
            id: nameField
            objectName: "profileName"
            label: "昵称"
            text: profile.name
            enabled: !profile.saving && !profile.loading
            guidance: nameField.text.length + " / 64"
            input.maximumLength: 64
            onTextChanged: profile.name = text
        }
        TextEdit {
            objectName: "profilePublicId"
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: profile.publicIdLine
            textFormat: TextEdit.PlainText
            font: TavroTheme.font(TavroTheme.BodyMedium)
            color: TavroTheme.onSurfaceVariant
            wrapMode: TextEdit.Wrap
        }
        Rectangle {
            objectName: "profileLoading"
            visible: profile.loading
            width: parent.width
            height: 4
            radius: 2
            clip: true
            color: TavroTheme.outlineVariant
            Rectangle {
                id: bar
                width: parent.width / 3
                height: parent.height
                radius: 2
                color: TavroTheme.primary
                NumberAnimation on x {
                    from: -bar.width
                    to: body.width
                    duration: 1200
                    loops: Animation.Infinite
                    running: profile.loading && TavroTheme.motion > 0
                }
            }
        }
        TavroText {
            objectName: "profileStale"
            visible: profile.stale
            width: parent.width
            text: "个人资料已在其他设备修改，当前输入已保留。重新加载后才能提交。"
            wrapMode: Text.Wrap
            color: TavroTheme.onSurface
        }
        TavroButton {
            objectName: "reloadProfile"
            visible: profile.showResolve
            kind: TavroButton.Plain
            text: "重新加载最新资料"
            enabled: !profile.saving && !profile.loading
            onClicked: profile.resolve()
        }
        TavroText {
            objectName: "profileMessage"
            visible: profile.message !== ""
            width: parent.width
            text: profile.message
            wrapMode: Text.Wrap
            color: TavroTheme.error
        }
        TavroButton {
            objectName: "saveProfile"
            width: parent.width
            text: profile.saving ? "正在保存…" : "保存资料"
            enabled: profile.canSave
            onClicked: profile.save()
        }
    }

    OwnIdentity {
        id: ownIdentity
        auth: page.auth
    }

    TavroDialog {
        id: previewDialog
        objectName: "avatarPreview"
        title: "头像预览"
        closePolicy: T.Popup.NoAutoClose
        Column {
            width: parent.width
            spacing: 12
            UserProfileAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                radius: 100
                avatarPng: profile.previewAvatar
                label: profile.name
            }
            TavroText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "图片将居中裁剪为正方形。"
                color: TavroTheme.onSurfaceVariant
            }
        }
        buttons: [
            TavroButton {
                objectName: "useAvatar"
                text: "使用头像"
                onClicked: {
                    previewDialog.close()
                    profile.usePreview(true)
                }
            },
            TavroButton {
                objectName: "cancelAvatar"
                kind: TavroButton.Plain
                text: "取消"
                onClicked: {
                    previewDialog.close()
                    profile.usePreview(false)
                }
            }
        ]
    }

    TavroDialog {
        id: resolveDialog
        objectName: "resolveDialog"
        title: "重新加载资料"
        TavroText {
            width: parent.width
            text: "可丢弃草稿读取最新资料，或明确保留草稿并以最新版本为基础继续处理。"
            wrapMode: Text.Wrap
            color: TavroTheme.onSurface
        }
        buttons: [
            TavroButton {
                objectName: "resolveReload"
                text: "重新加载"
                onClicked: {
                    resolveDialog.close()
                    profile.resolveWith(OwnProfileState.ReloadProfile)
                }
            },
            TavroButton {
                objectName: "resolveKeep"
                kind: TavroButton.Outlined
                text: "保留草稿"
                onClicked: {
                    resolveDialog.close()
                    profile.resolveWith(OwnProfileState.KeepDraft)
                }
            },
            TavroButton {
                objectName: "resolveCancel"
                kind: TavroButton.Plain
                text: "取消"
                onClicked: resolveDialog.close()
            }
        ]
    }
}
