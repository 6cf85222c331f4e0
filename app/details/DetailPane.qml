import QtQuick
import QtQuick.Templates as T
import Tavro

// The details of the open conversation. Without group details: the title, the call status
// and 语音通话 / 视频通话. With them: the group's header, "成员 N", the members, and for the owner
// and administrators each other member's menu and 生成邀请码. Where no thread stands beside it
// (the 群资料 page), it shows the session's error line itself.
Rectangle {
    id: pane
    property SocialController social
    property bool showError: false
    readonly property ConversationDetailView view: detailView

    color: TavroTheme.surface

    ConversationDetailView {
        id: detailView
        social: pane.social
        onConfirmationRequested: (publicId, action, title, text, confirmLabel, confirmKey) => {
            confirm.active = true
            const dialog = confirm.item as ThreadConfirmDialog
            dialog.messageId = publicId
            dialog.action = action
            dialog.title = title
            dialog.text = text
            dialog.confirmLabel = confirmLabel
            dialog.confirmKey = confirmKey
            dialog.open()
        }
        onInviteShown: (text) => {
            invite.active = true
            const dialog = invite.item as DetailInviteDialog
            dialog.text = text
            dialog.open()
        }
        onDialogsDismissed: {
            if (confirm.item)
                (confirm.item as ThreadConfirmDialog).close()
            if (invite.item)
                (invite.item as DetailInviteDialog).close()
            menu.close()
        }
    }

    component TextAction: T.AbstractButton {
        id: action
        implicitWidth: implicitContentWidth + 24
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        background: Rectangle {
            radius: 20
            color: action.hovered || action.visualFocus ? TavroTheme.hover : "transparent"
        }
        contentItem: TavroText {
            text: action.text
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        TavroFocusRing { shown: action.visualFocus; radius: 20 }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            x: 16
            y: 16
            width: pane.width - 32
            spacing: 8

            TavroText {
                objectName: "detailError"
                visible: pane.showError && detailView.errorText !== ""
                width: parent.width
                text: detailView.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodyMedium
                color: TavroTheme.error
            }

            // A direct chat, or a group whose details are not loaded.
            Column {
                visible: !detailView.hasGroup
                width: parent.width
                spacing: 4
                TavroText {
                    objectName: "detailTitle"
                    width: parent.width
                    text: detailView.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    textStyle: TavroTheme.TitleMedium
                    color: TavroTheme.onSurface
                }
                TavroText {
                    objectName: "detailCallStatus"
                    visible: detailView.callStatusText !== ""
                    width: parent.width
                    text: detailView.callStatusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    textStyle: TavroTheme.BodySmall
                    color: TavroTheme.onSurfaceVariant
                }
                TextAction {
                    objectName: "detailAudioCall"
                    text: "语音通话"
                    onClicked: detailView.call(false)
                }
                TextAction {
                    objectName: "detailVideoCall"
                    text: "视频通话"
                    onClicked: detailView.call(true)
                }
            }

            // A group.
            Column {
                visible: detailView.hasGroup
                width: parent.width
                spacing: 8
                Item {
                    width: parent.width
                    height: Math.max(groupIcon.height, headerText.implicitHeight)
                    Rectangle {
                        id: groupIcon
                        width: 52
                        height: 52
                        radius: 26
                        anchors.verticalCenter: parent.verticalCenter
                        color: TavroTheme.primaryContainer
                        ThreadGlyph {
                            anchors.centerIn: parent
                            width: 26
                            height: 26
                            shape: ThreadGlyph.Group
                            color: TavroTheme.primary
                        }
                    }
                    Column {
                        id: headerText
                        x: groupIcon.width + 12
                        width: parent.width - x
                        anchors.verticalCenter: parent.verticalCenter
                        TavroText {
                            objectName: "groupTitle"
                            width: parent.width
                            text: detailView.groupTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            textStyle: TavroTheme.TitleLarge
                            color: TavroTheme.onSurface
                        }
                        TavroText {
                            objectName: "groupNotice"
                            visible: text !== ""
                            width: parent.width
                            text: detailView.groupNotice
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            textStyle: TavroTheme.BodySmall
                            color: TavroTheme.onSurfaceVariant
                        }
                    }
                }
                TavroText {
                    objectName: "groupMemberCount"
                    topPadding: 8
                    text: detailView.memberCountText
                    textStyle: TavroTheme.TitleMedium
                    color: TavroTheme.onSurface
                }
                // The rows do not see the pane's ids in Qt 6.4's qmllint.
                // qmllint disable unqualified
                Repeater {
                    model: detailView.members
                    DetailMemberRow {
                        required property var modelData
                        width: content.width
                        publicId: modelData.publicId
                        name: modelData.name
                        letter: modelData.letter
                        subtitle: modelData.subtitle
                        manageable: modelData.manageable
                        onMenuRequested: (anchor) => menu.openFor(modelData.publicId, anchor)
                    }
                }
                // qmllint enable unqualified
                TextAction {
                    objectName: "groupInviteButton"
                    visible: detailView.canManage
                    enabled: !detailView.inviting
                    text: "生成邀请码"
                    onClicked: detailView.invite()
                }
            }
        }
    }

    DetailMemberMenu {
        id: menu
        view: detailView
    }

    // The dialogs are made when first needed. Their components do not see the pane's ids in
    // Qt 6.4's qmllint.
    // qmllint disable unqualified
    Loader {
        id: confirm
        active: false
        sourceComponent: ThreadConfirmDialog {
            onConfirmed: detailView.confirm(messageId, action)
        }
    }
    Loader {
        id: invite
        active: false
        sourceComponent: DetailInviteDialog {}
    }
    // qmllint enable unqualified
}
