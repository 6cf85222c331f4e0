#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavro {

class Appearance;

// The colours of one theme. Monochrome: black on white in light, white on black in dark,
// greys for containers and outlines.
struct ThemeColors {
    QColor primary, onPrimary, secondary, onSecondary;
    QColor surface, onSurface, onSurfaceVariant;
    QColor primaryContainer, onPrimaryContainer;
    QColor surfaceContainerLow, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor background, error;
};

// One text role of the theme: size in logical pixels before scaling, weight, line height.
struct TextRole {
    int size;
    QFont::Weight weight;
    double lineHeight;
    bool variant; // drawn in onSurfaceVariant instead of onSurface
};

// The application theme that every screen and control reads: the light and dark colour
// tables, the text roles scaled by the user's font scale, and the standard animation
// duration. The mode follows the Appearance ("light", "dark", anything else follows the
// desktop); the desktop's colour scheme and reduce-motion request come from the portal, with
// the palette as fall-back, and tests set both directly.
class TavroTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application state")
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(int motion READ motion NOTIFY changed)
    Q_PROPERTY(double fontScale READ fontScale NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)

public:
    static constexpr int kMotionMs = 180;

    explicit TavroTheme(QObject *parent = nullptr);

    static ThemeColors build(bool dark);
    // The text roles: "headlineSmall", "titleLarge", "titleMedium", "bodyLarge",
    // "bodyMedium", "bodySmall", "labelSmall". Unknown roles read as bodyMedium.
    static TextRole textRole(const QString &role);
    // The Chinese font fall-back list, then the desktop's CJK fonts.
    static QStringList fontFamilies();

    // The settings whose theme word and font scale this theme follows.
    void setAppearance(Appearance *appearance);
    // Reads the desktop's colour scheme and reduce-motion request, and follows their changes.
    void probeDesktop();
    void setSystemDark(bool dark);
    void setReduceMotion(bool reduce);

    bool dark() const;
    bool systemDark() const { return _systemDark; }
    bool reduceMotion() const { return _reduceMotion; }
    int motion() const { return _reduceMotion ? 0 : kMotionMs; }
    double fontScale() const;

    Q_INVOKABLE QFont font(const QString &role) const;
    Q_INVOKABLE double lineHeight(const QString &role) const { return textRole(role).lineHeight; }
    Q_INVOKABLE QColor textColor(const QString &role) const;

    QColor primary() const { return colors().primary; }
    QColor onPrimary() const { return colors().onPrimary; }
    QColor surface() const { return colors().surface; }
    QColor onSurface() const { return colors().onSurface; }
    QColor onSurfaceVariant() const { return colors().onSurfaceVariant; }
    QColor primaryContainer() const { return colors().primaryContainer; }
    QColor surfaceContainerLow() const { return colors().surfaceContainerLow; }
    QColor surfaceContainerHighest() const { return colors().surfaceContainerHighest; }
    QColor outline() const { return colors().outline; }
    QColor outlineVariant() const { return colors().outlineVariant; }
    QColor background() const { return colors().background; }
    QColor error() const { return colors().error; }
    QColor hover() const;

Q_SIGNALS:
    void changed();

private:
    const ThemeColors &colors() const { return dark() ? _dark : _light; }

    ThemeColors _light = build(false);
    ThemeColors _dark = build(true);
    QPointer<Appearance> _appearance;
    bool _systemDark = false;
    bool _reduceMotion = false;
    QObject *_portalWatcher = nullptr;
};

} // namespace tavro
