/*
 * Wraps one top-level window whose object pointer travels through CreateWindowExW into the
 * window's user data, where the static procedure finds it and passes later messages to the virtual
 * HandleMessage. Create registers the shared window class on first use and ends in the AfterCreate
 * hook. Destruction starts either from Destroy or from the system's WM_DESTROY; both ways run
 * BeforeDestroy, and clearing the handle first keeps the window from being destroyed twice. The
 * object count and the class flag are shared by all instances.
 */
#include "win32_window.h"

#include <fenra/view_controller.h>

namespace {

constexpr WCHAR kThemeKey[] =
    WTEXT("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
constexpr WCHAR kThemeValue[] = WTEXT("AppsUseLightTheme");

// Drops the fraction: 10 at a scale of 1.25 is 12.5 and becomes 12.
int Scale(unsigned int source, double scale)
{
    return static_cast<int>(source * scale);
}

// Lets Windows scale the frame of the window with its monitor, where the system offers it.
void TryNonClientDpiScaling(HWND window)
{
    // The function is looked up at run time, so the program still starts where User32 does not
    // export it.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableScaling = BOOL(WINAPI *)(HWND);
    // Through void(*)(), the one function type that converts to any other without a warning.
    const auto address = reinterpret_cast<void (*)()>(
        GetProcAddress(user32, "EnableNonClientDpiScaling"));
    if (auto enable = reinterpret_cast<EnableScaling>(address))
        enable(window);
    FreeLibrary(user32);
}

void RegisterWindowClass()
{
    WNDCLASSW window_class{};
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClassName;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kAppIconResource));
    window_class.lpfnWndProc = Win32Window::WindowProc;
    RegisterClassW(&window_class);
}

} // namespace

Win32Window::Win32Window()
{
    // Counts objects, not open windows: an object that has no window still keeps the class
    // registered.
    ++window_count;
}

Win32Window::~Win32Window()
{
    // Lowered before Destroy, which unregisters the class only when it sees a count of zero.
    --window_count;
    // The subclass part is already gone, so this reaches the empty BeforeDestroy of this class. A
    // subclass has to release its own things in its own destructor.
    Destroy();
}

bool Win32Window::Create(const WideString &title, const Point &origin, const Size &size)
{
    // Replaces an earlier window. It runs on the first call too, so BeforeDestroy must cope with
    // having nothing to release.
    Destroy();
    if (!class_registered) {
        RegisterWindowClass();
        class_registered = true;
    }
    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is a scale of 1; at 144 DPI the scale is 1.5 and a width of 1280 becomes 1920.
    const double scale = fenra::dpiForMonitor(monitor) / 96.0;

    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(),
                                  WS_OVERLAPPEDWINDOW, // no WS_VISIBLE: shown at the first frame
                                  Scale(origin.x, scale), Scale(origin.y, scale),
                                  Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return AfterCreate();
}

bool Win32Window::Show()
{
    return ShowWindow(top_window, SW_SHOWNORMAL);
}

void Win32Window::Destroy()
{
    BeforeDestroy();
    if (top_window) {
        HWND window = top_window;
        // Cleared before the call below, which sends WM_DESTROY at once; its handler enters
        // Destroy again and must find no window. BeforeDestroy thus runs more than once for a
        // window and has to tolerate that.
        top_window = nullptr;
        DestroyWindow(window);
    }
    if (window_count == 0 && class_registered) {
        UnregisterClassW(kWindowClassName, nullptr);
        class_registered = false;
    }
}

void Win32Window::QuitLoopOnClose(bool quit_on_close)
{
    ends_loop_on_close = quit_on_close;
}

void Win32Window::EmbedChildWindow(HWND child)
{
    engine_view_window = child;
    SetParent(child, top_window);
    const RECT frame = ClientAreaRect();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(child);
}

RECT Win32Window::ClientAreaRect() const
{
    RECT frame{};
    GetClientRect(top_window, &frame);
    return frame;
}

Win32Window *Win32Window::FromHandle(HWND window)
{
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        TryNonClientDpiScaling(window);
        // Set here because messages sent during creation, before CreateWindowExW returns, already
        // reach HandleMessage, which uses this handle.
        static_cast<Win32Window *>(create->lpCreateParams)->top_window = window;
    } else if (Win32Window *that = FromHandle(window)) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    // WM_NCCREATE also ends here, as creation needs the default answer, and so do messages that
    // arrive before the object pointer is stored.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The window is already going down, so Destroy must release what is held without calling
        // DestroyWindow again.
        top_window = nullptr;
        Destroy();
        if (ends_loop_on_close)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        // The system passes a rectangle fitted to the new DPI. The resize brings a WM_SIZE, which
        // fits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        if (engine_view_window) {
            const RECT frame = ClientAreaRect();
            MoveWindow(engine_view_window, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    }
    // Focus goes on to the embedded view, since keyboard input would otherwise stay with the
    // frame.
    case WM_ACTIVATE:
        if (engine_view_window)
            SetFocus(engine_view_window);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    }
    return DefWindowProcW(top_window, message, wparam, lparam);
}

bool Win32Window::AfterCreate()
{
    return true;
}

void Win32Window::BeforeDestroy() {}

void ApplySystemTheme(HWND window)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD,
                                      nullptr, &light, &size);
    if (read != LSTATUS(ERROR_SUCCESS))
        return;
    // The setting tells whether apps are light, so 0 means dark.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
}
