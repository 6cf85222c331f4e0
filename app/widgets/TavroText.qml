import QtQuick
import Tavro

// Text in one of the theme's styles: its font, colour and line height, as plain text.
Text {
    property int textStyle: TavroTheme.BodyMedium

    font: TavroTheme.font(textStyle)
    color: TavroTheme.textColor(textStyle)
    lineHeightMode: Text.FixedHeight
    lineHeight: TavroTheme.lineHeight(textStyle)
    textFormat: Text.PlainText
}
