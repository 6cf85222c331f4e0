#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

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

// One text style of the theme: size in logical pixels before scaling, weight, line height
// as a factor of the size.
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
// the palette as fall-back, and tests set both directly. QML reads it as the singleton
// TavroTheme: the engine's owner hands its instance over with provide() before loading.
class TavroTheme : public QObject {
    Q_OBJECT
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

    // The text styles of every screen.
    enum class TextStyle { HeadlineSmall, TitleLarge, TitleMedium, BodyLarge, BodyMedium, BodySmall, LabelSmall };
    Q_ENUM(TextStyle)

    explicit TavroTheme(QObject *parent = nullptr);

    // The instance QML code in `engine` reads as TavroTheme; the caller keeps ownership.
    static void provide(QQmlEngine *engine, TavroTheme *theme);

    static ThemeColors build(bool dark);
    static TextRole textRole(TextStyle style);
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

    Q_INVOKABLE QFont font(tavro::TavroTheme::TextStyle style) const;
    // The height of one line of the style in logical pixels, font scale included.
    Q_INVOKABLE double lineHeight(tavro::TavroTheme::TextStyle style) const;
    Q_INVOKABLE QColor textColor(tavro::TavroTheme::TextStyle style) const;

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

// TavroTheme as QML's singleton. A factory of its own: the engine would otherwise build a
// theme with the default constructor instead of taking the one provided.
struct TavroThemeSingleton {
    Q_GADGET
    QML_FOREIGN(tavro::TavroTheme)
    QML_NAMED_ELEMENT(TavroTheme)
    QML_SINGLETON

public:
    // The provided instance, else a theme of the engine's own.
    static TavroTheme *create(QQmlEngine *engine, QJSEngine *);
};

} // namespace tavro
