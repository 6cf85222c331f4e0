#pragma once

#include <QCoroTask>

namespace tavro {

// Asks the platform whether a newer build of the application is installed or waiting. This
// platform has no such channel: it resolves false, and nothing reads the result.
QCoro::Task<bool> checkForNewBuild();

} // namespace tavro
