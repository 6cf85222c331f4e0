import QtQuick
import Tavro

// The branded frame of the three sign-in screens: artwork and card side by side in a wide
// window, stacked under the brand header in a narrow one. The card holds the header (wide),
// the title, the controller's error line, the screen's form and the links.
Rectangle {
    id: panel
    default property alias form: formHolder.data
    property string title
    property string error
    property bool signIn: false
    property bool showBack: false
    property bool animating: true
    readonly property loginLayout layout: layoutModel.layout
    signal back()
    signal registerRequested()
    signal forgotRequested()

    color: "black"

    LoginLayoutModel {
        id: layoutModel
        windowWidth: panel.width
        windowHeight: panel.height
        signIn: panel.signIn
        cardContentHeight: body.implicitHeight
    }

    Flickable {
        id: scroller
        objectName: "authScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.height + 2 * panel.layout.verticalMargin)
        boundsBehavior: Flickable.StopAtBounds
        onMovementStarted: layoutModel.hideKeyboard()

        Grid {
            id: content
            columns: panel.layout.wide ? 2 : 1
            rowSpacing: panel.layout.rowSpacing
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter
            x: (panel.width - width) / 2
            y: Math.max(panel.layout.verticalMargin, (scroller.contentHeight - height) / 2)

            BrandHeader {
                visible: panel.layout.headerAbove
                markHeight: panel.layout.headerHeight
                wordSize: panel.layout.headerWordSize
            }
            LoginArtwork {
                objectName: "loginArtwork"
                visible: panel.layout.showArtwork
                animating: panel.animating
                width: panel.layout.artworkWidth
                height: panel.layout.artworkHeight
            }
            Item {
                objectName: "authCard"
                width: panel.layout.cardWidth
                height: card.height
                LoginCardPaint {
                    id: card
                    width: parent.width
                    height: body.implicitHeight + 2 * panel.layout.cardPadding
                }
                Column {
                    id: body
                    x: panel.layout.cardPadding
                    y: panel.layout.cardPadding
                    width: parent.width - 2 * panel.layout.cardPadding
                    spacing: 0

                    BrandHeader {
                        visible: panel.layout.headerInCard
                        anchors.horizontalCenter: parent.horizontalCenter
                        markHeight: panel.layout.headerHeight
                        wordSize: panel.layout.headerWordSize
                    }
                    Item { width: 1; height: panel.layout.headerInCard ? 12 : 0 }
                    TavroText {
                        objectName: "authTitle"
                        visible: panel.layout.showTitle
                        width: parent.width
                        text: panel.title
                        color: "white"
                        textStyle: TavroTheme.HeadlineSmall
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Item { width: 1; height: panel.layout.titleGap }
                    TavroText {
                        objectName: "authError"
                        visible: panel.error !== ""
                        width: parent.width
                        bottomPadding: 12
                        text: panel.error
                        wrapMode: Text.Wrap
                        color: "#FF8A80"
                        textStyle: TavroTheme.BodyMedium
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
                            kind: TavroButton.Plain
                            authLook: true
                            iconGlyph: TavroIcon.Back
                            text: "返回登录"
                            onClicked: panel.back()
                        }
                        TavroButton {
                            objectName: "tabRegister"
                            visible: !panel.showBack
                            kind: TavroButton.Plain
                            authLook: true
                            text: "立即注册"
                            onClicked: panel.registerRequested()
                        }
                        TavroButton {
                            objectName: "tabForgot"
                            visible: !panel.showBack
                            kind: TavroButton.Plain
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
