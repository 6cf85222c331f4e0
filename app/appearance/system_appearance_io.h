#pragma once

#include <optional>

class QObject;

namespace tavro {

// What the desktop asks of applications, read from the desktop portal's settings over the
// session bus. None when there is no bus, no portal or no such setting.
std::optional<bool> portalPrefersDark();
std::optional<bool> portalReducesMotion();

// Calls receiver's `slot(QString ns, QString key, QDBusVariant value)` whenever the portal
// reports a changed setting. False when there is no session bus.
bool watchPortalSettings(QObject *receiver, const char *slot);

// The palette's guess at a dark desktop, for when the portal does not answer.
bool paletteLooksDark();

} // namespace tavro
