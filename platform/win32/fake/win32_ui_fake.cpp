/*
 * Simulates windows, messages, shell, dialog, registry, COM and console in memory, all on one
 * shared State. Calls leave texts in its log or keep their arguments there, while fields set by a
 * test decide results such as a failed creation or a chosen file. Creating and destroying a window
 * deliver their messages straight to the registered procedure before the call returns. Posted
 * messages wait in a queue that GetMessageW empties in order, running Qt's events while it is
 * empty.
 */
#include "win32_ui_fake.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace tavro::win32fake::ui {

State &state()
{
    static State s;
    return s;
}

void reset()
{
    // Windows and classes vanish without any message being sent to them. The handle counter goes
    // on, so a handle from before the reset does not match a later window.
    state() = State{};
}

std::vector<std::string> logOf(const std::string &prefix)
{
    std::vector<std::string> out;
    for (const auto &entry : state().log) {
        // Matches by prefix and keeps the order of the calls: "ShowWindow" finds "ShowWindow 1",
        // while "SetFo" finds both SetFocus and SetForegroundWindow.
        if (entry.rfind(prefix, 0) == 0)
            out.push_back(entry);
    }
    return out;
}

} // namespace tavro::win32fake::ui

using namespace tavro::win32fake::ui;

namespace {

void log(std::string entry)
{
    state().log.push_back(std::move(entry));
}

// The pointer leads into the window table, so it must not be used after that window is erased.
// Null for an unknown handle.
FakeWindow *fakeOf(HWND hwnd)
{
    auto it = state().windows.find(hwnd);
    return it == state().windows.end() ? nullptr : &it->second;
}

std::vector<std::u16string> splitFilter(LPCWSTR filter)
{
    std::vector<std::u16string> texts;
    // Stops at the empty text that the closing second zero forms: "A", 0, "*.*", 0, 0 gives two
    // texts. A null filter gives none.
    for (const WCHAR *p = filter; p && *p;) {
        texts.emplace_back(p);
        p += texts.back().size() + 1;
    }
    return texts;
}

BOOL WINAPI fakeNonClientScaling(HWND)
{
    ++state().nonClientScaling;
    return TRUE;
}

// Only the addresses of these tokens matter: they serve as distinct handles that are not null and
// are never looked into.
int user32Token;
int monitorToken;
int iconToken;
int cursorToken;
int moduleToken;
// Raised by 0x10 before each use, so the first window gets 0x1010 and no handle comes twice.
std::uintptr_t nextHandle = 0x1000;

} // namespace

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass)
{
    log("RegisterClassW");
    // A name that is already registered keeps its first procedure, and the second attempt fails
    // with 0.
    if (!state().classes.emplace(lpWndClass->lpszClassName, lpWndClass->lpfnWndProc).second)
        return 0;
    return ATOM(state().classes.size());
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE)
{
    log("UnregisterClassW");
    return state().classes.erase(lpClassName) ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam)
{
    // Recorded before the checks, so a test also sees the arguments of a creation that fails.
    state().created.push_back({lpClassName, lpWindowName ? lpWindowName : u"", dwStyle, X, Y,
                               nWidth, nHeight, hWndParent});
    log("CreateWindowExW");
    auto cls = state().classes.find(lpClassName);
    if (state().failCreate || cls == state().classes.end())
        return nullptr;
    const auto hwnd = reinterpret_cast<HWND>(nextHandle += 0x10);
    FakeWindow window;
    window.proc = cls->second;
    // No frame is subtracted: a window of 1280 x 720 has a client area of the same size.
    window.client = RECT{0, 0, nWidth, nHeight};
    window.visible = dwStyle & WS_VISIBLE;
    // Has to be in the table before the first message, whose handler stores the object pointer
    // through SetWindowLongPtrW.
    state().windows[hwnd] = window;
    // Filled by position in the structure's own order, which puts height before width and Y before
    // X.
    CREATESTRUCTW create{lpParam, hInstance, hMenu,  hWndParent,   nHeight,     nWidth,
                         Y,       X,         LONG(dwStyle), lpWindowName, lpClassName, 0};
    // A zero answer cancels the creation; the window is dropped without a WM_DESTROY.
    if (!window.proc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        state().windows.erase(hwnd);
        return nullptr;
    }
    window.proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    FakeWindow *window = fakeOf(hWnd);
    if (!window)
        return FALSE;
    log("DestroyWindow");
    // Copied out so that the second call does not depend on the table entry after the first
    // handler has run.
    const WNDPROC proc = window->proc;
    proc(hWnd, WM_DESTROY, 0, 0);
    proc(hWnd, WM_NCDESTROY, 0, 0);
    // Erased only after both messages, because the handlers still need the window's user data.
    // Until then a nested DestroyWindow on the same handle would send the messages again, so a
    // handler must not make one.
    state().windows.erase(hWnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    return fakeOf(hWnd) ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM)
{
    log("DefWindowProcW " + std::to_string(Msg));
    if (Msg == WM_NCCREATE)
        return TRUE;
    // Closing leads to destruction by default, so a window that does not handle WM_CLOSE gets
    // WM_DESTROY from here.
    if (Msg == WM_CLOSE)
        DestroyWindow(hWnd);
    return 0;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    FakeWindow *window = fakeOf(hWnd);
    // A null or unknown handle gives 0, so a queued message for a window that is gone is dropped
    // quietly.
    return window ? window->proc(hWnd, Msg, wParam, lParam) : 0;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    state().queue.push_back(MSG{hWnd, Msg, wParam, lParam, 0, {0, 0}});
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    log("PostQuitMessage " + std::to_string(nExitCode));
    // Queued behind what was posted earlier, so those messages are still delivered before the loop
    // ends.
    PostMessageW(nullptr, WM_QUIT, WPARAM(nExitCode), 0);
}

// Lets Qt deliver what is due (the engine's frames, the channels) while nothing is queued.
BOOL WINAPI GetMessageW(MSG *lpMsg, HWND, UINT, UINT)
{
    // Turns 0 to 10 run without a pause; from turn 11 on each idle turn sleeps a millisecond,
    // which gives timers and other threads time to queue something.
    for (int turn = 0; state().queue.empty() && turn < kIdleTurns; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sent explicitly because processEvents alone can leave objects marked with deleteLater
        // alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (state().queue.empty() && turn > 10)
            QThread::msleep(1);
    }
    if (state().queue.empty()) {
        // Ends the loop instead of hanging the test. The flag and the exit code of -1 tell this
        // apart from a real quit.
        state().starved = true;
        *lpMsg = MSG{nullptr, WM_QUIT, WPARAM(-1), 0, 0, {0, 0}};
        return FALSE;
    }
    *lpMsg = state().queue.front();
    state().queue.pop_front();
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG *)
{
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG *lpMsg)
{
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    log("ShowWindow " + std::to_string(nCmdShow));
    FakeWindow *window = fakeOf(hWnd);
    if (!window)
        return FALSE;
    // The result is the earlier visibility, not success: showing a hidden window returns FALSE.
    const BOOL was = window->visible;
    window->visible = nCmdShow != SW_HIDE;
    return was;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    log("SetWindowPos " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(cx)
        + "x" + std::to_string(cy) + " " + std::to_string(uFlags));
    // Only the stored size changes. No WM_SIZE follows, so a test that needs one has to send it.
    if (FakeWindow *window = fakeOf(hWnd); window && !(uFlags & SWP_NOSIZE))
        window->client = RECT{0, 0, cx, cy};
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    // The move is only logged; the child's stored client area stays as it was.
    log("MoveWindow " + std::to_string(X) + "," + std::to_string(Y) + " " + std::to_string(nWidth)
        + "x" + std::to_string(nHeight) + " " + std::to_string(bRepaint));
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, RECT *lpRect)
{
    FakeWindow *window = fakeOf(hWnd);
    if (!window)
        return FALSE;
    *lpRect = window->client;
    return TRUE;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent)
{
    state().parents.emplace_back(hWndChild, hWndNewParent);
    log("SetParent");
    return nullptr;
}

HWND WINAPI SetFocus(HWND)
{
    log("SetFocus");
    return nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND)
{
    log("SetForegroundWindow");
    return TRUE;
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    FakeWindow *window = fakeOf(hWnd);
    // The user data is the one slot kept; any other index is ignored and gives 0.
    if (!window || nIndex != GWLP_USERDATA)
        return 0;
    const LONG_PTR before = window->userData;
    window->userData = dwNewLong;
    return before;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    FakeWindow *window = fakeOf(hWnd);
    return window && nIndex == GWLP_USERDATA ? window->userData : 0;
}

HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR)
{
    return reinterpret_cast<HICON>(&iconToken);
}

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR)
{
    return reinterpret_cast<HCURSOR>(&cursorToken);
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD)
{
    log("MonitorFromPoint " + std::to_string(pt.x) + "," + std::to_string(pt.y));
    return reinterpret_cast<HMONITOR>(&monitorToken);
}

// Both axes get the DPI the test has set, whichever monitor is asked for.
HRESULT WINAPI GetDpiForMonitor(HMONITOR, MONITOR_DPI_TYPE, UINT *dpiX, UINT *dpiY)
{
    *dpiX = *dpiY = state().dpi;
    return S_OK;
}

BOOL WINAPI FlashWindowEx(FLASHWINFO *pfwi)
{
    state().flashes.push_back(*pfwi);
    log("FlashWindowEx");
    return FALSE;
}

BOOL WINAPI Shell_NotifyIconW(DWORD dwMessage, NOTIFYICONDATAW *lpData)
{
    state().trayCalls.emplace_back(dwMessage, *lpData);
    log("Shell_NotifyIconW " + std::to_string(dwMessage));
    // Scripted results are used up from the front, one per call: with FALSE, TRUE queued the first
    // call fails, the second succeeds, and so do later ones.
    if (state().trayResults.empty())
        return TRUE;
    const BOOL result = state().trayResults.front();
    state().trayResults.pop_front();
    return result;
}

BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW *lpofn)
{
    DialogCall call;
    call.record = *lpofn;
    // Split into texts of its own, since the copied record only points at the caller's filter,
    // which may be gone when the test looks.
    call.filter = splitFilter(lpofn->lpstrFilter);
    call.bufferZeroed = true;
    // Checked before a path is written; one non-zero unit within nMaxFile turns the flag off for
    // good.
    for (DWORD i = 0; i < lpofn->nMaxFile; ++i)
        call.bufferZeroed = call.bufferZeroed && lpofn->lpstrFile[i] == 0;
    state().dialogs.push_back(call);
    log("GetOpenFileNameW");
    // No path set plays the user cancelling the dialog.
    if (!state().dialogPath)
        return FALSE;
    const std::u16string &path = *state().dialogPath;
    // The terminating zero must fit as well: a buffer of 32768 units takes a path of at most
    // 32767.
    if (path.size() + 1 > lpofn->nMaxFile)
        return FALSE;
    std::memcpy(lpofn->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

DWORD WINAPI CommDlgExtendedError(void)
{
    // Zero is the answer for a cancelled dialog, so a refusal above does not look like an error.
    return 0;
}

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                            LPDWORD pdwType, PVOID pvData, LPDWORD pcbData)
{
    log("RegGetValueW");
    const bool theme = hkey == HKEY_CURRENT_USER && lpSubKey
                       && std::u16string(lpSubKey)
                              == u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"
                       && lpValue && std::u16string(lpValue) == u"AppsUseLightTheme"
                       && (dwFlags & RRF_RT_REG_DWORD);
    // Anything but the theme setting is reported as missing, and so is the setting itself until a
    // test gives it a value.
    if (!theme || !state().lightTheme)
        return LSTATUS(ERROR_FILE_NOT_FOUND);
    if (pdwType)
        *pdwType = REG_DWORD;
    if (!pcbData || *pcbData < sizeof(DWORD))
        return LSTATUS(234);
    std::memcpy(pvData, &*state().lightTheme, sizeof(DWORD));
    *pcbData = sizeof(DWORD);
    return LSTATUS(ERROR_SUCCESS);
}

HRESULT WINAPI DwmSetWindowAttribute(HWND hwnd, DWORD dwAttribute, const void *pvAttribute,
                                     DWORD cbAttribute)
{
    // Refused before anything is recorded, so a call with another attribute or size leaves no
    // trace in the log.
    if (dwAttribute != DWMWA_USE_IMMERSIVE_DARK_MODE || cbAttribute != sizeof(BOOL))
        return E_INVALIDARG;
    BOOL value = FALSE;
    std::memcpy(&value, pvAttribute, sizeof(value));
    state().darkModeCalls.emplace_back(hwnd, value);
    log("DwmSetWindowAttribute " + std::to_string(value));
    return S_OK;
}

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit)
{
    log("CoInitializeEx " + std::to_string(dwCoInit));
    // The depth is tested before it is raised: the first call gives S_OK, a nested one S_FALSE.
    // Balanced calls bring it back to 0.
    return state().comDepth++ ? S_FALSE : S_OK;
}

void WINAPI CoUninitialize(void)
{
    log("CoUninitialize");
    --state().comDepth;
}

BOOL WINAPI AttachConsole(DWORD)
{
    log("AttachConsole");
    return state().attachConsole;
}

BOOL WINAPI AllocConsole(void)
{
    log("AllocConsole");
    return state().allocConsole;
}

BOOL WINAPI IsDebuggerPresent(void)
{
    return state().debugger;
}

LPWSTR WINAPI GetCommandLineW(void)
{
    // Points into the shared state, so the text is good only until a reset or a change of the
    // command line.
    return state().commandLine.data();
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR)
{
    return reinterpret_cast<HMODULE>(&moduleToken);
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    log(std::string("LoadLibraryA ") + lpLibFileName);
    return reinterpret_cast<HMODULE>(&user32Token);
}

FARPROC WINAPI GetProcAddress(HMODULE, LPCSTR lpProcName)
{
    // Null plays a system without the function, which lets a test drive both branches of the
    // caller.
    if (state().offerDpiScaling && std::string(lpProcName) == "EnableNonClientDpiScaling")
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&fakeNonClientScaling));
    return nullptr;
}

BOOL WINAPI FreeLibrary(HMODULE)
{
    log("FreeLibrary");
    return TRUE;
}

} // extern "C"
