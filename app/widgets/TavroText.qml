import QtQuick
import Tavro

// Text in one of the theme's styles: its font, colour and line height, as plain text. The
// theme's look is read through its properties first, so a change of theme or text scale
// redraws the text at once.
Text {
    property int textStyle: TavroTheme.BodyMedium

    font: TavroTheme.fontScale > 0 ? TavroTheme.font(textStyle) : TavroTheme.font(textStyle)
    color: TavroTheme.dark ? TavroTheme.textColor(textStyle) : TavroTheme.textColor(textStyle)
    lineHeightMode: Text.FixedHeight
    lineHeight: TavroTheme.fontScale > 0 ? TavroTheme.lineHeight(textStyle) : TavroTheme.lineHeight(textStyle)
    textFormat: Text.PlainText
}
