#pragma once

#include <QString>

namespace tavro {

// A fresh version-4 UUID from the system's secure random source, as 36 lower-case
// characters in 8-4-4-4-12 groups. Used for client request ids and profile mutation ids.
QString newRequestId();

} // namespace tavro
