#pragma once

#include "win32/win32.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The test double of the windowing side of the Win32 layer: windows, messages, tray, flash,
// open-file dialog, registry, DWM, DPI, console, COM and modules. Windows are records behind
// fake handles; their procedures get the messages Windows would send. Every call of interest
// is appended to a log in a short text form ("ShowWindow 1", "Shell_NotifyIconW 0"...), and
// the results that depend on the system are scripted.
namespace tavro::win32fake::ui {

struct CreatedWindow {
    std::u16string className;
    std::u16string title;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
};

struct FakeWindow {
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    RECT client{};
    bool visible = false;
};

struct DialogCall {
    OPENFILENAMEW record{};               // as passed; pointers are not kept valid
    std::vector<std::u16string> filter;   // the filter's texts, in order
    bool bufferZeroed = false;
};

struct State {
    // Scripts.
    UINT dpi = 96;                                  // GetDpiForMonitor of every monitor
    std::optional<DWORD> lightTheme = 1;            // AppsUseLightTheme; none: the read fails
    std::deque<BOOL> trayResults;                   // next Shell_NotifyIconW results; TRUE after
    std::optional<std::u16string> dialogPath;       // none: the dialog is cancelled
    bool failCreate = false;                        // CreateWindowExW fails
    bool offerDpiScaling = true;                    // user32 offers EnableNonClientDpiScaling
    BOOL attachConsole = FALSE;
    BOOL debugger = FALSE;
    BOOL allocConsole = FALSE;
    std::u16string commandLine = u"tavro_client";

    // Records.
    std::vector<std::string> log;
    std::vector<CreatedWindow> created;
    std::map<HWND, FakeWindow> windows;
    std::map<std::u16string, WNDPROC> classes;     // registered, by name
    std::vector<std::pair<DWORD, NOTIFYICONDATAW>> trayCalls;
    std::vector<FLASHWINFO> flashes;
    std::vector<DialogCall> dialogs;
    std::vector<std::pair<HWND, BOOL>> darkModeCalls;    // DwmSetWindowAttribute(20, value)
    std::vector<std::pair<HWND, HWND>> parents;          // SetParent(child, parent)
    std::deque<MSG> queue;
    bool starved = false;     // GetMessageW found nothing to return and made up WM_QUIT
    int comDepth = 0;
    int nonClientScaling = 0;
};

State &state();
void reset();

// The log entries that start with `prefix`.
std::vector<std::string> logOf(const std::string &prefix);

// How long GetMessageW lets Qt deliver events while its queue is empty, before it gives up
// and reports a starved loop.
inline constexpr int kIdleTurns = 200;

} // namespace tavro::win32fake::ui
