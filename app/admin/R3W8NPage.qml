import QtQuick
import Tavro

// The console home: asks the server for the console session once, then lists the areas its
// role may use. The pages of the tiles open over it.
Item {
    id: home
    property AuthController auth
    // function (title, source, properties): opens a console page over this one.
    property var openPage

    R3W8NPageState {
        id: homeState
        objectName: "r3w8nPageState"
        auth: home.auth
    }

    TavroText {
        objectName: "r3w8nError"
        visible: homeState.phase === R3W8NPageState.Failed
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        text: homeState.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textStyle: TavroTheme.BodyLarge
        color: TavroTheme.error
    }

    R3W8NSpinner {
        objectName: "r3w8nSpinner"
        anchors.centerIn: parent
        running: homeState.phase === R3W8NPageState.Waiting
    }

    ListView {
        id: list
        objectName: "r3w8nTiles"
        visible: homeState.phase === R3W8NPageState.Tiles
        anchors.fill: parent
        anchors.topMargin: 8
        clip: true
        spacing: 12
        model: homeState.tiles
        header: Item { height: 8 }
        footer: Item { height: 24 }
        // Qt 6.4's qmllint does not see the page's ids from inside a delegate or component.
        // qmllint disable unqualified
        delegate: R3W8NTileCard {
            required property var modelData
            objectName: "r3w8nTile-" + modelData.tile
            x: Math.max(16, (list.width - width) / 2)
            width: Math.min(list.width - 32, 720)
            text: modelData.title
            subtitle: modelData.subtitle
            glyph: [R3W8NIcon.Chats, R3W8NIcon.People, R3W8NIcon.Shield, R3W8NIcon.Chart,
                    R3W8NIcon.Verified][modelData.icon]
            onClicked: if (home.openPage) home.openPage(modelData.title, modelData.page, {})
        }
    }
}
