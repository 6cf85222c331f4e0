import QtQuick
import Tavro

// The console's official-accounts page: search the accounts, grant or remove the official
// verification after a confirmation. A failed search says so above the list it kept.
Item {
    id: page
    property AuthController auth
    property var openPage

    AdminOfficialState {
        id: pageState
        objectName: "adminOfficialState"
        auth: page.auth
        query: search.text
        onSnack: text => snackBar.show(text, 3000)
    }

    readonly property real columnWidth: Math.min(width - 32, 720)

    Column {
        id: head
        x: (page.width - width) / 2
        y: 8
        width: page.columnWidth
        spacing: 8
        R3W8NSearchRow {
            id: search
            objectName: "adminOfficialSearch"
            width: parent.width
            hint: "搜索用户"
            onSearched: pageState.search()
        }
        TavroText {
            objectName: "adminOfficialError"
            visible: pageState.errorText !== ""
            width: parent.width
            text: pageState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            textStyle: TavroTheme.BodyMedium
            color: TavroTheme.error
        }
    }

    ListView {
        id: list
        objectName: "adminOfficialList"
        anchors { left: parent.left; right: parent.right; top: head.bottom; bottom: parent.bottom; topMargin: 8 }
        clip: true
        model: pageState.users
        footer: Item { height: 24 }
        // Qt 6.4's qmllint does not see the page's ids from inside a delegate.
        // qmllint disable unqualified
        delegate: R3W8NAccountRow {
            required property var modelData
            objectName: "adminOfficial-" + modelData.publicId
            x: (list.width - width) / 2
            width: page.columnWidth
            showsBadge: true
            title: modelData.name
            official: modelData.official
            subtitle: modelData.publicId
            actionText: modelData.action
            actionKey: "adminVerify-" + modelData.publicId
            onActionClicked: page.askVerify(modelData.publicId, !modelData.official)
        }
        // qmllint enable unqualified
    }

    function askVerify(publicId: string, verified: bool) {
        const prompt = pageState.verifyPrompt(publicId, verified)
        confirm.ask(prompt["title"], prompt["text"], yes => {
            if (yes)
                pageState.setVerified(publicId, verified)
        })
    }

    R3W8NConfirmDialog { id: confirm }
    IdentitySnackBar { id: snackBar }
}
