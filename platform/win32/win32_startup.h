#pragma once

#include "win32/win32.h"

#include <string>

// What the C runtime does on Windows before wWinMain: keep the command line and start the
// windowing (a QApplication on Linux), then call the program's wWinMain with the module
// handle, the command line and SW_SHOWNORMAL. Call it from main() only.
namespace tavro::win32 {

using WinMainFunction = int (*)(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine,
                                int showCommand);

int runWinMain(int argc, char **argv, WinMainFunction winMain);

// The command line rebuilt from argv with the Windows quoting rules, so that
// CommandLineToArgvW gives back the same arguments. Bytes that are not UTF-8 become lone
// surrogates (U+DC80..U+DCFF), which a strict conversion refuses.
std::u16string commandLineFromArgv(int argc, const char *const *argv);

} // namespace tavro::win32
