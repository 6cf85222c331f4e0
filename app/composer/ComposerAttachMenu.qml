import QtQuick
import QtQuick.Templates as T
import Tavro

// The attachment menu: 图片 or 文件. Choosing one reports its kind; closing it sends nothing.
T.Popup {
    id: menu
    objectName: "attachmentMenuPopup"
    signal chosen(int kind)

    width: 160
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 6
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    background: Rectangle {
        radius: 12
        color: TavroTheme.surface
        border.width: 1
        border.color: TavroTheme.outlineVariant
    }
    // The entries are a Component: Qt 6.4's qmllint does not see the document's ids in it.
    // Its entries carry ids, which makes the deferred content item immediate; that is fine.
    // qmllint disable unqualified deferred-property-id
    contentItem: Column {
        Repeater {
            model: [
                { kind: ChatComposerState.Image, text: "图片", glyph: ComposerIcon.Image, key: "attachImage" },
                { kind: ChatComposerState.File, text: "文件", glyph: ComposerIcon.File, key: "attachFile" }
            ]
            delegate: T.ItemDelegate {
                id: entry
                required property var modelData
                objectName: modelData.key
                width: menu.availableWidth
                height: 44
                hoverEnabled: true
                text: modelData.text
                Accessible.name: modelData.text
                onClicked: {
                    menu.close()
                    menu.chosen(modelData.kind)
                }
                background: Rectangle {
                    radius: 8
                    color: entry.hovered || entry.visualFocus ? TavroTheme.hover : "transparent"
                }
                contentItem: Row {
                    leftPadding: 10
                    spacing: 10
                    ComposerIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        glyph: entry.modelData.glyph
                        color: TavroTheme.onSurfaceVariant
                    }
                    TavroText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.text
                        textStyle: TavroTheme.BodyMedium
                        color: TavroTheme.onSurface
                    }
                }
            }
        }
    }
    // qmllint enable unqualified deferred-property-id
}
