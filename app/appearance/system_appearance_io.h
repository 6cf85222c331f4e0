#pragma once

#include <optional>

namespace tavro {

// What the desktop asks of applications, read from the desktop portal's settings over the
// session bus. None when there is no bus, no portal or no such setting.
std::optional<bool> portalPrefersDark();
std::optional<bool> portalReducesMotion();

// The palette's guess at a dark desktop, for when the portal does not answer.
bool paletteLooksDark();

} // namespace tavro
