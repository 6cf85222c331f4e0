#pragma once

#include "appearance.h"

#include <memory>

namespace tavro {

// The path of appearance.json in the per-user staging folder.
QString appearanceFile();

// The saved settings, or the defaults when the file is missing, unreadable, not a JSON
// object or wrongly typed. Never fails; the file is left as it is.
std::unique_ptr<Appearance> loadAppearance();

// Writes the settings over the whole file, atomically and private to the user, creating
// the folder first. Throws StateError when the write fails.
void saveAppearance(const Appearance &appearance);

} // namespace tavro
