#pragma once

#include "win32/win32.h"

#include <string>
#include <vector>

// Text conversions between the system's UTF-16 and the engine's UTF-8, the program's
// arguments, and the debug console.

using WideString = std::basic_string<WCHAR>;

// Opens a console of the program's own and sends the standard streams to it. Does nothing
// when no console can be made.
void OpenDebugConsole();

// The command line's arguments after the program name, as UTF-8. An argument that is not
// valid UTF-16 becomes the empty text.
std::vector<std::string> ProgramArguments();

// At most the first 32,767 units of `text`, as UTF-8; the empty text when they hold an invalid
// sequence. A cut never falls between the two halves of a surrogate pair.
std::string WideToUtf8Strict(const WideString &text);

// Lenient conversions: an invalid sequence becomes U+FFFD.
std::string WideToUtf8(const WideString &text);
WideString Utf8ToWide(const std::string &text);

// The length of `text` cut to at most `units` UTF-16 units, one less when the last kept unit
// would be the first half of a surrogate pair.
size_t CutWithoutSplittingPair(const WideString &text, size_t units);
