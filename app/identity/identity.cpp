/*
 * Derives the texts, avatar letters and badge sizes under which a person appears, as pure
 * functions that the QML singleton wraps. The wrappers add only what QML needs: a negative width
 * stands for no limit, and a null account yields a fixed label. Nothing is stored, so no call
 * depends on an earlier one.
 */
#include "identity.h"

#include "auth/auth_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace tavro {

QString formatTavroId(const QString &publicId)
{
    return QStringLiteral("Tavro\uFF1A") + publicId;
}

QString avatarLetter(const QString &label)
{
    const QString text = label.trimmed();
    if (text.isEmpty())
        return QStringLiteral("我");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

QString identityTitle(const QString &displayName, const QString &publicId)
{
    const QString name = displayName.trimmed();
    return name.isEmpty() ? publicId : name;
}

QString ownAvatarLabel(const QString &displayName, bool hasDisplayName, const QString &publicId)
{
    // An empty but present name wins over the public id; avatarLetter() then turns that blank
    // label into "我".
    if (hasDisplayName)
        return displayName;
    if (!publicId.isEmpty())
        return publicId;
    return QStringLiteral("我");
}

OfficialBadgeFit officialBadgeFit(double fontSize, double maxWidth)
{
    const double f = fontSize > 0 ? fontSize : 15;
    const double natural = f + 9;
    const double b = natural / TavroIdentity::kBadgeAspect * 2;
    double c = b;
    // For font size 15 the natural size is 24 and its box b about 121.7. A row of 160 leaves 160 -
    // 72 = 88 for the box, giving size 24 * 88 / 121.7, about 17.4. A row of 120 would leave 48,
    // under 64, so the box takes half, 60, and the size is about 11.8.
    if (std::isfinite(maxWidth) && maxWidth < b + 72) {
        c = maxWidth - 72;
        if (c < 64)
            c = maxWidth * 0.5;
        // The upper bound matters for small fonts: size 1 has b of about 50.7, yet a row of 120
        // would give 60. The lower bound keeps the box positive when the row has no width.
        c = std::max(1.0, std::min(c, b));
    }
    return {natural * c / b, c};
}

double TavroIdentity::badgeSize(double fontSize, double maxWidth)
{
    return officialBadgeFit(fontSize, maxWidth < 0 ? std::numeric_limits<double>::infinity() : maxWidth).size;
}

double TavroIdentity::badgeBoxWidth(double fontSize, double maxWidth)
{
    return officialBadgeFit(fontSize, maxWidth < 0 ? std::numeric_limits<double>::infinity() : maxWidth).boxWidth;
}

QString TavroIdentity::ownLabel(AuthController *auth)
{
    if (!auth)
        return QStringLiteral("我");
    // Null, not empty, marks an absent display name, so the difference between the two QString
    // states must survive up to here.
    return ownAvatarLabel(auth->displayName(), !auth->displayName().isNull(), auth->publicId());
}

void TavroIdentity::copyId(const QString &publicId)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(publicId);
}

} // namespace tavro
