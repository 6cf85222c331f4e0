#pragma once

#include "utils.h"
#include "win32/win32.h"

// A plain top-level window with DPI handling and the system's dark title bar. Subclasses
// fill it from AfterCreate and take its messages in HandleMessage.
class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window, hidden, with `origin` and `size` in logical pixels scaled by the DPI
    // of the monitor nearest to `origin`. False when the window or AfterCreate fails.
    bool Create(const WideString &title, const Point &origin, const Size &size);
    // Shows the window as it normally appears (SW_SHOWNORMAL).
    bool Show();
    // Releases what the window holds and destroys it.
    void Destroy();
    // Whether destroying the window ends the message loop.
    void QuitLoopOnClose(bool quit_on_close);
    // Puts `child` over the whole client area and gives it the focus.
    void EmbedChildWindow(HWND child);

    HWND TopWindowHandle() const { return top_window; }
    RECT ClientAreaRect() const;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    static unsigned int WindowCount() { return window_count; }
    static bool ClassRegistered() { return class_registered; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool AfterCreate();
    virtual void BeforeDestroy();

private:
    static Win32Window *FromHandle(HWND window);

    bool ends_loop_on_close = false;
    HWND top_window = nullptr;
    HWND engine_view_window = nullptr;

    static inline unsigned int window_count = 0;
    static inline bool class_registered = false;
};

// Sets the dark title bar when the system's apps use the dark theme; leaves the title bar
// alone when the setting cannot be read.
void ApplySystemTheme(HWND window);

inline constexpr WCHAR kWindowClassName[] = WTEXT("FENRA_RUNNER_WIN32_WINDOW");
inline constexpr int kAppIconResource = 101;
