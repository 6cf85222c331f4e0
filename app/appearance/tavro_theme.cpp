/*
 * Works out the colours, fonts and line heights for the current mode and font scale. The inputs
 * are the attached Appearance and two desktop flags, and the getters compute from them on each
 * call, so there is no derived state to refresh. Every change of an input ends in the one signal
 * changed(), which makes QML read all the properties again. PortalWatcher closes the loop by
 * calling probeDesktop when the desktop reports a relevant change.
 */
#include "tavro_theme.h"

#include "appearance.h"
#include "system_appearance_io.h"

#include <QDBusVariant>
#include <QQmlEngine>

#include <cmath>

namespace tavro {

namespace {

// Reads the desktop's wishes again when the portal reports a change of one of them.
class PortalWatcher : public QObject {
    Q_OBJECT
public:
    // The theme is also the parent, so the watcher is destroyed with it and the plain pointer does
    // not outlive its target.
    explicit PortalWatcher(TavroTheme *theme)
        : QObject(theme)
        , _theme(theme)
    {
    }

public Q_SLOTS:
    void settingChanged(const QString &ns, const QString &key, const QDBusVariant &)
    {
        // Other portal settings are ignored, which spares the blocking reads in probeDesktop. The
        // new value is not used either: both settings are read afresh.
        if ((ns == u"org.freedesktop.appearance" && key == u"color-scheme")
            || (ns == u"org.gnome.desktop.interface" && key == u"enable-animations"))
            _theme->probeDesktop();
    }

private:
    TavroTheme *_theme;
};

} // namespace

TavroTheme::TavroTheme(QObject *parent)
    : QObject(parent)
{
}

namespace {
// Name of the dynamic property through which provide() hands the theme to create(); both must use
// the same one.
constexpr char kProvidedTheme[] = "_tavroTheme";
}

void TavroTheme::provide(QQmlEngine *engine, TavroTheme *theme)
{
    // Stored as QObject *, the type that create() takes out again before it casts.
    engine->setProperty(kProvidedTheme, QVariant::fromValue<QObject *>(theme));
}

TavroTheme *TavroThemeSingleton::create(QQmlEngine *engine, QJSEngine *)
{
    if (auto *theme = qobject_cast<TavroTheme *>(engine->property(kProvidedTheme).value<QObject *>())) {
        // The engine must not delete what it was lent.
        QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
        return theme;
    }
    return new TavroTheme; // owned by the engine
}

// Ink and paper swap between the modes, and only the greys and the error colour have values of
// their own. The constructor used for those ignores the alpha byte, so each is opaque.
ThemeColors TavroTheme::build(bool dark)
{
    const QColor ink = dark ? Qt::white : Qt::black;
    const QColor paper = dark ? Qt::black : Qt::white;
    ThemeColors c;
    c.primary = c.secondary = c.onSurface = c.onPrimaryContainer = ink;
    c.onPrimary = c.onSecondary = c.surface = paper;
    c.onSurfaceVariant = QColor(dark ? 0xFFB7B7BC : 0xFF59595F);
    c.primaryContainer = c.surfaceContainerHighest = QColor(dark ? 0xFF2D2D31 : 0xFFE8E8EA);
    c.surfaceContainerLow = QColor(dark ? 0xFF171719 : 0xFFF5F5F6);
    c.outlineVariant = QColor(dark ? 0xFF38383B : 0xFFDDDDDF);
    // Not overridden by the monochrome look: neutral greys of the same family.
    c.outline = QColor(dark ? 0xFF919196 : 0xFF77777C);
    c.error = QColor(dark ? 0xFFFFB4AB : 0xFFBA1A1A);
    c.background = paper;
    return c;
}

TextRole TavroTheme::textRole(TextStyle style)
{
    switch (style) {
    case TextStyle::HeadlineSmall:
        return {24, QFont::DemiBold, 1.3, false};
    case TextStyle::TitleLarge:
        return {20, QFont::DemiBold, 1.3, false};
    case TextStyle::TitleMedium:
        return {15, QFont::DemiBold, 1.35, false};
    case TextStyle::BodyLarge:
        return {15, QFont::Normal, 1.45, false};
    case TextStyle::BodyMedium:
        // Leaves the switch for the return below, which also serves a value outside the enum.
        break;
    case TextStyle::BodySmall:
        return {12, QFont::Normal, 1.4, true};
    case TextStyle::LabelSmall:
        return {11, QFont::Normal, 1.3, true};
    }
    return {14, QFont::Normal, 1.4, false};
}

QStringList TavroTheme::fontFamilies()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

void TavroTheme::setAppearance(Appearance *appearance)
{
    // Drops the old connection first, so that passing the same object twice does not double the
    // signal. Null is allowed: the theme then follows the desktop at scale 1.0.
    if (_appearance)
        disconnect(_appearance, nullptr, this, nullptr);
    _appearance = appearance;
    if (appearance)
        connect(appearance, &Appearance::changed, this, &TavroTheme::changed);
    Q_EMIT changed();
}

void TavroTheme::probeDesktop()
{
    // A portal answer wins over the palette, and either replaces a value set earlier through
    // setSystemDark.
    _systemDark = portalPrefersDark().value_or(paletteLooksDark());
    _reduceMotion = portalReducesMotion().value_or(false);
    // Subscribes once. After a failure the pointer stays null, so the next probe tries again;
    // after a success, probes started by the watcher itself skip this block and never delete it.
    if (!_portalWatcher) {
        auto *watcher = new PortalWatcher(this);
        if (watchPortalSettings(watcher, SLOT(settingChanged(QString, QString, QDBusVariant))))
            _portalWatcher = watcher;
        else
            delete watcher;
    }
    Q_EMIT changed();
}

void TavroTheme::setSystemDark(bool dark)
{
    if (dark == _systemDark)
        return;
    _systemDark = dark;
    Q_EMIT changed();
}

void TavroTheme::setReduceMotion(bool reduce)
{
    if (reduce == _reduceMotion)
        return;
    _reduceMotion = reduce;
    Q_EMIT changed();
}

bool TavroTheme::dark() const
{
    // No Appearance gives an empty word, which matches neither mode and falls through to the
    // desktop's choice.
    const QString mode = _appearance ? _appearance->theme() : QString();
    if (mode == u"light")
        return false;
    if (mode == u"dark")
        return true;
    return _systemDark;
}

double TavroTheme::fontScale() const
{
    return _appearance ? _appearance->fontScale() : 1.0;
}

QFont TavroTheme::font(TextStyle style) const
{
    const TextRole r = textRole(style);
    QFont f;
    f.setFamilies(fontFamilies());
    // Pixel sizes are whole numbers: 14 at scale 1.1 is 15.4 and becomes 15.
    f.setPixelSize(qRound(r.size * fontScale()));
    f.setWeight(r.weight);
    return f;
}

double TavroTheme::lineHeight(TextStyle style) const
{
    const TextRole r = textRole(style);
    // Starts from the unrounded size: 14 × 1.1 × 1.4 is 21.56 and gives 22, where the rounded 15
    // pixels would give 21.
    return std::round(r.size * fontScale() * r.lineHeight);
}

QColor TavroTheme::textColor(TextStyle style) const
{
    return textRole(style).variant ? onSurfaceVariant() : onSurface();
}

QColor TavroTheme::hover() const
{
    // Works on a copy, so the tint stays faint in either mode without altering the primary colour.
    QColor c = primary();
    c.setAlphaF(0.06f);
    return c;
}

} // namespace tavro

#include "tavro_theme.moc"
