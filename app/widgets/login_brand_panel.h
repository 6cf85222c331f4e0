#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// How the sign-in frame lays itself out for a window size, an on-screen keyboard inset, the
// shown screen and the height its card needs. QML reads it as one value.
struct LoginLayout {
    Q_GADGET
    QML_VALUE_TYPE(loginLayout)
    Q_PROPERTY(bool wide MEMBER wide)
    Q_PROPERTY(bool keyboardUp MEMBER keyboardUp)
    Q_PROPERTY(bool headerInCard MEMBER headerInCard)
    Q_PROPERTY(bool headerAbove MEMBER headerAbove)
    Q_PROPERTY(bool showArtwork MEMBER showArtwork)
    Q_PROPERTY(bool showTitle MEMBER showTitle)
    Q_PROPERTY(double contentWidth MEMBER contentWidth)
    Q_PROPERTY(double sideMargin MEMBER sideMargin)
    Q_PROPERTY(double verticalMargin MEMBER verticalMargin)
    Q_PROPERTY(double rowSpacing MEMBER rowSpacing)
    Q_PROPERTY(double cardWidth MEMBER cardWidth)
    Q_PROPERTY(double cardPadding MEMBER cardPadding)
    Q_PROPERTY(double titleGap MEMBER titleGap)
    Q_PROPERTY(double artworkWidth MEMBER artworkWidth)
    Q_PROPERTY(double artworkHeight MEMBER artworkHeight)
    Q_PROPERTY(double headerHeight MEMBER headerHeight)
    Q_PROPERTY(double headerWordSize MEMBER headerWordSize)

public:
    bool wide = false;          // artwork and card side by side
    bool keyboardUp = false;
    bool headerInCard = false;  // the brand header at the top of the card (wide)
    bool headerAbove = false;   // the brand header above the artwork (narrow, no keyboard)
    bool showArtwork = true;
    bool showTitle = true;
    double maxWidth = 0;
    double contentWidth = 0;    // the row (wide) or the column (narrow)
    double sideMargin = 0;
    double verticalMargin = 0;
    double rowSpacing = 0;      // between header, artwork and card (narrow)
    double cardWidth = 0;
    double cardPadding = 0;
    double titleGap = 0;
    double artworkWidth = 0;    // the artwork's column (wide) or the column's width (narrow)
    double artworkHeight = 0;
    double headerHeight = 0;
    double headerWordSize = 0;

    bool operator==(const LoginLayout &) const = default;
};

// `signIn` is the login screen (the other two are registration and reset); `cardContent` the
// height of what the card holds, 0 when not known yet. The artwork gives way to the card: it
// never grows past the room the card leaves in the window, and in the narrow layout it goes
// when less than its smallest height is left, and the header with it when the card alone
// needs the room.
LoginLayout loginLayout(QSizeF window, double keyboardInset, bool signIn, double cardContent = 0);

// The layout above for QML: set the inputs, read `layout`. The keyboard inset follows the
// platform's on-screen keyboard.
class LoginLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY inputsChanged)
    Q_PROPERTY(double windowHeight READ windowHeight WRITE setWindowHeight NOTIFY inputsChanged)
    Q_PROPERTY(double keyboardInset READ keyboardInset WRITE setKeyboardInset NOTIFY inputsChanged)
    Q_PROPERTY(bool signIn READ signIn WRITE setSignIn NOTIFY inputsChanged)
    Q_PROPERTY(double cardContentHeight READ cardContentHeight WRITE setCardContentHeight NOTIFY inputsChanged)
    Q_PROPERTY(tavro::LoginLayout layout READ layout NOTIFY layoutChanged)

public:
    explicit LoginLayoutModel(QObject *parent = nullptr);

    // Dragging the page puts the on-screen keyboard away.
    Q_INVOKABLE void hideKeyboard();

    double windowWidth() const { return _width; }
    double windowHeight() const { return _height; }
    double keyboardInset() const { return _inset; }
    bool signIn() const { return _signIn; }
    double cardContentHeight() const { return _cardContent; }
    void setWindowWidth(double v) { set(_width, v); }
    void setWindowHeight(double v) { set(_height, v); }
    void setKeyboardInset(double v) { set(_inset, v); }
    void setSignIn(bool v) { set(_signIn, v); }
    void setCardContentHeight(double v) { set(_cardContent, v); }

    const LoginLayout &layout() const { return _layout; }

Q_SIGNALS:
    void inputsChanged();
    void layoutChanged();

private:
    template <typename T>
    void set(T &field, T value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT inputsChanged();
        const LoginLayout next = loginLayout(QSizeF(_width, _height), _inset, _signIn, _cardContent);
        if (next == _layout)
            return;
        _layout = next;
        Q_EMIT layoutChanged();
    }

    double _width = 0;
    double _height = 0;
    double _inset = 0;
    bool _signIn = true;
    double _cardContent = 0;
    LoginLayout _layout = loginLayout(QSizeF(), 0, true);
};

} // namespace tavro
