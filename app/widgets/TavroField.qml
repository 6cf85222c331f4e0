import QtQuick
import QtQuick.Templates as T
import Tavro

// A labelled text field with its error line under it. The application look by default; the
// sign-in screens ask for their own dark look. The item carries the field's key. Enter moves
// to the next control, or, in the last field of a form (submits), asks to submit it.
Column {
    id: field
    property alias text: input.text
    property alias input: input
    property string label
    property string errorText
    property string guidance
    property bool authLook: false
    property bool password: false
    property bool passwordVisible: false
    property string visibilityTooltip
    property int inputHints: Qt.ImhNone
    property bool submits: false
    signal visibilityToggled()
    signal submitted()

    function enter() {
        if (submits)
            submitted()
        else
            input.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    }

    width: parent ? parent.width : implicitWidth
    spacing: 4

    T.TextField {
        id: input
        width: parent.width
        implicitHeight: 56
        leftPadding: 16
        rightPadding: field.password ? 48 : 16
        topPadding: 24
        bottomPadding: 8
        echoMode: field.password && !field.passwordVisible ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.inputHints
        Accessible.name: field.label
        color: field.authLook ? "#FFFFFF" : TavroTheme.onSurface
        selectionColor: field.authLook ? "#5A5A60" : TavroTheme.primaryContainer
        selectedTextColor: field.authLook ? "#FFFFFF" : TavroTheme.onSurface
        font: TavroTheme.font(TavroTheme.BodyLarge)
        verticalAlignment: TextInput.AlignVCenter
        Keys.onReturnPressed: field.enter()
        Keys.onEnterPressed: field.enter()

        background: Rectangle {
            radius: field.authLook ? 14 : 12
            color: field.authLook ? "#0E0E10" : TavroTheme.surfaceContainerLow
            border.width: input.activeFocus ? 1.5 : 1
            border.color: field.authLook ? (input.activeFocus ? "#E4E4E8" : "#3C3C41")
                                         : (input.activeFocus ? TavroTheme.primary : TavroTheme.outlineVariant)
        }

        TavroText {
            x: 16
            y: 7
            text: field.label
            color: field.authLook ? "#9D9DA3" : TavroTheme.onSurfaceVariant
            textStyle: TavroTheme.LabelSmall
            Accessible.ignored: true
        }

        T.AbstractButton {
            id: eye
            objectName: field.objectName + "Visibility"
            visible: field.password
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            focusPolicy: Qt.NoFocus
            Accessible.name: field.visibilityTooltip
            onClicked: field.visibilityToggled()
            T.ToolTip.text: field.visibilityTooltip
            T.ToolTip.visible: hovered
            T.ToolTip.delay: 500
            contentItem: Canvas {
                property bool shown: field.passwordVisible
                property color ink: field.authLook ? "#C8C8CC" : TavroTheme.onSurfaceVariant
                onShownChanged: requestPaint()
                onInkChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = ink
                    ctx.lineWidth = 1.6
                    const cx = width / 2, cy = height / 2
                    ctx.beginPath()
                    ctx.moveTo(cx - 9, cy)
                    ctx.quadraticCurveTo(cx, cy - 8, cx + 9, cy)
                    ctx.quadraticCurveTo(cx, cy + 8, cx - 9, cy)
                    ctx.stroke()
                    ctx.beginPath()
                    ctx.arc(cx, cy, 2.6, 0, Math.PI * 2)
                    ctx.stroke()
                    if (!shown) {
                        ctx.beginPath()
                        ctx.moveTo(cx - 8, cy + 7)
                        ctx.lineTo(cx + 8, cy - 7)
                        ctx.stroke()
                    }
                }
            }
        }
    }

    TavroText {
        width: parent.width
        visible: text !== ""
        text: field.errorText !== "" ? field.errorText : field.guidance
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        leftPadding: 4
        color: field.errorText !== "" ? (field.authLook ? "#FF8A80" : TavroTheme.error)
                                      : (field.authLook ? "#8E8E94" : TavroTheme.onSurfaceVariant)
        textStyle: TavroTheme.BodySmall
    }
}
