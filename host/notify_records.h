#pragma once

#include "utils.h"
#include "win32/win32.h"

#include <string>

// The records the main window hands the shell for its tray icon, the taskbar flash and the
// open-file dialog, and the MIME type of a chosen file.

inline constexpr UINT kTrayCallbackMessage = WM_APP + 0x65;
inline constexpr UINT kTrayIconId = 1;
inline constexpr DWORD kOpenFileBufferUnits = 32768;

// The tray icon with its tip "Tavro" and a balloon of `title` and `body`, each cut to its field
// with room for the terminating zero and never between the halves of a surrogate pair. A
// silent balloon carries the no-sound flag.
NOTIFYICONDATAW TrayIconRecord(HWND window, HICON icon, const WideString &title,
                               const WideString &body, bool silent);
// Just enough to name the icon for NIM_DELETE.
NOTIFYICONDATAW TrayIconKey(HWND window);
// Flashes the taskbar button five times, then until the window comes to the foreground.
FLASHWINFO TaskbarFlash(HWND window);

// The dialog's filter: label, pattern, ..., each ended by a zero, the list by a second zero.
WideString OpenFileFilter(bool image_mode);
// The file name part of a path, after its last "\" or "/".
WideString FileNameOf(const WideString &path);
// The MIME type for a file name by its extension, compared case-insensitively.
std::string MimeTypeForName(const WideString &name, bool image_mode);

// Copies `text` into a field of `capacity` units, cut as for the tray record.
template <size_t N>
void CopyToField(WCHAR (&field)[N], const WideString &text)
{
    const size_t length = CutWithoutSplittingPair(text, N - 1);
    text.copy(field, length);
    field[length] = 0;
}
