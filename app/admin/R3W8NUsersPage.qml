import QtQuick

import Tavro

// The console's users page: search the accounts, ban or unban one after a confirmation.
Item {
    id: page
    property AuthController auth
    property var openPage

    AdminUsersState {
        id: pageState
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
        onSearched: pageState.search()
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: search.bottom; bottom: parent.bottom; topMargin: 8 }

        R3W8NSpinner {
            objectName: "adminUsersSpinner"
            anchors.centerIn: parent
            running: pageState.phase === AdminUsersState.Loading
        }
        TavroText {
            objectName: "adminUsersError"
            visible: pageState.phase === AdminUsersState.Failed
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            text: pageState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            textStyle: TavroTheme.BodyLarge
            color: TavroTheme.error
        }
        ListView {
            id: list
            objectName: "adminUsersList"
            visible: pageState.phase === AdminUsersState.Rows
            anchors.fill: parent
            clip: true
            model: pageState.users
            footer: Item { height: 24 }
            // Qt 6.4's qmllint does not see the page's ids from inside a delegate.
            // qmllint disable unqualified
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
            // qmllint enable unqualified
        }
    }

    function askBan(publicId: string, banned: bool) {
        const prompt = pageState.banPrompt(publicId, banned)
        confirm.ask(prompt["title"], prompt["text"], yes => {
            if (yes)
                pageState.ban(publicId, banned)
        })
    }

    R3W8NConfirmDialog { id: confirm }
    IdentitySnackBar { id: snackBar }
}
