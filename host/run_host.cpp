/*
 * Keeps the main window on the stack and pumps the thread's messages until the WM_QUIT that
 * destroying the window posts once QuitLoopOnClose is set.
 */
#include "run_host.h"

#include "fenra_window.h"

#include <cstdlib>

int RunHost(const fenra::Project &project)
{
    FenraWindow window(project);
    const Win32Window::Point origin{10, 10};
    const Win32Window::Size size{1280, 720};
    if (!window.Create(WTEXT("Tavro"), origin, size))
        return EXIT_FAILURE;
    window.QuitLoopOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return EXIT_SUCCESS;
}
