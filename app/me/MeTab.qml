import QtQuick
import QtQuick.Templates as T
import Tavro

// The 我的 tab: the signed-in account's card, which leads to the own profile and the own QR
// card, and the entries to the profile and the settings.
Flickable {
    id: me
    property AuthController auth
    signal profileRequested()
    signal settingsRequested()
    signal myQrRequested()
    signal consoleRequested()

    contentHeight: body.implicitHeight + 48
    clip: true

    OwnIdentity {
        id: identity
        auth: me.auth
    }

    Column {
        id: body
        width: Math.max(0, Math.min(me.width - 32, 640))
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        spacing: 16

        TavroCard {
            id: card
            width: parent.width
            height: cardRow.height + 2 * padding
            MeRow {
                id: cardRow
                objectName: "profileCard"
                width: parent.width
                height: Math.max(96, cardContent.implicitHeight + 16)
                chevron: false
                text: identity.cardName
                Accessible.name: identity.cardName + "，个人资料"
                onClicked: me.profileRequested()
                // Its parts are named; nothing assigns the content item later.
                // qmllint disable deferred-property-id
                contentItem: Item {
                    id: cardContent
                    implicitHeight: Math.max(avatar.height, names.implicitHeight)
                    OwnProfileAvatar {
                        id: avatar
                        anchors.verticalCenter: parent.verticalCenter
                        auth: me.auth
                        radius: 34
                    }
                    Column {
                        id: names
                        anchors.verticalCenter: parent.verticalCenter
                        x: avatar.width + 16
                        width: parent.width - x - qrButton.width - 28
                        spacing: 4
                        OfficialName {
                            objectName: "currentPublicId"
                            name: identity.cardName
                            official: identity.official
                            textStyle: TavroTheme.TitleLarge
                            availableWidth: names.width
                        }
                        TavroIdLabel {
                            objectName: "meTavroId"
                            visible: identity.publicId !== ""
                            width: Math.min(implicitWidth, names.width)
                            publicId: identity.publicId
                            textStyle: TavroTheme.BodyMedium
                            color: TavroTheme.onSurfaceVariant
                            showCopyIcon: true
                            snackBar: snack
                        }
                    }
                    T.AbstractButton {
                        id: qrButton
                        objectName: "myQrEntry"
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 44
                        implicitHeight: 44
                        enabled: identity.publicId !== ""
                        focusPolicy: Qt.StrongFocus
                        hoverEnabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "我的二维码"
                        onClicked: me.myQrRequested()
                        contentItem: Item {
                            ShellIcon {
                                anchors.centerIn: parent
                                glyph: ShellIcon.Scan
                                color: TavroTheme.onSurface
                                opacity: qrButton.enabled ? 1 : 0.4
                            }
                        }
                        background: Rectangle {
                            radius: 22
                            color: qrButton.hovered ? TavroTheme.hover : "transparent"
                        }
                        TavroFocusRing { shown: qrButton.visualFocus }
                    }
                    Canvas {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        property color ink: TavroTheme.onSurfaceVariant
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.strokeStyle = ink
                            ctx.lineWidth = 1.6
                            ctx.lineCap = "round"
                            ctx.beginPath()
                            ctx.moveTo(4, 1.5)
                            ctx.lineTo(8.5, 6)
                            ctx.lineTo(4, 10.5)
                            ctx.stroke()
                        }
                    }
                }
                // qmllint enable deferred-property-id
            }
        }

        TavroCard {
            width: parent.width
            height: entries.implicitHeight + 2 * padding
            padding: 4
            Column {
                id: entries
                width: parent.width
                MeRow {
                    objectName: "profileEntry"
                    width: parent.width
                    text: "个人资料"
                    subtitle: "头像、昵称"
                    onClicked: me.profileRequested()
                }
                Rectangle { x: 16; width: parent.width - 32; height: 1; color: TavroTheme.outlineVariant }
                MeRow {
                    objectName: "settingsEntry"
                    width: parent.width
                    text: "设置"
                    subtitle: "外观、通知、隐私与账号安全"
                    onClicked: me.settingsRequested()
                }
            }
        }

        // The administrator console, last; it takes no room for other accounts.
        R3W8NEntry {
            width: parent.width
            auth: me.auth
            onOpened: me.consoleRequested()
        }
    }

    IdentitySnackBar {
        id: snack
        parent: me
    }
}
