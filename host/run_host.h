#pragma once

#include <fenra/project.h>

// Runs the main window over `project` until it is closed: creates it ("Tavro" at 10,10,
// 1280 x 720 logical pixels), runs the message loop, and ends COM. 1 when the window or the
// engine cannot be created, else 0.
int RunHost(const fenra::Project &project);
