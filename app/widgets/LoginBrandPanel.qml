import QtQuick
import QtQuick.Layouts
import Tavro

// The branded frame of the three sign-in screens: artwork and card side by side in a wide
// window, stacked under the brand header in a narrow one. The card holds the header (wide),
// the title, the controller's error line, the screen's form and the links.
Rectangle {
    id: panel
    default property alias form: formHolder.data
    property string title
    property string error
    property int page: 0
    property bool showBack: false
    property bool animating: true
    signal back()
    signal registerRequested()
    signal forgotRequested()

    color: "black"

    LoginLayoutModel {
        id: layout
        windowWidth: panel.width
        windowHeight: panel.height
        keyboardInset: Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0
        page: panel.page
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, grid.implicitHeight + 2 * layout.verticalMargin)
        boundsBehavior: Flickable.StopAtBounds
        onMovementStarted: Qt.inputMethod.hide()

        GridLayout {
            id: grid
            columns: layout.wide ? 2 : 1
            columnSpacing: 0
            rowSpacing: 12
            width: Math.min(panel.width - 2 * layout.sideMargin, layout.maxWidth)
            x: (panel.width - width) / 2
            y: Math.max(layout.verticalMargin, (scroller.contentHeight - implicitHeight) / 2)

            BrandHeader {
                visible: layout.headerAbove
                Layout.alignment: Qt.AlignHCenter
                markHeight: layout.headerHeight
                wordSize: layout.headerWordSize
            }
            LoginArtwork {
                visible: layout.showArtwork
                animating: panel.animating
                Layout.preferredWidth: layout.wide ? grid.width * 0.52 : grid.width
                Layout.preferredHeight: layout.wide ? grid.width * 0.52 : layout.artworkHeight
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.preferredWidth: layout.wide ? grid.width * 0.48 : grid.width
                Layout.preferredHeight: card.height
                Layout.alignment: Qt.AlignVCenter
                LoginCardPaint {
                    id: card
                    width: parent.width
                    height: body.implicitHeight + 2 * layout.cardPadding
                }
                Column {
                    id: body
                    x: layout.cardPadding
                    y: layout.cardPadding
                    width: parent.width - 2 * layout.cardPadding
                    spacing: 0

                    BrandHeader {
                        visible: layout.headerInCard
                        anchors.horizontalCenter: parent.horizontalCenter
                        markHeight: layout.headerHeight
                        wordSize: layout.headerWordSize
                    }
                    Item { width: 1; height: layout.headerInCard ? 12 : 0 }
                    Text {
                        objectName: "authTitle"
                        visible: layout.showTitle
                        width: parent.width
                        text: panel.title
                        color: "white"
                        font: theme.font("headlineSmall")
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Item { width: 1; height: layout.titleGap }
                    Text {
                        objectName: "authError"
                        visible: panel.error !== ""
                        width: parent.width
                        bottomPadding: 12
                        text: panel.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "#FF8A80"
                        font: theme.font("bodyMedium")
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    Item {
                        id: formHolder
                        width: parent.width
                        height: childrenRect.height
                    }
                    Item { width: 1; height: 12 }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        TavroButton {
                            objectName: "tabLogin"
                            visible: panel.showBack
                            kind: "text"
                            authLook: true
                            text: "← 返回登录"
                            onClicked: panel.back()
                        }
                        TavroButton {
                            objectName: "tabRegister"
                            visible: !panel.showBack
                            kind: "text"
                            authLook: true
                            text: "立即注册"
                            onClicked: panel.registerRequested()
                        }
                        TavroButton {
                            objectName: "tabForgot"
                            visible: !panel.showBack
                            kind: "text"
                            authLook: true
                            text: "忘记密码？"
                            onClicked: panel.forgotRequested()
                        }
                    }
                }
            }
        }
    }
}
