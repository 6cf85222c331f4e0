/*
 * Computes the sign-in frame's geometry from plain inputs and feeds it the height of the on-screen
 * keyboard. The layout function keeps no state: it picks the wide or narrow set of measures, then
 * in the narrow case shrinks or drops the artwork to fit the card. The model listens to the input
 * method, and each changed inset goes through its setter, which computes the layout again.
 */
#include "login_brand_panel.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QRectF>

#include <algorithm>

namespace tavro {

namespace {

constexpr double kMinArtworkHeight = 110;
constexpr double kMaxArtworkHeight = 365;

} // namespace

LoginLayout loginLayout(QSizeF window, double keyboardInset, bool signIn, double cardContent)
{
    LoginLayout l;
    l.wide = window.width() >= 840 && window.width() > window.height();
    l.keyboardUp = keyboardInset > 0;
    l.headerInCard = l.wide;
    l.headerAbove = !l.wide && !l.keyboardUp;
    l.showArtwork = l.wide || !l.keyboardUp;
    l.showTitle = !l.keyboardUp && !(signIn && l.wide);
    l.maxWidth = l.wide ? 1160 : 460;
    l.sideMargin = l.wide ? 40 : 16;
    l.verticalMargin = l.keyboardUp ? 0 : 12;
    l.rowSpacing = l.wide ? 0 : 12;
    l.cardPadding = l.wide ? 32 : 20;
    l.titleGap = l.keyboardUp ? 0 : 20;
    l.headerHeight = l.wide ? 112 : 66;
    l.headerWordSize = l.wide ? 36 : 28;
    // The outer max keeps a window narrower than its two margins at 0 instead of a negative width.
    l.contentWidth = std::max(0.0, std::min(window.width() - 2 * l.sideMargin, l.maxWidth));

    const double room = window.height() - 2 * l.verticalMargin;
    if (l.wide) {
        // A square in 52 parts of the row, no taller than the window.
        l.cardWidth = l.contentWidth * 0.48;
        l.artworkWidth = l.contentWidth * 0.52;
        l.artworkHeight = std::max(0.0, std::min(l.artworkWidth, room));
        // The wide layout ends here, so the card's content height has no effect on it.
        return l;
    }
    l.cardWidth = l.contentWidth;
    l.artworkWidth = l.contentWidth;
    // A sign-in window 800 px high gives 380, which is cut to 365.
    l.artworkHeight = std::clamp(window.height() - (signIn ? 420.0 : 565.0), kMinArtworkHeight, kMaxArtworkHeight);
    if (l.showArtwork && cardContent > 0) {
        const double card = cardContent + 2 * l.cardPadding;
        // With a height of 800 and 300 px of content, room is 776, the card 340 and the header
        // with its gap 78, so 776 - 340 - 78 - 12 leaves 346 for the artwork.
        const double left = room - card - (l.headerAbove ? l.headerHeight + l.rowSpacing : 0) - l.rowSpacing;
        if (left < kMinArtworkHeight) {
            l.showArtwork = false;
            // Without the artwork the brand header is the next thing to give way.
            if (l.headerAbove && card + l.headerHeight + l.rowSpacing > room)
                l.headerAbove = false;
        } else {
            l.artworkHeight = std::min(l.artworkHeight, left);
        }
    }
    return l;
}

LoginLayoutModel::LoginLayoutModel(QObject *parent)
    : QObject(parent)
{
    QInputMethod *keyboard = QGuiApplication::inputMethod();
    if (!keyboard)
        return;
    const auto follow = [this, keyboard] {
        setKeyboardInset(keyboard->isVisible() ? keyboard->keyboardRectangle().height() : 0.0);
    };
    connect(keyboard, &QInputMethod::visibleChanged, this, follow);
    connect(keyboard, &QInputMethod::keyboardRectangleChanged, this, follow);
    // The keyboard may already be up, and then no signal would come to report it.
    follow();
}

void LoginLayoutModel::hideKeyboard()
{
    if (QInputMethod *keyboard = QGuiApplication::inputMethod())
        keyboard->hide();
}

} // namespace tavro
