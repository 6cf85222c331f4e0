#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("auth/auth_controller.h")

#include <limits>

namespace tavro {

class AuthController;

// "Tavro：" followed by the id (a full-width colon, no space).
QString formatTavroId(const QString &publicId);

// The letter an avatar without a picture shows: the first user-perceived character of the
// label without its surrounding white space (an emoji or a combined character stays whole,
// nothing is upper-cased), or "我" for a blank label.
QString avatarLetter(const QString &label);

// The name a person is shown under: the display name trimmed when that is not empty, else the
// public id.
QString identityTitle(const QString &displayName, const QString &publicId);

// The label of the signed-in account's avatar: its display name, else its public id, else
// "我". A display name that is present but empty is passed on as it is.
QString ownAvatarLabel(const QString &displayName, bool hasDisplayName, const QString &publicId);

// The badge beside a name. Its box is twice as wide as high, and its height is the badge size
// divided by 0.39453125.
struct OfficialBadgeFit {
    double size = 0;     // the size given to the badge
    double boxWidth = 0; // the width its box takes
};

// How large the badge beside a name of font size `fontSize` (15 when 0 or less) may be when
// the row allows `maxWidth` (infinite: no limit): its natural size f + 9 while at least 72 px
// stay for the name and the badge keeps 64 px or more; below that, name and badge share the
// width half and half.
OfficialBadgeFit officialBadgeFit(double fontSize, double maxWidth = std::numeric_limits<double>::infinity());

// The identity texts and the copy action for QML.
class TavroIdentity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double badgeAspect READ badgeAspect CONSTANT)

public:
    static constexpr double kBadgeAspect = 0.39453125;
    static double badgeAspect() { return kBadgeAspect; }

    using QObject::QObject;

    Q_INVOKABLE static QString formatId(const QString &publicId) { return formatTavroId(publicId); }
    Q_INVOKABLE static QString letter(const QString &label) { return avatarLetter(label); }
    Q_INVOKABLE static QString title(const QString &displayName, const QString &publicId)
    {
        return identityTitle(displayName, publicId);
    }
    // `maxWidth` below 0 means no limit.
    Q_INVOKABLE static double badgeSize(double fontSize, double maxWidth);
    Q_INVOKABLE static double badgeBoxWidth(double fontSize, double maxWidth);
    // The label of the signed-in account's avatar (see ownAvatarLabel); "我" without an account.
    Q_INVOKABLE static QString ownLabel(tavro::AuthController *auth);
    // Puts the id on the clipboard as plain text.
    Q_INVOKABLE static void copyId(const QString &publicId);
};

} // namespace tavro
