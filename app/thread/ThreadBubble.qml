import QtQuick
import Tavro

// One message of the thread: an optional date header, then the bubble (reply preview,
// retracted mark or attachment and text, time and delivery mark, failure line), or a
// stand-alone image. Images and voice messages are drawn by their own cards; other
// attachments by the attachment card. A right click asks for the actions menu at the pointer, a long press for
// it as a sheet; the page runs the menu, so recycling this delegate ends nothing.
Item {
    id: item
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
    readonly property bool mediaSlot: item.attachmentSlot === Thread.ImageSlot || item.attachmentSlot === Thread.VoiceSlot

    width: 400
    Accessible.role: Accessible.ListItem
    Accessible.name: (own ? "我：" : "") + (retracted ? "消息已撤回" : body !== "" ? body : attachmentName) + "，" + time

    function requestMenu(target, x, y, sheet) {
        const p = target.mapToItem(null, x, y)
        item.menuRequested(item.messageId, p.x, p.y, sheet)
    }

    // Heights are bindings, not positioners: a positioner lays out at the next polish, after
    // the list has placed the row, and the row would change height under the view.
    height: header.height + wrapper.height

    Item {
        id: header
        visible: item.dateHeader !== ""
        width: parent.width
        height: visible ? dateText.height + 32 : 0
        TavroText {
            id: dateText
            objectName: "dateHeader-" + item.messageId
            anchors.centerIn: parent
            text: item.dateHeader
            textStyle: TavroTheme.LabelSmall
            color: TavroTheme.onSurfaceVariant
        }
    }

    Item {
        id: wrapper
        objectName: "message-" + item.messageId
        y: header.height
        width: parent.width
        height: (item.standsAlone ? standalone.height : bubble.height) + (item.grouped ? 3 : 9)

        Loader {
            id: standalone
            active: item.standsAlone
            visible: active
            x: item.own ? parent.width - width : 0
            sourceComponent: imageCard
            onLoaded: {
                item.placeImage(standalone.item)
                standalone.item.objectName = "image-msg-" + item.clientRequestId
                standalone.item.highlighted = Qt.binding(() => item.highlighted)
            }
        }

        Rectangle {
            id: bubble
            objectName: "bubble-" + item.messageId
            visible: !item.standsAlone
            x: item.own ? parent.width - width : 0
            width: content.width + 22
            height: content.height + 15
            radius: 16
            color: item.highlighted ? Qt.tint(TavroTheme.surfaceContainerHighest, "#66F2B84B")
                 : item.own ? TavroTheme.primaryContainer : TavroTheme.surfaceContainerHighest

            Item {
                id: content
                x: 12
                y: 9
                width: Math.min(item.contentMax, Math.max(
                    reply.visible ? replyMetrics.advanceWidth + 16 : 0, retracted.visible ? retracted.width : 0,
                    card.visible ? card.implicitWidth : 0, media.visible ? media.width : 0,
                    bodyText.visible ? bodyText.implicitWidth : 0,
                    footer.width, failureText.visible ? failureText.implicitWidth : 0, 40))
                height: failureText.visible ? failureText.y + failureText.height : footer.y + footer.height

                // The preview's natural width; the label itself is elided to the bubble.
                TextMetrics {
                    id: replyMetrics
                    font: replyLabel.font
                    text: item.replyPreview
                }
                Rectangle {
                    id: reply
                    objectName: "replyPreview-" + item.messageId
                    visible: item.replyPreview !== ""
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
                        text: item.replyPreview
                        font.pixelSize: 12 * item.scale
                        color: TavroTheme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }

                Item {
                    id: retracted
                    objectName: "retracted-" + item.messageId
                    visible: item.retracted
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
                        font.pixelSize: 14 * item.scale
                        font.italic: true
                        color: TavroTheme.outline
                        textFormat: Text.PlainText
                    }
                }

                ThreadAttachmentCard {
                    id: card
                    visible: !item.retracted && item.attachmentSlot !== Thread.NoAttachment && !item.mediaSlot
                    y: retracted.y + (retracted.visible ? retracted.height + 3 : 0)
                    slot: item.attachmentSlot
                    attachmentId: item.attachmentId
                    name: item.attachmentName
                    size: item.attachmentSize
                    maxWidth: item.contentMax
                    // uploadStatus is read so that the binding follows the transfers' changes.
                    download: item.transfers && item.attachmentSlot === Thread.FileSlot && item.transfers.uploadStatus !== null
                              ? item.transfers.cardDownload(item.attachmentId) : Transfers.NotDownloaded
                }
                Loader {
                    id: media
                    active: !item.standsAlone && !item.retracted && item.mediaSlot
                    visible: active
                    y: card.y
                    sourceComponent: item.attachmentSlot === Thread.ImageSlot ? imageCard : voiceCard
                    onLoaded: if (item.attachmentSlot === Thread.ImageSlot) item.placeImage(media.item)
                }
                // The attachment shown, whichever draws it.
                readonly property Item attachmentView: media.visible ? media : card.visible ? card : null
                Text {
                    id: bodyText
                    objectName: "body-" + item.messageId
                    visible: !item.retracted && item.attachmentSlot === Thread.NoAttachment && item.body !== ""
                    y: card.y + (content.attachmentView ? content.attachmentView.height + 3 : 0)
                    width: Math.min(implicitWidth, item.contentMax)
                    text: item.body
                    font.pixelSize: 15 * item.scale
                    lineHeight: 1.45
                    wrapMode: Text.Wrap
                    color: TavroTheme.onSurface
                    textFormat: Text.PlainText
                }

                Item {
                    id: footer
                    y: bodyText.y + (bodyText.visible ? bodyText.height + 3 : 0)
                    x: item.own ? parent.width - width : 0
                    width: mark.visible ? mark.x + mark.width : timeText.implicitWidth
                    height: Math.max(timeText.implicitHeight, 16)
                    TavroText {
                        id: timeText
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.time
                        textStyle: TavroTheme.LabelSmall
                        color: TavroTheme.onSurfaceVariant
                    }
                    Item {
                        id: mark
                        objectName: "mark-" + item.messageId
                        property int mark: item.mark
                        visible: item.mark !== Thread.NoMark
                        x: timeText.implicitWidth + 5
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        Rectangle {
                            // The sending mark: a small ring that turns.
                            visible: item.mark === Thread.Spinner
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
                                running: item.mark === Thread.Spinner && !TavroTheme.reduceMotion
                                from: 0
                                to: 360
                                duration: 900
                                loops: Animation.Infinite
                            }
                        }
                        ThreadGlyph {
                            visible: item.mark !== Thread.Spinner
                            anchors.centerIn: parent
                            width: item.mark === Thread.FailedMark ? 15 : 16
                            height: width
                            shape: item.mark === Thread.FailedMark ? ThreadGlyph.Error
                                 : item.mark === Thread.DoubleTick ? ThreadGlyph.DoubleTick : ThreadGlyph.Tick
                            color: item.mark === Thread.FailedMark ? TavroTheme.error
                                 : item.mark === Thread.DoubleTick ? TavroTheme.primary : TavroTheme.onSurfaceVariant
                        }
                    }
                }

                Text {
                    id: failureText
                    objectName: "failure-" + item.messageId
                    visible: item.failure !== ""
                    y: footer.y + footer.height + 3
                    width: Math.min(implicitWidth, item.contentMax)
                    text: item.failure
                    font.pixelSize: 11 * item.scale
                    wrapMode: Text.Wrap
                    color: TavroTheme.error
                    textFormat: Text.PlainText
                }
            }
        }

        // Under the bubble's content, so that the image and voice cards take their own taps.
        MouseArea {
            z: -1
            anchors.fill: item.standsAlone ? standalone : bubble
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: (event) => {
                const slot = card
                if (event.button === Qt.RightButton)
                    item.requestMenu(this, event.x, event.y, false)
                else if (!item.standsAlone && slot.visible && !slot.expired && slot.contains(mapToItem(slot, event.x, event.y)))
                    item.attachmentActivated(item.messageId, item.attachmentId, item.attachmentSlot)
            }
            onPressAndHold: (event) => item.requestMenu(this, event.x, event.y, true)
        }
    }

    function placeImage(image) {
        image.held.connect((target, x, y) => item.requestMenu(target, x, y, true))
        image.originalReady.connect((bytes) => item.imageOpened(bytes))
        image.openFailed.connect((text) => item.noticeRequested(text))
    }

    Component {
        id: imageCard
        ThreadImageCard {
            social: item.social
            message: item.message
            own: item.own
            time: item.time
            mark: item.mark
        }
    }
    Component {
        id: voiceCard
        ThreadVoiceCard {
            social: item.social
            message: item.message
            maxWidth: item.contentMax
            onHeld: (target, x, y) => item.requestMenu(target, x, y, true)
        }
    }
}
