#pragma once

// The system's own headers for what win32.h declares on Linux, and the few names they lack.
// Included by win32.h on Windows, and by the Windows check next to our declarations.

#include <windows.h>
#include <dpapi.h>
#include <shellapi.h>
#include <commdlg.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <objbase.h>
#include <mmsystem.h>

inline constexpr char CONSOLE_OUTPUT_DEVICE[] = "CONOUT$";

// A UTF-16 literal of the system's WCHAR.
#define WTEXT(text) L##text

// mingw-w64 10's dwmapi.h ends its window attributes before the dark title bar.
#if defined(__MINGW64_VERSION_MAJOR) && __MINGW64_VERSION_MAJOR <= 10
inline constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
#endif
