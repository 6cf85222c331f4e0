import QtQuick
import QtQuick.Templates as T
import Tavro

// A conversation's transcript as the console reads it: older pages on top, each record on the
// side of its sender, its attachment a button that shows an image, plays a voice record,
// opens a video or saves a file.
Item {
    id: page
    property AuthController auth
    property string conversationId
    // function (title, source, properties): opens a console page over this one.
    property var openPage

    R3W8NTranscriptState {
        id: transcript
        objectName: "transcriptState"
        auth: page.auth
        conversationId: page.conversationId
        onSnack: (text) => snack.show(text, 4000)
        onImageReady: (source) => {
            viewer.source = source
            viewer.visible = true
            viewer.forceActiveFocus()
        }
        onVideoRequested: (attachment) => {
            video.attachment = attachment
            video.active = true
        }
    }

    TavroButton {
        id: older
        objectName: "transcriptOlder"
        visible: transcript.older !== R3W8NTranscriptState.NoOlder
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        height: visible ? implicitHeight : 0
        kind: TavroButton.Plain
        enabled: transcript.older !== R3W8NTranscriptState.LoadingOlder
        text: transcript.older === R3W8NTranscriptState.LoadingOlder ? "加载中…"
            : transcript.older === R3W8NTranscriptState.RetryOlder ? "重试加载更早消息" : "加载更早消息"
        onClicked: transcript.load()
    }

    Item {
        anchors { left: parent.left; right: parent.right; top: older.bottom; bottom: parent.bottom; topMargin: 8 }

        R3W8NSpinner {
            anchors.centerIn: parent
            running: transcript.body === R3W8NTranscriptState.Loading
        }
        TavroText {
            objectName: "transcriptMessage"
            visible: transcript.body === R3W8NTranscriptState.LoadFailed || transcript.body === R3W8NTranscriptState.Empty
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: transcript.body === R3W8NTranscriptState.LoadFailed ? transcript.errorText : "没有记录"
            textFormat: Text.PlainText
            textStyle: TavroTheme.BodyLarge
            color: transcript.body === R3W8NTranscriptState.LoadFailed ? TavroTheme.error : TavroTheme.onSurfaceVariant
        }

        ListView {
            id: list
            objectName: "transcriptList"
            visible: transcript.body === R3W8NTranscriptState.Messages
            anchors.fill: parent
            clip: true
            model: transcript.items
            // Qt 6.4's qmllint does not see the page's ids from inside a delegate or component.
            // qmllint disable unqualified
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property real room: Math.min(list.width - 32, 760)
                width: list.width
                height: bubble.height + 17
                Rectangle {
                    id: bubble
                    objectName: "record-" + row.index
                    readonly property bool onLeft: row.modelData.left
                    x: (list.width - row.room) / 2 + (onLeft ? 0 : row.room - width)
                    y: 8
                    width: Math.min(row.room * 0.8, Math.max(sender.implicitWidth, body.implicitWidth,
                                                             file.visible ? file.implicitWidth : 0) + 24)
                    height: content.implicitHeight + 20
                    radius: 12
                    color: onLeft ? TavroTheme.surfaceContainerLow : TavroTheme.primaryContainer
                    border.width: 1
                    border.color: TavroTheme.outlineVariant
                    Column {
                        id: content
                        x: 12
                        y: 10
                        width: bubble.width - 24
                        spacing: 4
                        TavroText {
                            id: sender
                            width: parent.width
                            text: row.modelData.sender
                            textFormat: Text.PlainText
                            textStyle: TavroTheme.LabelSmall
                            color: TavroTheme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                        TextEdit {
                            id: body
                            objectName: "recordText-" + row.index
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: row.modelData.text
                            color: TavroTheme.onSurface
                            selectionColor: TavroTheme.primary
                            selectedTextColor: TavroTheme.onPrimary
                            font: TavroTheme.font(TavroTheme.BodyMedium)
                        }
                        T.AbstractButton {
                            id: file
                            objectName: "recordAttachment-" + row.index
                            visible: row.modelData.attachment !== ""
                            text: row.modelData.attachment
                            implicitHeight: 36
                            implicitWidth: clip.width + name.implicitWidth + 22
                            width: Math.min(implicitWidth, parent.width)
                            hoverEnabled: true
                            focusPolicy: Qt.StrongFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: "附件 " + text
                            onClicked: transcript.openAttachment(row.index)
                            // qmllint disable deferred-property-id
                            contentItem: Item {
                                R3W8NIcon {
                                    id: clip
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 18
                                    height: 18
                                    glyph: R3W8NIcon.Attachment
                                    color: TavroTheme.primary
                                }
                                TavroText {
                                    id: name
                                    x: clip.x + clip.width + 6
                                    width: parent.width - x - 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: file.text
                                    textFormat: Text.PlainText
                                    textStyle: TavroTheme.BodyMedium
                                    color: TavroTheme.primary
                                    elide: Text.ElideMiddle
                                }
                            }
                            // qmllint enable deferred-property-id
                            background: Rectangle {
                                radius: 8
                                color: file.hovered ? TavroTheme.hover : "transparent"
                                border.width: 1
                                border.color: TavroTheme.outlineVariant
                                TavroFocusRing { shown: file.visualFocus }
                            }
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: (list.width - row.room) / 2
                    width: row.room
                    height: 1
                    color: TavroTheme.outlineVariant
                    opacity: 0.6
                }
            }
        }
    }

    IdentitySnackBar {
        id: snack
        objectName: "transcriptSnack"
    }

    MediaImageViewer {
        id: viewer
        objectName: "transcriptImage"
        anchors.fill: parent
        visible: false
        z: 10
        onClosed: {
            viewer.visible = false
            viewer.source = ""
        }
    }

    Loader {
        id: video
        property var attachment
        anchors.fill: parent
        z: 11
        active: false
        sourceComponent: VideoMessagePage {
            attachment: video.attachment
            source: transcript.videoSource
            onBack: video.active = false
        }
    }
}
