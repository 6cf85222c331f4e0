#include "login_brand_panel.h"

#include <algorithm>

namespace tavro {

LoginLayout loginLayout(QSizeF window, double keyboardInset, int page)
{
    LoginLayout l;
    l.wide = window.width() >= 840 && window.width() > window.height();
    l.keyboardUp = keyboardInset > 0;
    l.headerInCard = l.wide;
    l.headerAbove = !l.wide && !l.keyboardUp;
    l.showArtwork = l.wide || !l.keyboardUp;
    l.showTitle = !l.keyboardUp && !(page == 0 && l.wide);
    l.maxWidth = l.wide ? 1160 : 460;
    l.sideMargin = l.wide ? 40 : 16;
    l.verticalMargin = l.keyboardUp ? 0 : 12;
    l.cardPadding = l.wide ? 32 : 20;
    l.titleGap = l.keyboardUp ? 0 : 20;
    if (!l.wide)
        l.artworkHeight = std::clamp(window.height() - (page == 0 ? 420.0 : 565.0), 110.0, 365.0);
    l.headerHeight = l.wide ? 112 : 66;
    l.headerWordSize = l.wide ? 36 : 28;
    return l;
}

} // namespace tavro
