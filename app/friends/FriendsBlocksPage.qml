import QtQuick
import Tavro

// The blocklist: a header, then one row per blocked id with 解除拉黑, which unblocks at once.
// The page follows the controller while it is open.
Rectangle {
    id: page
    property SocialController social
    color: TavroTheme.background

    FriendsListView {
        id: listView
        social: page.social
    }

    ListView {
        objectName: "blockList"
        anchors.fill: parent
        anchors.margins: 16
        spacing: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: listView.blocks
        header: Item {
            width: ListView.view.width
            height: 68
            Rectangle {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: TavroTheme.surfaceContainerLow
                Rectangle {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    radius: 9
                    color: "transparent"
                    border.width: 2
                    border.color: TavroTheme.error
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 2
                        rotation: -45
                        color: TavroTheme.error
                    }
                }
            }
            Column {
                x: 60
                anchors.verticalCenter: parent.verticalCenter
                TavroText { text: "黑名单"; textStyle: TavroTheme.TitleMedium; color: TavroTheme.onSurface }
                TavroText { text: "已拉黑的联系人，可随时解除"; textStyle: TavroTheme.BodySmall; color: TavroTheme.onSurfaceVariant }
            }
        }
        delegate: Item {
            id: row
            required property var modelData
            objectName: "blocked-" + modelData.publicId
            width: ListView.view.width
            height: 60
            Rectangle {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                color: TavroTheme.primaryContainer
                Text {
                    anchors.centerIn: parent
                    text: row.modelData.letter
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: TavroTheme.onSurface
                    textFormat: Text.PlainText
                }
            }
            Column {
                x: 60
                width: parent.width - x - unblock.width - 8
                anchors.verticalCenter: parent.verticalCenter
                TavroText {
                    width: parent.width
                    text: row.modelData.publicId
                    textFormat: Text.PlainText
                    textStyle: TavroTheme.BodyLarge
                    color: TavroTheme.onSurface
                    elide: Text.ElideRight
                }
                TavroText { text: "已拉黑"; textStyle: TavroTheme.BodySmall; color: TavroTheme.onSurfaceVariant }
            }
            TavroButton {
                id: unblock
                objectName: "unblock-" + row.modelData.publicId
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                kind: TavroButton.Plain
                text: "解除拉黑"
                // qmllint disable unqualified
                onClicked: listView.unblock(row.modelData.publicId)
                // qmllint enable unqualified
            }
        }
    }
}
