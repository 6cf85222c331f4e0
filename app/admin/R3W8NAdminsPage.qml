import QtQuick
import Tavro

// The console's administrators page: the administrators, each ordinary one with 取消; below
// them a search of the users, where everyone without a role can be made an administrator.
Item {
    id: page
    property AuthController auth
    property var openPage

    AdminAdminsState {
        id: pageState
        objectName: "adminAdminsState"
        auth: page.auth
        query: search.text
        onSnack: text => snackBar.show(text, 3000)
    }

    readonly property real columnWidth: Math.min(width - 32, 720)

    TavroText {
        objectName: "adminAdminsError"
        visible: pageState.errorText !== ""
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        text: pageState.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textStyle: TavroTheme.BodyLarge
        color: TavroTheme.error
    }

    Flickable {
        objectName: "adminAdminsList"
        visible: pageState.errorText === ""
        anchors.fill: parent
        contentHeight: rows.implicitHeight + 24
        clip: true
        Column {
            id: rows
            x: (page.width - width) / 2
            width: page.columnWidth
            topPadding: 8
            // Qt 6.4's qmllint does not see the page's ids from inside a delegate.
            // qmllint disable unqualified
            Repeater {
                model: pageState.admins
                R3W8NAccountRow {
                    required property var modelData
                    objectName: "adminAdmin-" + modelData.publicId
                    width: rows.width
                    showsBadge: true
                    title: modelData.name
                    official: modelData.official
                    subtitle: modelData.subtitle
                    actionText: modelData.revocable ? "取消" : ""
                    actionKey: "adminRevoke-" + modelData.publicId
                    onActionClicked: page.askChange(modelData.publicId, false)
                }
            }
            // qmllint enable unqualified
            Item { width: 1; height: 16 }
            R3W8NSearchRow {
                id: search
                objectName: "adminAdminsSearch"
                width: rows.width
                hint: "搜索要开通的用户"
                onSearched: pageState.search()
            }
            Item { width: 1; height: 8 }
            // Qt 6.4's qmllint does not see the page's ids from inside a delegate.
            // qmllint disable unqualified
            Repeater {
                model: pageState.candidates
                R3W8NAccountRow {
                    required property var modelData
                    objectName: "adminCandidate-" + modelData.publicId
                    width: rows.width
                    title: modelData.name
                    subtitle: modelData.publicId
                    actionText: "开通"
                    actionKey: "adminGrant-" + modelData.publicId
                    onActionClicked: page.askChange(modelData.publicId, true)
                }
            }
            // qmllint enable unqualified
        }
    }

    function askChange(publicId: string, grant: bool) {
        const prompt = pageState.changePrompt(publicId, grant)
        confirm.ask(prompt["title"], prompt["text"], yes => {
            if (yes)
                pageState.changeRole(publicId, grant)
        })
    }

    R3W8NConfirmDialog { id: confirm }
    IdentitySnackBar { id: snackBar }
}
