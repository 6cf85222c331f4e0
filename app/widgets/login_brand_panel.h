#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// How the sign-in frame lays itself out for a window size, an on-screen keyboard inset and
// the shown screen (0 login, 1 registration, 2 reset).
struct LoginLayout {
    bool wide = false;          // artwork and card side by side
    bool keyboardUp = false;
    bool headerInCard = false;  // the brand header at the top of the card (wide)
    bool headerAbove = false;   // the brand header above the artwork (narrow, no keyboard)
    bool showArtwork = true;
    bool showTitle = true;
    double maxWidth = 0;
    double sideMargin = 0;
    double verticalMargin = 0;
    double cardPadding = 0;
    double titleGap = 0;
    double artworkHeight = 0;   // narrow layout only
    double headerHeight = 0;
    double headerWordSize = 0;
};

LoginLayout loginLayout(QSizeF window, double keyboardInset, int page);

// The layout above for QML: set the inputs, read the outputs.
class LoginLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY changed)
    Q_PROPERTY(double windowHeight READ windowHeight WRITE setWindowHeight NOTIFY changed)
    Q_PROPERTY(double keyboardInset READ keyboardInset WRITE setKeyboardInset NOTIFY changed)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(bool keyboardUp READ keyboardUp NOTIFY changed)
    Q_PROPERTY(bool headerInCard READ headerInCard NOTIFY changed)
    Q_PROPERTY(bool headerAbove READ headerAbove NOTIFY changed)
    Q_PROPERTY(bool showArtwork READ showArtwork NOTIFY changed)
    Q_PROPERTY(bool showTitle READ showTitle NOTIFY changed)
    Q_PROPERTY(double maxWidth READ maxWidth NOTIFY changed)
    Q_PROPERTY(double sideMargin READ sideMargin NOTIFY changed)
    Q_PROPERTY(double verticalMargin READ verticalMargin NOTIFY changed)
    Q_PROPERTY(double cardPadding READ cardPadding NOTIFY changed)
    Q_PROPERTY(double titleGap READ titleGap NOTIFY changed)
    Q_PROPERTY(double artworkHeight READ artworkHeight NOTIFY changed)
    Q_PROPERTY(double headerHeight READ headerHeight NOTIFY changed)
    Q_PROPERTY(double headerWordSize READ headerWordSize NOTIFY changed)

public:
    using QObject::QObject;

    double windowWidth() const { return _width; }
    double windowHeight() const { return _height; }
    double keyboardInset() const { return _inset; }
    int page() const { return _page; }
    void setWindowWidth(double v) { set(_width, v); }
    void setWindowHeight(double v) { set(_height, v); }
    void setKeyboardInset(double v) { set(_inset, v); }
    void setPage(int v) { set(_page, v); }

    bool wide() const { return _l.wide; }
    bool keyboardUp() const { return _l.keyboardUp; }
    bool headerInCard() const { return _l.headerInCard; }
    bool headerAbove() const { return _l.headerAbove; }
    bool showArtwork() const { return _l.showArtwork; }
    bool showTitle() const { return _l.showTitle; }
    double maxWidth() const { return _l.maxWidth; }
    double sideMargin() const { return _l.sideMargin; }
    double verticalMargin() const { return _l.verticalMargin; }
    double cardPadding() const { return _l.cardPadding; }
    double titleGap() const { return _l.titleGap; }
    double artworkHeight() const { return _l.artworkHeight; }
    double headerHeight() const { return _l.headerHeight; }
    double headerWordSize() const { return _l.headerWordSize; }

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void set(T &field, T value)
    {
        if (field == value)
            return;
        field = value;
        _l = loginLayout(QSizeF(_width, _height), _inset, _page);
        Q_EMIT changed();
    }

    double _width = 0;
    double _height = 0;
    double _inset = 0;
    int _page = 0;
    LoginLayout _l = loginLayout(QSizeF(), 0, 0);
};

} // namespace tavro
