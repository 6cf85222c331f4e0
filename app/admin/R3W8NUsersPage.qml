import QtQuick
import QtQuick.Layouts
import Tavro

// The console's users page: search the accounts, ban or unban one after a confirmation.
Item {
    id: page
    property AuthController auth
    property var openPage

    AdminUsersState {
        id: state
        objectName: "adminUsersState"
        auth: page.auth
        query: search.text
        onSnack: text => snackBar.show(text, 3000)
    }

    readonly property real columnWidth: Math.min(width - 32, 720)

    R3W8NSearchRow {
        id: search
        objectName: "adminUsersSearch"
        x: (page.width - width) / 2
        y: 8
        width: page.columnWidth
        hint: "搜索用户 ID 或昵称"
        onSearched: state.search()
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: search.bottom; bottom: parent.bottom; topMargin: 8 }

        R3W8NSpinner {
            objectName: "adminUsersSpinner"
            anchors.centerIn: parent
            running: state.phase === AdminUsersState.Loading
        }
        TavroText {
            objectName: "adminUsersError"
            visible: state.phase === AdminUsersState.Failed
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            text: state.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.error
        }
        ListView {
            id: list
            objectName: "adminUsersList"
            visible: state.phase === AdminUsersState.Rows
            anchors.fill: parent
            clip: true
            model: state.users
            footer: Item { height: 24 }
            delegate: R3W8NAccountRow {
                required property var modelData
                objectName: "adminUser-" + modelData.publicId
                x: (list.width - width) / 2
                width: page.columnWidth
                title: modelData.name
                subtitle: modelData.subtitle
                actionText: modelData.action
                actionKey: "adminBan-" + modelData.publicId
                onActionClicked: page.askBan(modelData.publicId, !modelData.banned)
            }
        }
    }

    function askBan(publicId: string, banned: bool) {
        const prompt = state.banPrompt(publicId, banned)
        confirm.ask(prompt.title, prompt.text, yes => {
            if (yes)
                state.ban(publicId, banned)
        })
    }

    R3W8NConfirmDialog { id: confirm }
    IdentitySnackBar { id: snackBar }
}
