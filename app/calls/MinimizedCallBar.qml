import QtQuick
import QtQuick.Templates as T
import Tavro

// The banner that stands for a minimised call at the top of the content: a tap brings the
// call screen back, the red dot hangs up.
Item {
    id: bar
    required property CallScreenState screen

    visible: screen.minimizedBar
    implicitHeight: visible ? 60 : 0

    Rectangle {
        objectName: "minimizedCallBanner"
        anchors.fill: parent
        anchors.margins: 8
        radius: 14
        color: "#242a33"

        T.AbstractButton {
            id: restore
            objectName: "restoreCallButton"
            anchors.fill: parent
            anchors.rightMargin: hangUp.width + 12
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: bar.screen.bannerText
            onClicked: bar.screen.restore()
            contentItem: Row {
                leftPadding: 14
                spacing: 10
                CallIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    glyph: bar.screen.videoCall ? CallIcon.Camera : CallIcon.Phone
                    color: "#7ee2a8"
                }
                TavroText {
                    objectName: "minimizedCallText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: restore.width - 58
                    text: bar.screen.bannerText
                    textStyle: TavroTheme.BodyMedium
                    color: "white"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TavroFocusRing { shown: restore.visualFocus; radius: 14 }
        }

        T.AbstractButton {
            id: hangUp
            objectName: "minimizedHangupButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 30
            implicitHeight: 30
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: "挂断"
            onClicked: bar.screen.hangUp()
            background: Rectangle { radius: 15; color: "#e5484d" }
            contentItem: Item {
                CallIcon { anchors.centerIn: parent; width: 18; height: 18; glyph: CallIcon.HangUp; color: "white" }
            }
            TavroFocusRing { shown: hangUp.visualFocus; radius: 15 }
        }
    }
}
