import QtQuick
import Tavro

// A contact's profile: who they are, their Tavro ID to copy, their friend code, and "发消息",
// which closes this page and opens the direct conversation (messageRequested). Shows only the
// values it is given.
Item {
    id: page
    property string publicId
    property string displayName
    property string avatarPng
    property bool official: false
    signal closeRequested()
    signal messageRequested()

    TavroBackdrop { anchors.fill: parent }

    Flickable {
        anchors.fill: parent
        contentHeight: body.implicitHeight + 48
        clip: true
        Column {
            id: body
            width: Math.max(0, Math.min(page.width - 32, 520))
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            spacing: 12

            TavroCard {
                width: parent.width
                height: identityRow.implicitHeight + 2 * padding
                UserIdentityRow {
                    id: identityRow
                    objectName: "contactIdentity"
                    width: parent.width
                    publicId: page.publicId
                    displayName: page.displayName
                    avatarPng: page.avatarPng
                    official: page.official
                    radius: 34
                    snackBar: snack
                }
            }
            TavroCard {
                width: parent.width
                height: idColumn.implicitHeight + 2 * padding
                Column {
                    id: idColumn
                    width: parent.width - copyButton.width - 8
                    spacing: 2
                    TavroText {
                        text: "Tavro ID"
                        textStyle: TavroTheme.BodyLarge
                        color: TavroTheme.onSurface
                    }
                    TavroText {
                        objectName: "contactTavroId"
                        width: parent.width
                        text: TavroIdentity.formatId(page.publicId)
                        textStyle: TavroTheme.BodySmall
                        color: TavroTheme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
                TavroButton {
                    id: copyButton
                    objectName: "copyContactId"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    kind: TavroButton.Plain
                    text: "复制"
                    Accessible.name: "复制 Tavro ID"
                    onClicked: {
                        TavroIdentity.copyId(page.publicId)
                        snack.hide()
                        snack.show("Tavro ID 已复制", 2000)
                    }
                }
            }
            TavroCard {
                width: parent.width
                height: qrCard.implicitHeight + 2 * padding
                FriendsQrCard {
                    id: qrCard
                    objectName: "contactQrCard"
                    width: parent.width
                    payload: "tavro:add:" + page.publicId
                }
            }
            TavroButton {
                objectName: "contactMessage"
                width: parent.width
                text: "发消息"
                onClicked: {
                    page.closeRequested()
                    page.messageRequested()
                }
            }
        }
    }

    IdentitySnackBar { id: snack }
}
