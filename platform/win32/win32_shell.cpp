// shell32, comdlg32, advapi32, dwmapi, ole32 and the process start on Linux: the tray icon
// over QSystemTrayIcon, the open-file dialog over QFileDialog, the one registry value the
// program reads (the light/dark setting, taken from the desktop's palette), the dark title
// bar as a window property, and the start that makes the QApplication and calls wWinMain.

#include "win32.h"
#include "win32_startup.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QPalette>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// The handle is compared with the addresses of existing windows and not dereferenced, so a handle
// whose window is gone gives null instead of a bad access.
QWindow *windowOf(HWND hwnd)
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (reinterpret_cast<HWND>(window) == hwnd)
            return window;
    }
    return nullptr;
}

// The fixed-size fields of NOTIFYICONDATAW may be filled to the last unit without a terminating
// zero, so the scan also stops at the capacity.
QString textOf(const WCHAR *field, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && field[n])
        ++n;
    return QString::fromUtf16(field, qsizetype(n));
}

// ---- tray -----------------------------------------------------------------------------------

struct TrayIcon {
    // Owned by the map entry: erasing the entry deletes the icon, which takes it out of the tray
    // and drops its connections.
    std::unique_ptr<QSystemTrayIcon> icon;
    // 0 means that the program gave no message number; clicks are then dropped.
    UINT callbackMessage = 0;
};

// Keyed by window and icon number together, so one window can own several icons and two windows
// can use the same number.
std::map<std::pair<HWND, UINT>, TrayIcon> &trayIcons()
{
    static std::map<std::pair<HWND, UINT>, TrayIcon> icons;
    return icons;
}

// Takes over just the fields whose flag is set. Adding and modifying share it, so a modification
// that carries only a new tip keeps the icon and the callback message.
void applyTray(TrayIcon &tray, const NOTIFYICONDATAW &data)
{
    if (data.uFlags & NIF_MESSAGE)
        tray.callbackMessage = data.uCallbackMessage;
    // The icon handle is the address of a QIcon, as LoadIconW hands it out. QSystemTrayIcon keeps
    // its own copy.
    if ((data.uFlags & NIF_ICON) && data.hIcon)
        tray.icon->setIcon(*reinterpret_cast<const QIcon *>(data.hIcon));
    if (data.uFlags & NIF_TIP)
        tray.icon->setToolTip(textOf(data.szTip, std::size(data.szTip)));
    if ((data.uFlags & NIF_INFO) && data.szInfo[0]) {
        tray.icon->showMessage(textOf(data.szInfoTitle, std::size(data.szInfoTitle)),
                               textOf(data.szInfo, std::size(data.szInfo)),
                               QSystemTrayIcon::Information);
        // A balloon sounds unless it asks for silence; the desktop's bell stands in for the
        // system's notification sound.
        if (!(data.dwInfoFlags & NIIF_NOSOUND))
            QApplication::beep();
    }
}

// ---- process ----------------------------------------------------------------------------------

std::u16string &commandLine()
{
    // runWinMain fills this once. GetCommandLineW hands out a pointer into its buffer, so changing
    // the string later would invalidate pointers the program holds.
    static std::u16string line;
    return line;
}

int comInitialised = 0;
// Reset at the start of each GetOpenFileNameW. After a FALSE result, 0 means the user cancelled
// and another value means the call failed.
DWORD dialogError = 0;

// The system libraries the program asks for by name, and what they offer here.
BOOL WINAPI enableNonClientDpiScaling(HWND)
{
    return TRUE; // Qt scales the frame itself
}

struct PseudoModule {
    const char *name;
    std::map<std::string, FARPROC> functions;
};

// The address of the static object serves as the module handle. The name is compared without
// regard to case, so USER32.DLL matches, but user32 without its extension does not.
PseudoModule *pseudoModule(const char *name)
{
    // Through void(*)(), the one function type that converts to any other without a warning.
    static const auto scaling = reinterpret_cast<void (*)()>(&enableNonClientDpiScaling);
    static PseudoModule user32{
        "user32.dll", {{"EnableNonClientDpiScaling", reinterpret_cast<FARPROC>(scaling)}}};
    return name && QByteArray(name).toLower() == user32.name ? &user32 : nullptr;
}

// Compares addresses only, so it can be asked about a handle from dlopen without reading through
// it.
bool isPseudo(HMODULE module)
{
    return module == reinterpret_cast<HMODULE>(pseudoModule("user32.dll"));
}

} // namespace

namespace tavro::win32 {

std::u16string commandLineFromArgv(int argc, const char *const *argv)
{
    std::u16string line;
    for (int i = 0; i < argc; ++i) {
        // UTF-8 as far as it goes; a byte that is not becomes a lone surrogate.
        std::u16string arg;
        const auto *s = reinterpret_cast<const unsigned char *>(argv[i]);
        const int n = int(std::strlen(argv[i]));
        for (int k = 0; k < n;) {
            int len = 1;
            // Tries one byte, then two, up to four, until the strict conversion accepts them. A
            // shorter prefix is refused, so the accepted piece is one character: for C3 A9 the
            // first try fails and the second gives the single unit E9.
            while (len <= 4 && k + len <= n) {
                // Two units are enough, since one code point needs at most a surrogate pair.
                WCHAR out[2];
                const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                                      reinterpret_cast<LPCSTR>(s + k), len, out, 2);
                if (units > 0) {
                    arg.append(out, size_t(units));
                    break;
                }
                ++len;
            }
            // True only if the loop ran out of lengths or input; after the break both limits still
            // hold. One byte is then taken and decoding resumes at the next. A lone E9 becomes
            // U+DCE9. ASCII bytes don't get here, as they convert at length one.
            if (len > 4 || k + len > n) {
                arg += WCHAR(0xDC00 + s[k]);
                len = 1;
            }
            k += len;
        }
        if (i)
            line += u' ';
        // An empty argument needs quotes or it would vanish between the blanks. Backslashes alone
        // need none, because they are special only in front of a quote.
        const bool quote = arg.empty() || arg.find_first_of(u" \t\"") != std::u16string::npos;
        if (!quote) {
            line += arg;
            continue;
        }
        line += u'"';
        size_t slashes = 0;
        for (char16_t c : arg) {
            if (c == u'\\') {
                ++slashes;
            } else {
                // The run of n backslashes is already in the line, so n + 1 more make 2n + 1,
                // which CommandLineToArgvW reads as n backslashes and a literal quote. For a\"b
                // one is written and two are added.
                if (c == u'"')
                    line.append(slashes + 1, u'\\');
                slashes = 0;
            }
            line += c;
        }
        line.append(slashes, u'\\');
        line += u'"';
    }
    return line;
}

int runWinMain(int argc, char **argv, WinMainFunction winMain)
{
    // Must come before the QApplication, whose constructor removes the options it recognises from
    // argc and argv.
    commandLine() = commandLineFromArgv(argc, argv);
    // Holds a reference to argc, which lives as long as this function. The object outlasts
    // winMain, so windows, dialogs and the palette are usable throughout the program's run.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavro"));
    // The program ends when its message loop ends, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    return winMain(GetModuleHandleW(nullptr), nullptr, commandLine().data(), SW_SHOWNORMAL);
}

} // namespace tavro::win32

extern "C" {

// The structure's size must match exactly. Adding an icon that exists, or changing or deleting one
// that does not, returns FALSE and alters nothing.
BOOL WINAPI Shell_NotifyIconW(DWORD dwMessage, NOTIFYICONDATAW *lpData)
{
    if (!lpData || lpData->cbSize != sizeof(NOTIFYICONDATAW))
        return FALSE;
    const auto key = std::make_pair(lpData->hWnd, lpData->uID);
    auto &icons = trayIcons();
    auto it = icons.find(key);
    switch (dwMessage) {
    case NIM_ADD: {
        QWindow *window = windowOf(lpData->hWnd);
        if (it != icons.end() || !window || !QSystemTrayIcon::isSystemTrayAvailable())
            return FALSE;
        // A std::map entry stays where it is when others are added, so this reference holds for
        // the rest of the case.
        TrayIcon &tray = icons[key];
        tray.icon = std::make_unique<QSystemTrayIcon>();
        const HWND hwnd = lpData->hWnd;
        const UINT id = lpData->uID;
        // Clicks come back as the callback message with the mouse message in lParam.
        auto notify = [key, hwnd, id](LPARAM event) {
            // The entry is looked up at the time of the click, so a callback message changed later
            // by NIM_MODIFY is the one that is sent.
            auto found = trayIcons().find(key);
            if (found != trayIcons().end() && found->second.callbackMessage)
                SendMessageW(hwnd, found->second.callbackMessage, id, event);
        };
        // The icon is also the context object of the connection, so the handler goes away with it.
        // Reasons other than Trigger and Context, such as a double click, send nothing.
        QObject::connect(tray.icon.get(), &QSystemTrayIcon::activated, tray.icon.get(),
                         [notify](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger)
                                 notify(WM_LBUTTONUP);
                             else if (reason == QSystemTrayIcon::Context)
                                 notify(WM_RBUTTONUP);
                         });
        QObject::connect(tray.icon.get(), &QSystemTrayIcon::messageClicked, tray.icon.get(),
                         [notify] { notify(NIN_BALLOONUSERCLICK); });
        applyTray(tray, *lpData);
        tray.icon->show();
        return TRUE;
    }
    case NIM_MODIFY:
        if (it == icons.end())
            return FALSE;
        applyTray(it->second, *lpData);
        return TRUE;
    case NIM_DELETE:
        if (it == icons.end())
            return FALSE;
        icons.erase(it);
        return TRUE;
    default:
        return FALSE;
    }
}

// Runs a modal dialog and returns when the user has finished. The caller's buffer and the two
// offsets are written only on success.
BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW *lpofn)
{
    dialogError = 0;
    if (!lpofn || lpofn->lStructSize != sizeof(OPENFILENAMEW) || !lpofn->lpstrFile
        || lpofn->nMaxFile == 0) {
        dialogError = 0xFFFF; // CDERR_DIALOGFAILURE
        return FALSE;
    }
    // "label\0pattern;pattern\0...\0\0" becomes Qt's "label (pattern pattern)".
    QStringList filters;
    // Walks pairs of strings; an empty label is the final zero and ends the list. A label without
    // a pattern is dropped. "Text\0*.txt;*.md\0\0" gives the one entry "Text (*.txt *.md)".
    for (const WCHAR *p = lpofn->lpstrFilter; p && *p;) {
        const QString label = QString::fromUtf16(p);
        p += label.size() + 1;
        if (!*p)
            break;
        const QString pattern = QString::fromUtf16(p);
        p += pattern.size() + 1;
        filters << QStringLiteral("%1 (%2)").arg(label, QString(pattern).replace(u';', u' '));
    }
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // nFilterIndex counts from 1. 0 or a number past the list leaves the dialog on its own
        // default.
        const int index = int(lpofn->nFilterIndex) - 1;
        if (index >= 0 && index < filters.size())
            dialog.selectNameFilter(filters[index]);
    }
    if (QWindow *owner = windowOf(lpofn->hwndOwner)) {
        // Asking for the window id makes Qt create the native window. Before that windowHandle()
        // is null and there would be nothing to attach to the owner.
        dialog.winId();
        dialog.windowHandle()->setTransientParent(owner);
        dialog.setWindowModality(Qt::WindowModal);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return FALSE;
    const QString path = dialog.selectedFiles().constFirst();
    // The extra unit is for the terminating zero: a path of 259 units needs an nMaxFile of at
    // least 260.
    if (DWORD(path.size()) + 1 > lpofn->nMaxFile) {
        dialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(lpofn->lpstrFile, path.utf16(), size_t(path.size()) * sizeof(WCHAR));
    lpofn->lpstrFile[path.size()] = 0;
    // For /a/b.txt the last slash is at 2 and the dot at 4, so the offsets are 3 and 5. In
    // /a.d/file the dot lies before the slash and belongs to a folder, so the extension offset
    // points at the terminating zero.
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    lpofn->nFileOffset = WORD(slash + 1);
    lpofn->nFileExtension = WORD(dot > slash ? dot + 1 : path.size());
    return TRUE;
}

DWORD WINAPI CommDlgExtendedError(void)
{
    return dialogError;
}

// Only "AppsUseLightTheme" under the theme key exists: 0 when the desktop's palette is dark.
LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                            LPDWORD pdwType, PVOID pvData, LPDWORD pcbData)
{
    static const std::u16string themeKey =
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    // Key and value names must match exactly, including case. Without an application object there
    // is no palette to ask, so the value is reported as not found.
    if (hkey != HKEY_CURRENT_USER || !lpSubKey || !lpValue || lpSubKey != themeKey
        || std::u16string(lpValue) != u"AppsUseLightTheme" || !qGuiApp)
        return LSTATUS(ERROR_FILE_NOT_FOUND);
    if (!(dwFlags & RRF_RT_REG_DWORD))
        return LSTATUS(ERROR_INVALID_PARAMETER);
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    const DWORD light = palette.color(QPalette::Window).lightness() < 128 ? 0 : 1;
    if (pdwType)
        *pdwType = REG_DWORD;
    // A null pvData asks for the type and size alone.
    if (pvData) {
        if (!pcbData || *pcbData < sizeof(DWORD))
            return LSTATUS(234); // ERROR_MORE_DATA
        std::memcpy(pvData, &light, sizeof(light));
    }
    if (pcbData)
        *pcbData = sizeof(DWORD);
    return LSTATUS(ERROR_SUCCESS);
}

// The window manager draws the title bar; the choice is kept on the window, where a platform
// integration can read it.
HRESULT WINAPI DwmSetWindowAttribute(HWND hwnd, DWORD dwAttribute, const void *pvAttribute,
                                     DWORD cbAttribute)
{
    // Works for any QWindow of the process. Other attributes, or a value that is not the size of a
    // BOOL, are refused with E_INVALIDARG.
    QWindow *window = windowOf(hwnd);
    if (!window || dwAttribute != DWMWA_USE_IMMERSIVE_DARK_MODE || !pvAttribute
        || cbAttribute != sizeof(BOOL))
        return E_INVALIDARG;
    BOOL dark = FALSE;
    std::memcpy(&dark, pvAttribute, sizeof(dark));
    window->setProperty("darkTitleBar", dark != FALSE);
    return S_OK;
}

// The first call returns S_OK and nested ones S_FALSE. Both count as success, and each needs its
// own CoUninitialize to bring the count back down.
HRESULT WINAPI CoInitializeEx(LPVOID, DWORD)
{
    return comInitialised++ ? S_FALSE : S_OK;
}

void WINAPI CoUninitialize(void)
{
    if (comInitialised > 0)
        --comInitialised;
}

// A process started from a terminal already writes to it.
BOOL WINAPI AttachConsole(DWORD)
{
    // One of the two streams is enough, so a program with its output redirected to a file but its
    // errors on the terminal still counts as attached.
    if (isatty(STDOUT_FILENO) || isatty(STDERR_FILENO))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL WINAPI AllocConsole(void)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL WINAPI IsDebuggerPresent(void)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return FALSE;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel writes the tracing process's id here, or 0 if there is none. The label is ten
        // characters long, and trimming removes the tab and blanks after it.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0" ? TRUE : FALSE;
    }
    return FALSE;
}

LPWSTR WINAPI GetCommandLineW(void)
{
    return commandLine().data();
}

// Without a name this is the handle of the running program, through which GetProcAddress searches
// the program and the libraries loaded with it. A named module gives null even if it is loaded.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName)
{
    return lpModuleName ? nullptr : reinterpret_cast<HMODULE>(dlopen(nullptr, RTLD_LAZY));
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName)
{
    if (PseudoModule *module = pseudoModule(lpLibFileName))
        return reinterpret_cast<HMODULE>(module);
    HMODULE module = lpLibFileName ? reinterpret_cast<HMODULE>(dlopen(lpLibFileName, RTLD_NOW))
                                   : nullptr;
    if (!module)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return module;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName)
{
    if (!hModule || !lpProcName)
        return nullptr;
    if (isPseudo(hModule)) {
        auto &functions = reinterpret_cast<PseudoModule *>(hModule)->functions;
        auto it = functions.find(lpProcName);
        return it == functions.end() ? nullptr : it->second;
    }
    return reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule)
{
    if (!hLibModule)
        return FALSE;
    return isPseudo(hLibModule) || dlclose(hLibModule) == 0 ? TRUE : FALSE;
}

} // extern "C"
