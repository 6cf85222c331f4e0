import QtQuick
import QtQuick.Templates as T
import Tavro

// Add a friend by Tavro ID: the search field and button, the outcome of the lookup (hint,
// spinner, result card, not found, failed with retry) and the own id with the way to the own
// QR card. The lookup lives in the controller: an earlier outcome stays until the field
// changes.
Rectangle {
    id: page
    property SocialController social
    property AuthController auth
    signal scanRequested()
    signal myQrRequested()
    signal chatOpened()

    color: TavroTheme.background

    AddFriendView {
        id: add
        social: page.social
    }

    FriendsIconButton {
        objectName: "scanFriendButton"
        z: 2
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: -50
        glyph: ShellIcon.Scan
        tip: "扫一扫"
        onClicked: page.scanRequested()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onMovementStarted: search.focus = false

        Column {
            id: column
            x: (parent.width - width) / 2
            y: 16
            width: Math.min(page.width - 32, 560)
            spacing: 14

            T.TextField {
                id: search
                objectName: "friendSearch"
                width: parent.width
                height: 48
                leftPadding: 40
                rightPadding: clear.visible ? 48 : 12
                color: TavroTheme.onSurface
                selectionColor: TavroTheme.primaryContainer
                selectedTextColor: TavroTheme.onSurface
                font: TavroTheme.font(TavroTheme.BodyLarge)
                verticalAlignment: TextInput.AlignVCenter
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                EnterKey.type: Qt.EnterKeySearch
                Accessible.name: "输入对方的 Tavro ID"
                onTextEdited: add.edited()
                onAccepted: add.submit(text)
                background: Rectangle {
                    radius: 12
                    color: TavroTheme.surfaceContainerLow
                    border.width: search.activeFocus ? 1.5 : 1
                    border.color: add.fieldError !== "" ? TavroTheme.error
                                                         : search.activeFocus ? TavroTheme.primary : TavroTheme.outlineVariant
                }
                ChatGlyph {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    shape: ChatGlyph.Search
                    color: TavroTheme.onSurfaceVariant
                }
                TavroText {
                    x: search.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    visible: search.text === "" && !search.preeditText
                    text: "输入对方的 Tavro ID"
                    textStyle: TavroTheme.BodyLarge
                    color: TavroTheme.onSurfaceVariant
                    Accessible.ignored: true
                }
                T.AbstractButton {
                    id: clear
                    objectName: "friendSearchClear"
                    visible: search.text !== ""
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    Accessible.name: "清空"
                    onClicked: {
                        search.clear()
                        add.clear()
                    }
                    contentItem: TavroText {
                        text: "×"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textStyle: TavroTheme.TitleLarge
                        color: TavroTheme.onSurfaceVariant
                    }
                }
            }
            TavroText {
                objectName: "friendSearchError"
                visible: add.fieldError !== ""
                width: parent.width
                text: add.fieldError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.error
            }

            TavroButton {
                objectName: "friendSearchButton"
                width: parent.width
                text: add.loading ? "正在搜索…" : "搜索"
                enabled: !add.loading
                onClicked: add.submit(search.text)
            }

            TavroText {
                objectName: "friendSearchHint"
                visible: add.outcome === AddFriendView.Hint
                width: parent.width
                text: "输入完整的 Tavro ID 后搜索，也可以点右上角扫一扫。"
                wrapMode: Text.Wrap
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
            }
            TavroStatusPanel {
                objectName: "friendSearchLoading"
                visible: add.outcome === AddFriendView.Searching
                width: parent.width
                height: visible ? 120 : 0
                interactive: false
                busy: true
            }
            FriendsResultCard {
                visible: add.outcome === AddFriendView.Result && add.hasResult
                width: parent.width
                social: page.social
                user: add.result
                primaryKey: "addFriendButton"
                onToast: (message) => toast.show(message)
                onChatOpened: page.chatOpened()
            }
            TavroStatusPanel {
                objectName: "friendSearchNotFound"
                visible: add.outcome === AddFriendView.NotFound
                width: parent.width
                height: visible ? 220 : 0
                interactive: false
                title: "没有找到这个用户"
                subtitle: add.notFoundText
            }
            TavroStatusPanel {
                objectName: "friendSearchError"
                visible: add.outcome === AddFriendView.Failed
                width: parent.width
                height: visible ? 260 : 0
                interactive: false
                title: "搜索没有完成"
                subtitle: add.errorText
                retryable: true
                onRetry: add.submit(search.text)
            }

            // The own id, with the way to the own QR card.
            Rectangle {
                objectName: "myIdHint"
                visible: page.auth !== null && page.auth.publicId !== ""
                width: parent.width
                height: visible ? 72 : 0
                radius: 14
                color: TavroTheme.surfaceContainerLow
                border.width: 1
                border.color: TavroTheme.outlineVariant
                Column {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 80
                    spacing: 2
                    TavroText { text: "我的 Tavro ID"; textStyle: TavroTheme.BodySmall; color: TavroTheme.onSurfaceVariant }
                    T.AbstractButton {
                        id: myId
                        width: parent.width
                        height: 22
                        Accessible.name: "Tavro：" + (page.auth ? page.auth.publicId : "") + "，点击复制"
                        onClicked: {
                            add.copyId(page.auth.publicId)
                            toast.show("Tavro ID 已复制")
                        }
                        contentItem: TavroText {
                            text: "Tavro：" + (page.auth ? page.auth.publicId : "") + "  · 复制"
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.BodyMedium
                            color: TavroTheme.onSurface
                            elide: Text.ElideRight
                        }
                    }
                }
                FriendsIconButton {
                    objectName: "addFriendMyQr"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: ShellIcon.Scan
                    tip: "我的二维码"
                    onClicked: page.myQrRequested()
                }
            }
        }
    }

    FriendsToast { id: toast }
}
