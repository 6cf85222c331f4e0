/*
 * Asks the desktop portal over the session bus for the dark and reduced motion preferences, and
 * subscribes to their changes. Both queries go through one blocking read and return no value when
 * the answer is missing or unusable, which leaves the fall-back to the caller. The palette check
 * needs no bus.
 */
#include "system_appearance_io.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace tavro {

namespace {

// The calling thread waits up to this long for each read, so two reads in a row can hold it for
// about 600 ms.
constexpr int kPortalTimeoutMs = 300;

// org.freedesktop.portal.Settings.Read answers a variant that may itself hold a variant.
std::optional<QVariant> readPortalSetting(const QString &ns, const QString &key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << ns << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // Unwraps until a plain value is left, so one and two layers of variant give the same result.
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

std::optional<bool> portalPrefersDark()
{
    // 0: no preference, 1: prefer dark, 2: prefer light.
    const auto value = readPortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
    if (!value)
        return std::nullopt;
    // A value that is not a number converts to 0 and so counts as no preference.
    switch (value->toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

std::optional<bool> portalReducesMotion()
{
    const auto value = readPortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    if (!value || !value->canConvert<bool>())
        return std::nullopt;
    // The setting says whether animations are on, so the answer is inverted: false means that
    // motion is to be reduced.
    return !value->toBool();
}

bool watchPortalSettings(QObject *receiver, const char *slot)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected()
        && bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                       QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), receiver, slot);
}

bool paletteLooksDark()
{
    // The palette belongs to the GUI application; with a plain QCoreApplication, or none, the
    // answer is false.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette palette = QGuiApplication::palette();
    // A window darker than its own text marks a dark palette; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

} // namespace tavro
