import QtQuick
import Tavro

// The input bar at the bottom of a conversation thread: the reply target, the status line of
// a held voice message, and the row of image button, attachment menu, the field (or the
// hold-to-talk button in voice mode) and the trailing button. Enter sends, Shift+Enter starts
// a new line; the field grows to four lines and then scrolls. Decisions live in
// ChatComposerState; this file lays them out.
Rectangle {
    id: composer
    property SocialController social
    property string conversationId
    // Off where the page around the composer shows the reply target itself (the thread does).
    property bool showReplyBar: true
    readonly property ChatComposerState composerState: logic
    readonly property HoldToTalk hold: logic.hold
    readonly property Item input: input
    // Image or file (ChatComposerState.AttachKind): the thread picks and sends it.
    signal attachRequested(int kind)

    color: TavroTheme.surface
    implicitHeight: column.implicitHeight + 16

    ChatComposerState {
        id: logic
        social: composer.social
        conversationId: composer.conversationId
        onAttachRequested: (kind) => composer.attachRequested(kind)
        onTextReplaced: {
            if (input.text !== logic.text)
                input.text = logic.text
            input.cursorPosition = input.length
        }
        onFocusRequested: if (!logic.voiceMode && !input.activeFocus) input.forceActiveFocus()
        onFocusDropped: input.focus = false
    }

    Component.onDestruction: logic.close()

    Column {
        id: column
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        // The message being answered, with a way out.
        Rectangle {
            objectName: "replyBar"
            visible: composer.showReplyBar && logic.replyShown
            width: parent.width
            height: 40
            radius: 10
            color: TavroTheme.surfaceContainerLow
            ComposerIcon {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                glyph: ComposerIcon.Reply
                color: TavroTheme.primary
            }
            TavroText {
                id: replyTitle
                x: 36
                anchors.verticalCenter: parent.verticalCenter
                text: "回复消息"
                textStyle: TavroTheme.LabelSmall
                color: TavroTheme.primary
            }
            TavroText {
                objectName: "replyText"
                x: replyTitle.x + replyTitle.width + 8
                width: closeReply.x - x - 4
                anchors.verticalCenter: parent.verticalCenter
                text: logic.replyText
                textStyle: TavroTheme.BodySmall
                color: TavroTheme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            ComposerIconButton {
                id: closeReply
                objectName: "closeReply"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                glyph: ComposerIcon.Close
                tooltip: "取消回复"
                onClicked: logic.closeReply()
            }
        }

        TavroText {
            objectName: "voiceHoldStatus"
            visible: composer.hold.holding
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: composer.hold.statusText
            textStyle: TavroTheme.BodySmall
            color: composer.hold.cancelArmed ? TavroTheme.error : TavroTheme.primary
        }

        // The row; its buttons sit on its bottom edge as the field grows.
        Item {
            id: row
            width: parent.width
            height: Math.max(44, middle.height)

            ComposerIconButton {
                id: imageButton
                objectName: "sendImage"
                y: row.height - height
                glyph: ComposerIcon.Image
                tooltip: "发送图片"
                enabled: !composer.hold.holding
                onClicked: logic.attach(ChatComposerState.Image)
            }
            ComposerIconButton {
                id: menuButton
                objectName: "attachmentMenu"
                x: imageButton.width
                y: row.height - height
                glyph: ComposerIcon.Add
                tooltip: "添加附件"
                enabled: !composer.hold.holding
                onClicked: attachMenu.open()

                ComposerAttachMenu {
                    id: attachMenu
                    y: -height - 6
                    onChosen: (kind) => logic.attach(kind)
                }
            }

            Item {
                id: middle
                x: menuButton.x + menuButton.width + 4
                width: trailing.x - 4 - x
                height: logic.voiceMode ? 44 : field.height
                y: row.height - height

                // The field: one to four lines, then it scrolls.
                Rectangle {
                    id: field
                    visible: !logic.voiceMode
                    width: parent.width
                    // The editor's own line height: a line of Chinese may be taller than the
                    // font's metrics say.
                    readonly property real lineHeight: input.lineCount > 0 ? input.contentHeight / input.lineCount
                                                                           : metrics.height
                    height: Math.min(input.implicitHeight, input.topPadding + input.bottomPadding
                                     + 4 * lineHeight)
                    radius: 22
                    color: TavroTheme.surfaceContainerLow

                    FontMetrics {
                        id: metrics
                        font: input.font
                    }

                    Flickable {
                        id: flick
                        objectName: "messageInputScroll"
                        anchors.fill: parent
                        contentWidth: width
                        contentHeight: input.implicitHeight
                        clip: true
                        interactive: contentHeight > height
                        boundsBehavior: Flickable.StopAtBounds

                        function keepVisible(r) {
                            if (contentY > r.y - input.topPadding)
                                contentY = Math.max(0, r.y - input.topPadding)
                            else if (contentY + height < r.y + r.height + input.bottomPadding)
                                contentY = r.y + r.height + input.bottomPadding - height
                        }

                        TextEdit {
                            id: input
                            objectName: "messageInput"
                            width: flick.width
                            leftPadding: 16
                            rightPadding: 16
                            topPadding: 11
                            bottomPadding: 11
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font: TavroTheme.font(TavroTheme.BodyLarge)
                            color: TavroTheme.onSurface
                            selectionColor: TavroTheme.primaryContainer
                            selectedTextColor: TavroTheme.onSurface
                            selectByMouse: true
                            inputMethodHints: Qt.ImhMultiLine
                            Accessible.role: Accessible.EditableText
                            Accessible.name: "输入消息"
                            Component.onCompleted: text = logic.text
                            onTextChanged: logic.text = text
                            onCursorRectangleChanged: flick.keepVisible(cursorRectangle)

                            // Enter sends; Shift+Enter is a line break ("\n", never the
                            // separator character the editor would put in); an Enter that
                            // ends a composition belongs to the input method.
                            Keys.onPressed: (event) => {
                                const action = logic.enterAction(event.key, event.modifiers,
                                                                         input.inputMethodComposing)
                                if (action === ChatComposerState.Submit) {
                                    event.accepted = true
                                    logic.submit()
                                } else if (action === ChatComposerState.Swallow) {
                                    event.accepted = true
                                } else if (action === ChatComposerState.NewLine) {
                                    event.accepted = true
                                    if (input.selectedText !== "")
                                        input.remove(input.selectionStart, input.selectionEnd)
                                    input.insert(input.cursorPosition, "\n")
                                }
                            }

                            TavroText {
                                x: input.leftPadding
                                y: input.topPadding
                                visible: input.length === 0 && input.preeditText === ""
                                text: "输入消息"
                                textStyle: TavroTheme.BodyLarge
                                color: TavroTheme.onSurfaceVariant
                            }
                        }
                    }
                }

                // Voice mode: press to record, release to send, slide away to cancel.
                Rectangle {
                    id: holdButton
                    objectName: "voiceHoldButton"
                    visible: logic.voiceMode
                    width: parent.width
                    height: 44
                    radius: 12
                    color: composer.hold.look === HoldToTalk.Armed
                           ? Qt.tint(TavroTheme.surface, Qt.rgba(TavroTheme.error.r, TavroTheme.error.g,
                                                                 TavroTheme.error.b, 0.22))
                           : composer.hold.look === HoldToTalk.Held ? TavroTheme.primaryContainer
                                                                    : TavroTheme.surfaceContainerHighest
                    // The containers of this theme are close; the ring marks the press.
                    border.width: composer.hold.look === HoldToTalk.Held ? 1.5 : 0
                    border.color: TavroTheme.primary
                    Accessible.role: Accessible.Button
                    Accessible.name: composer.hold.buttonText

                    Text {
                        anchors.centerIn: parent
                        text: composer.hold.buttonText
                        textFormat: Text.PlainText
                        font: {
                            const f = TavroTheme.font(TavroTheme.TitleMedium)
                            f.weight = Font.DemiBold
                            return f
                        }
                        color: composer.hold.look === HoldToTalk.Armed ? TavroTheme.error : TavroTheme.onSurface
                    }
                    HoldPad {
                        anchors.fill: parent
                        hold: composer.hold
                    }
                }
            }

            ComposerIconButton {
                id: trailing
                objectName: logic.trailing === ChatComposerState.Send ? "sendMessage"
                          : logic.trailing === ChatComposerState.Keyboard ? "voiceModeKeyboard" : "sendVoice"
                x: row.width - width
                y: row.height - height
                filled: logic.trailing === ChatComposerState.Send
                glyph: logic.trailing === ChatComposerState.Send ? ComposerIcon.Send
                     : logic.trailing === ChatComposerState.Keyboard ? ComposerIcon.Keyboard : ComposerIcon.Mic
                tooltip: logic.trailing === ChatComposerState.Send ? "发送"
                       : logic.trailing === ChatComposerState.Keyboard ? "键盘" : "语音"
                enabled: !(logic.trailing === ChatComposerState.Keyboard && composer.hold.holding)
                onClicked: {
                    if (logic.trailing === ChatComposerState.Send)
                        logic.submit()
                    else
                        logic.toggleVoiceMode()
                }
            }
        }
    }
}
