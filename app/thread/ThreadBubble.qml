import QtQuick
import Tavro

// One message of the thread: an optional date header, then the bubble (reply preview,
// retracted mark or attachment and text, time and delivery mark, failure line), or a
// stand-alone image. Images and voice messages are drawn by their own cards; other
// attachments by the attachment card. A right click asks for the actions menu at the pointer, a long press for
// it as a sheet; the page runs the menu, so recycling this delegate ends nothing.
Item {
    id: row
    required property int index
    required property string messageId
    required property string clientRequestId
    required property string body
    required property bool own
    required property int mark
    required property string failure
    required property string time
    required property string dateHeader
    required property bool grouped
    required property bool retracted
    required property string replyPreview
    required property int attachmentSlot
    required property string attachmentId
    required property string attachmentName
    required property string attachmentSize
    required property bool standsAlone
    required property bool highlighted
    required property var message
    // The session, for the image and voice cards.
    property SocialController social
    property real bubbleMaxWidth: 480
    // The session's transfers: a file card shows what its download came to.
    property Transfers transfers
    signal menuRequested(string messageId, real sceneX, real sceneY, bool sheet)
    signal attachmentActivated(string messageId, string attachmentId, int slot)
    // An image card's original, for the viewer; a notice such as a failed original.
    signal imageOpened(var bytes)
    signal noticeRequested(string text)

    readonly property real scale: TavroTheme.fontScale
    // Where the message starts under its date header.
    readonly property real messageTop: header.height
    readonly property real contentMax: bubbleMaxWidth - 22
    readonly property bool mediaSlot: row.attachmentSlot === Thread.ImageSlot || row.attachmentSlot === Thread.VoiceSlot

    width: 400
    Accessible.role: Accessible.ListItem
    Accessible.name: (own ? "我：" : "") + (retracted ? "消息已撤回" : body !== "" ? body : attachmentName) + "，" + time

    function requestMenu(target, x, y, sheet) {
        const p = target.mapToItem(null, x, y)
        row.menuRequested(row.messageId, p.x, p.y, sheet)
    }

    // Heights are bindings, not positioners: a positioner lays out at the next polish, after
    // the list has placed the row, and the row would change height under the view.
    height: header.height + wrapper.height

    Item {
        id: header
        visible: row.dateHeader !== ""
        width: parent.width
        height: visible ? dateText.height + 32 : 0
        TavroText {
            id: dateText
            objectName: "dateHeader-" + row.messageId
            anchors.centerIn: parent
            text: row.dateHeader
            textStyle: TavroTheme.LabelSmall
            color: TavroTheme.onSurfaceVariant
        }
    }

    Item {
        id: wrapper
        objectName: "message-" + row.messageId
        y: header.height
        width: parent.width
        height: (row.standsAlone ? standalone.height : bubble.height) + (row.grouped ? 3 : 9)

        Loader {
            id: standalone
            active: row.standsAlone
            visible: active
            x: row.own ? parent.width - width : 0
            sourceComponent: imageCard
            onLoaded: {
                row.placeImage(standalone.item)
                standalone.item.objectName = "image-msg-" + row.clientRequestId
                standalone.item.highlighted = Qt.binding(() => row.highlighted)
            }
        }

        Rectangle {
            id: bubble
            objectName: "bubble-" + row.messageId
            visible: !row.standsAlone
            x: row.own ? parent.width - width : 0
            width: content.width + 22
            height: content.height + 15
            radius: 16
            color: row.highlighted ? Qt.tint(TavroTheme.surfaceContainerHighest, "#66F2B84B")
                 : row.own ? TavroTheme.primaryContainer : TavroTheme.surfaceContainerHighest

            Item {
                id: content
                x: 12
                y: 9
                width: Math.min(row.contentMax, Math.max(
                    reply.visible ? replyMetrics.advanceWidth + 16 : 0, retracted.visible ? retracted.width : 0,
                    card.visible ? card.implicitWidth : 0, media.visible ? media.width : 0,
                    bodyText.visible ? bodyText.implicitWidth : 0,
                    footer.width, failureText.visible ? failureText.implicitWidth : 0, 40))
                height: failureText.visible ? failureText.y + failureText.height : footer.y + footer.height

                // The preview's natural width; the label itself is elided to the bubble.
                TextMetrics {
                    id: replyMetrics
                    font: replyLabel.font
                    text: row.replyPreview
                }
                Rectangle {
                    id: reply
                    objectName: "replyPreview-" + row.messageId
                    visible: row.replyPreview !== ""
                    width: parent.width
                    height: replyLabel.height + 12
                    radius: 6
                    color: Qt.rgba(TavroTheme.surface.r, TavroTheme.surface.g, TavroTheme.surface.b, 0.45)
                    Rectangle {
                        width: 3
                        height: parent.height
                        radius: 1.5
                        color: TavroTheme.primary
                    }
                    Text {
                        id: replyLabel
                        x: 9
                        y: 6
                        width: parent.width - 15
                        text: row.replyPreview
                        font.pixelSize: 12 * row.scale
                        color: TavroTheme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }

                Item {
                    id: retracted
                    objectName: "retracted-" + row.messageId
                    visible: row.retracted
                    y: reply.visible ? reply.height + 3 : 0
                    width: retractedText.x + retractedText.implicitWidth
                    height: retractedText.implicitHeight
                    ThreadGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 15
                        height: 15
                        shape: ThreadGlyph.Block
                        color: TavroTheme.outline
                    }
                    Text {
                        id: retractedText
                        x: 21
                        text: "消息已撤回"
                        font.pixelSize: 14 * row.scale
                        font.italic: true
                        color: TavroTheme.outline
                        textFormat: Text.PlainText
                    }
                }

                ThreadAttachmentCard {
                    id: card
                    visible: !row.retracted && row.attachmentSlot !== Thread.NoAttachment && !row.mediaSlot
                    y: retracted.y + (retracted.visible ? retracted.height + 3 : 0)
                    slot: row.attachmentSlot
                    attachmentId: row.attachmentId
                    name: row.attachmentName
                    size: row.attachmentSize
                    maxWidth: row.contentMax
                    // uploadStatus is read so that the binding follows the transfers' changes.
                    download: row.transfers && row.attachmentSlot === Thread.FileSlot && row.transfers.uploadStatus !== null
                              ? row.transfers.cardDownload(row.attachmentId) : Transfers.NotDownloaded
                }
                Loader {
                    id: media
                    active: !row.standsAlone && !row.retracted && row.mediaSlot
                    visible: active
                    y: card.y
                    sourceComponent: row.attachmentSlot === Thread.ImageSlot ? imageCard : voiceCard
                    onLoaded: if (row.attachmentSlot === Thread.ImageSlot) row.placeImage(media.item)
                }
                // The attachment shown, whichever draws it.
                readonly property Item attachmentView: media.visible ? media : card.visible ? card : null
                Text {
                    id: bodyText
                    objectName: "body-" + row.messageId
                    visible: !row.retracted && row.attachmentSlot === Thread.NoAttachment && row.body !== ""
                    y: card.y + (content.attachmentView ? content.attachmentView.height + 3 : 0)
                    width: Math.min(implicitWidth, row.contentMax)
                    text: row.body
                    font.pixelSize: 15 * row.scale
                    lineHeight: 1.45
                    wrapMode: Text.Wrap
                    color: TavroTheme.onSurface
                    textFormat: Text.PlainText
                }

                Item {
                    id: footer
                    y: bodyText.y + (bodyText.visible ? bodyText.height + 3 : 0)
                    x: row.own ? parent.width - width : 0
                    width: mark.visible ? mark.x + mark.width : timeText.implicitWidth
                    height: Math.max(timeText.implicitHeight, 16)
                    TavroText {
                        id: timeText
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.time
                        textStyle: TavroTheme.LabelSmall
                        color: TavroTheme.onSurfaceVariant
                    }
                    Item {
                        id: mark
                        objectName: "mark-" + row.messageId
                        property int mark: row.mark
                        visible: row.mark !== Thread.NoMark
                        x: timeText.implicitWidth + 5
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        Rectangle {
                            // The sending mark: a small ring that turns.
                            visible: row.mark === Thread.Spinner
                            anchors.centerIn: parent
                            width: 12
                            height: 12
                            radius: 6
                            color: "transparent"
                            border.width: 1.5
                            border.color: TavroTheme.onSurfaceVariant
                            Rectangle {
                                width: 4
                                height: 4
                                color: bubble.color
                            }
                            RotationAnimator on rotation {
                                running: row.mark === Thread.Spinner && !TavroTheme.reduceMotion
                                from: 0
                                to: 360
                                duration: 900
                                loops: Animation.Infinite
                            }
                        }
                        ThreadGlyph {
                            visible: row.mark !== Thread.Spinner
                            anchors.centerIn: parent
                            width: row.mark === Thread.FailedMark ? 15 : 16
                            height: width
                            shape: row.mark === Thread.FailedMark ? ThreadGlyph.Error
                                 : row.mark === Thread.DoubleTick ? ThreadGlyph.DoubleTick : ThreadGlyph.Tick
                            color: row.mark === Thread.FailedMark ? TavroTheme.error
                                 : row.mark === Thread.DoubleTick ? TavroTheme.primary : TavroTheme.onSurfaceVariant
                        }
                    }
                }

                Text {
                    id: failureText
                    objectName: "failure-" + row.messageId
                    visible: row.failure !== ""
                    y: footer.y + footer.height + 3
                    width: Math.min(implicitWidth, row.contentMax)
                    text: row.failure
                    font.pixelSize: 11 * row.scale
                    wrapMode: Text.Wrap
                    color: TavroTheme.error
                    textFormat: Text.PlainText
                }
            }
        }

        // Under the bubble's content, so that the image and voice cards take their own taps.
        MouseArea {
            z: -1
            anchors.fill: row.standsAlone ? standalone : bubble
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (event) => {
                const slot = card
                if (event.button === Qt.RightButton)
                    row.requestMenu(this, event.x, event.y, false)
                else if (!row.standsAlone && slot.visible && !slot.expired && slot.contains(mapToItem(slot, event.x, event.y)))
                    row.attachmentActivated(row.messageId, row.attachmentId, row.attachmentSlot)
            }
            onPressAndHold: (event) => row.requestMenu(this, event.x, event.y, true)
        }
    }

    function placeImage(image) {
        image.held.connect((target, x, y) => row.requestMenu(target, x, y, true))
        image.originalReady.connect((bytes) => row.imageOpened(bytes))
        image.openFailed.connect((text) => row.noticeRequested(text))
    }

    // The cards are Components: Qt 6.4's qmllint does not see the bubble's ids in them.
    // qmllint disable unqualified
    Component {
        id: imageCard
        ThreadImageCard {
            social: row.social
            message: row.message
            own: row.own
            time: row.time
            mark: row.mark
        }
    }
    Component {
        id: voiceCard
        ThreadVoiceCard {
            social: row.social
            message: row.message
            maxWidth: row.contentMax
            onHeld: (target, x, y) => row.requestMenu(target, x, y, true)
        }
    }
    // qmllint enable unqualified
}
