// user32 on Linux over Qt: window classes, windows as QWindows, the window procedure fed from
// Qt's events, and a message queue whose GetMessageW runs Qt's event loop while it waits.
//
// A window handle is the address of its QWindow. Windows created here carry a record with
// their class's procedure and user data; any other QWindow of the process (the engine's view)
// is a valid handle too, for parenting, moving, showing and focusing.

#include "win32.h"
#include "win32_ui_private.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <deque>
#include <map>
#include <string>
#include <unordered_map>

namespace {

struct WindowClass {
    WNDPROC proc = nullptr;
    // The address of a QIcon. Windows take the icon over when they are created.
    HICON icon = nullptr;
};

struct WindowRecord {
    // Becomes null by itself if Qt deletes the window, for instance together with its parent;
    // recordOf then treats the record as gone.
    QPointer<QWindow> window;
    WNDPROC proc = nullptr;
    LONG_PTR userData = 0;
    // The resolution the procedure was last told about. screenChanged compares against it to
    // decide whether there is news.
    UINT dpi = 96;
};

// Turns the events of our windows into window messages.
class MessageSource : public QObject {
public:
    // Returns true only for a close request, which keeps that event from Qt; other events go on to
    // the window.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusChanged(QWindow *focus);
    void screenChanged(QWindow *window);

    // Our top-level window that holds the focus, or null when the focus is elsewhere. It is
    // remembered so that a change can be reported to both sides.
    HWND active = nullptr;
};

struct UserState {
    // Looked up by exact name, including case.
    std::map<std::u16string, WindowClass> classes;
    std::unordered_map<HWND, WindowRecord> windows;
    // Holds posted messages in order. Sent messages bypass it and call the procedure directly.
    std::deque<MSG> queue;
    // The innermost event loop in which GetMessageW is waiting, or null while none waits. It
    // points at a local variable there, so it must be put back before that loop goes out of scope.
    QEventLoop *waiting = nullptr;
    MessageSource *source = nullptr;
};

UserState &user()
{
    static UserState s;
    return s;
}

// Set on a destroyed window that Qt has yet to delete: its handle is no longer valid.
constexpr char kDestroyed[] = "win32Destroyed";

HWND handleOf(QWindow *window)
{
    return reinterpret_cast<HWND>(window);
}

// The pointer stays valid while other windows come and go, but not once this window's record is
// erased. A procedure may destroy its own window, so copy what is needed before calling one.
WindowRecord *recordOf(HWND hwnd)
{
    auto it = user().windows.find(hwnd);
    return it == user().windows.end() || !it->second.window ? nullptr : &it->second;
}

// Looks at our own records first, then at the other windows of the process by address. A window
// marked as destroyed is skipped, because Qt still lists it until its deferred deletion runs.
QWindow *windowOf(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    if (WindowRecord *record = recordOf(hwnd))
        return record->window;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (handleOf(window) == hwnd && !window->property(kDestroyed).toBool())
            return window;
    }
    return nullptr;
}

// The top-level window of ours that holds `window`, if any.
HWND ownTopOf(QWindow *window)
{
    // Climbs from the focused window to the root, so focus in an embedded view counts as focus in
    // the window of ours around it.
    for (; window; window = window->parent()) {
        if (recordOf(handleOf(window)) && !window->parent())
            return handleOf(window);
    }
    return nullptr;
}

qreal ratioOf(QWindow *window)
{
    return window ? window->devicePixelRatio() : 1.0;
}

// Cuts off the fraction, while toLogical rounds, so the two are not exact inverses. At a ratio of
// 1.5, 101 device pixels become 67 logical ones, and those become 100.
int toDevice(int logical, qreal ratio)
{
    return int(logical * ratio);
}

int toLogical(int device, qreal ratio)
{
    return qRound(device / ratio);
}

// Made on first use, which must come after the application object exists: that object becomes its
// owner and supplies the focus signal.
MessageSource &source()
{
    if (!user().source) {
        user().source = new MessageSource;
        user().source->setParent(qApp);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, user().source,
                         [](QWindow *focus) { user().source->focusChanged(focus); });
    }
    return *user().source;
}

bool MessageSource::eventFilter(QObject *watched, QEvent *event)
{
    auto *window = qobject_cast<QWindow *>(watched);
    const HWND hwnd = handleOf(window);
    // Leaves windows without a record alone, and also objects that are not windows, for which the
    // cast gave null.
    if (!window || !recordOf(hwnd))
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // The procedure decides; DefWindowProcW destroys the window.
        event->ignore();
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return true;
    // Both events lead to WM_SIZE, so the program hears of a changed state even if the size stays
    // the same. Minimised is tested first and wins if both flags are set. The size is sent in
    // device pixels.
    case QEvent::Resize:
    case QEvent::WindowStateChange: {
        const Qt::WindowStates states = window->windowStates();
        const WPARAM kind = states & Qt::WindowMinimized   ? SIZE_MINIMIZED
                            : states & Qt::WindowMaximized ? SIZE_MAXIMIZED
                                                           : SIZE_RESTORED;
        const qreal ratio = ratioOf(window);
        SendMessageW(hwnd, WM_SIZE, kind,
                     MAKELPARAM(toDevice(window->width(), ratio), toDevice(window->height(), ratio)));
        return false;
    }
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
        SendMessageW(hwnd, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        return false;
    default:
        return false;
    }
}

void MessageSource::focusChanged(QWindow *focus)
{
    const HWND now = ownTopOf(focus);
    // A move of the focus within the same top-level window, such as into an embedded view, is no
    // activation change.
    if (now == active)
        return;
    const HWND before = active;
    // Stored before any message goes out, so that a procedure which moves the focus again meets
    // the new state. The old window is told first, then the new one.
    active = now;
    if (before && recordOf(before))
        SendMessageW(before, WM_ACTIVATE, WA_INACTIVE, 0);
    if (now)
        SendMessageW(now, WM_ACTIVATE, WA_ACTIVE, 0);
}

void MessageSource::screenChanged(QWindow *window)
{
    const HWND hwnd = handleOf(window);
    WindowRecord *record = recordOf(hwnd);
    if (!record || !window->screen())
        return;
    UINT dpi = 96;
    UINT unused = 0;
    GetDpiForMonitor(reinterpret_cast<HMONITOR>(window->screen()), MDT_EFFECTIVE_DPI, &dpi, &unused);
    if (dpi == record->dpi)
        return;
    // The suggested rectangle keeps the window's logical size at the new scale.
    const double scale = double(dpi) / record->dpi;
    // Updated after the scale has been computed from the old value and before the message is sent.
    // If the procedure's reaction brings another call at the same resolution, it returns early.
    record->dpi = dpi;
    const qreal ratio = ratioOf(window);
    const QRect g = window->geometry();
    RECT suggested{toDevice(g.x(), ratio), toDevice(g.y(), ratio),
                   toDevice(g.x(), ratio) + int(toDevice(g.width(), ratio) * scale),
                   toDevice(g.y(), ratio) + int(toDevice(g.height(), ratio) * scale)};
    // Both halves of wParam carry the resolution: 144 gives 0x00900090. The rectangle is a local
    // variable, so the procedure may use it only during the call.
    SendMessageW(hwnd, WM_DPICHANGED, WPARAM(dpi) | (WPARAM(dpi) << 16),
                 reinterpret_cast<LPARAM>(&suggested));
}

void setLastError(DWORD error)
{
    SetLastError(error);
}

} // namespace

namespace tavro::win32 {

void wakeMessageLoop()
{
    // If nothing waits there is nothing to do: GetMessageW checks the queue before it starts a
    // loop.
    if (user().waiting)
        user().waiting->quit();
}

} // namespace tavro::win32

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string name(lpWndClass->lpszClassName);
    if (user().classes.contains(name)) {
        setLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    user().classes[name] = {lpWndClass->lpfnWndProc, lpWndClass->hIcon};
    // The number tells success from failure. CreateWindowExW finds classes by name and does not
    // accept it in place of one.
    return ATOM(user().classes.size());
}

// Windows already created keep working, because each record holds its own copy of the procedure.
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE)
{
    if (!lpClassName || !user().classes.erase(std::u16string(lpClassName))) {
        setLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                            HINSTANCE hInstance, LPVOID lpParam)
{
    auto cls = lpClassName ? user().classes.find(std::u16string(lpClassName))
                           : user().classes.end();
    if (cls == user().classes.end()) {
        setLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    QWindow *parent = windowOf(hWndParent);
    auto *window = new QWindow;
    const HWND hwnd = handleOf(window);
    // Only a WS_CHILD window is placed inside its parent. For the others, hWndParent is just
    // passed on to the procedure in the creation data.
    if (parent && (dwStyle & WS_CHILD))
        window->setParent(parent);
    if (lpWindowName)
        window->setTitle(QString::fromUtf16(lpWindowName));
    if (cls->second.icon)
        window->setIcon(*reinterpret_cast<QIcon *>(cls->second.icon));

    POINT origin{X == CW_USEDEFAULT ? 0 : X, Y == CW_USEDEFAULT ? 0 : Y};
    // The screen has to be known before the geometry is set, since its ratio converts the caller's
    // device pixels. A default position counts as 0,0.
    auto *screen = reinterpret_cast<QScreen *>(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    if (screen)
        window->setScreen(screen);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The default size is in device pixels too: at a ratio of 2, 800 by 600 becomes 400 by 300
    // logical.
    window->setGeometry(toLogical(origin.x, ratio), toLogical(origin.y, ratio),
                        toLogical(nWidth == CW_USEDEFAULT ? 800 : nWidth, ratio),
                        toLogical(nHeight == CW_USEDEFAULT ? 600 : nHeight, ratio));

    WindowRecord record;
    record.window = window;
    record.proc = cls->second.proc;
    record.dpi = UINT(qRound(96 * ratio));
    // The record must be in place before the first message, so that the procedure can already call
    // SetWindowLongPtrW while handling WM_NCCREATE.
    user().windows[hwnd] = record;

    CREATESTRUCTW create{lpParam, hInstance, hMenu,  hWndParent,  nHeight,     nWidth,
                         Y,       X,         LONG(dwStyle), lpWindowName, lpClassName, 0};
    const WNDPROC proc = record.proc;
    // A zero answer refuses the window, which is dropped without a WM_DESTROY. A -1 from WM_CREATE
    // comes later and goes through the full DestroyWindow.
    if (!proc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        user().windows.erase(hwnd);
        delete window;
        return nullptr;
    }
    if (proc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Installed after WM_CREATE, so the procedure sees no size or close messages before it has set
    // itself up, but before show(), so that events from showing are reported.
    window->installEventFilter(&source());
    QObject::connect(window, &QWindow::screenChanged, &source(),
                     [window] { source().screenChanged(window); });
    if (dwStyle & WS_VISIBLE)
        window->show();
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    WindowRecord *record = recordOf(hWnd);
    if (!record) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Copies, because the procedure runs next and may cause the record or the window to disappear.
    // The QPointer shows afterwards whether the window still exists.
    QPointer<QWindow> window = record->window;
    const WNDPROC proc = record->proc;
    window->hide();
    // The record outlives both messages, so the procedure can still read its user data in
    // WM_NCDESTROY, the last message it gets from here.
    proc(hWnd, WM_DESTROY, 0, 0);
    proc(hWnd, WM_NCDESTROY, 0, 0);
    user().windows.erase(hWnd);
    // Without this, focusChanged would still compare against the old handle, whose address a new
    // window might reuse.
    if (user().source && user().source->active == hWnd)
        user().source->active = nullptr;
    if (window) {
        // Children that are not ours (the engine's view) belong to their owners: hand them
        // back instead of deleting them with the window.
        for (QWindow *child : QGuiApplication::allWindows()) {
            // Qt deletes children along with their parent, so they must be detached before the
            // deletion below.
            if (child->parent() == window && !recordOf(handleOf(child))) {
                child->hide();
                child->setParent(nullptr);
            }
        }
        window->removeEventFilter(user().source);
        // From here on windowOf refuses the handle, although the object still exists.
        window->setProperty(kDestroyed, true);
        // Deferred because this often runs inside the window's own close event, where deleting it
        // at once would pull the object from under Qt.
        window->deleteLater();
    }
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    return windowOf(hWnd) ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM, LPARAM)
{
    switch (Msg) {
    case WM_NCCREATE:
        // CreateWindowExW abandons the window if WM_NCCREATE returns zero, so a procedure that
        // passes the message on here needs this nonzero answer.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

// Calls the procedure on the caller's stack and returns its result. Windows without a record give
// 0. The record is not touched after the call, so the procedure may destroy the window.
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    WindowRecord *record = recordOf(hWnd);
    return record ? record->proc(hWnd, Msg, wParam, lParam) : 0;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed and is how WM_QUIT travels; DispatchMessageW finds no record for
    // such a message and drops it.
    if (hWnd && !recordOf(hWnd)) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Queued before the wake-up, so that the woken GetMessageW finds the message.
    user().queue.push_back(MSG{hWnd, Msg, wParam, lParam, 0, {0, 0}});
    tavro::win32::wakeMessageLoop();
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    // Goes to the end of the queue, so messages posted earlier are still handled before the loop
    // ends.
    PostMessageW(nullptr, WM_QUIT, WPARAM(nExitCode), 0);
}

// Waits in Qt's event loop, which delivers every window event (and so every sent message)
// to the window procedures, until a message is posted. Idle waiting costs no CPU.
BOOL WINAPI GetMessageW(MSG *lpMsg, HWND, UINT, UINT)
{
    if (!lpMsg) {
        setLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The queue is checked again after each loop, because an event loop can also end without a
    // posted message, for example when the application is told to quit.
    while (user().queue.empty()) {
        QEventLoop loop;
        // A procedure called from this loop may run a GetMessageW of its own. Saving the outer
        // loop and restoring it afterwards keeps wake-ups aimed at the innermost one.
        QEventLoop *outer = user().waiting;
        user().waiting = &loop;
        loop.exec();
        user().waiting = outer;
    }
    *lpMsg = user().queue.front();
    user().queue.pop_front();
    // FALSE for WM_QUIT ends the usual message loop; the exit code is in the message's wParam. The
    // window and range filters are ignored, so every message comes out in posting order.
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

// Keys reach the windows through Qt; there are no character messages to make.
BOOL WINAPI TranslateMessage(const MSG *)
{
    return FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG *lpMsg)
{
    return lpMsg ? SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow)
{
    QWindow *window = windowOf(hWnd);
    if (!window)
        return FALSE;
    // The result is the visibility before the call, not success: a first successful show returns
    // FALSE.
    const BOOL wasVisible = window->isVisible() ? TRUE : FALSE;
    switch (nCmdShow) {
    case SW_HIDE:
        window->hide();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        window->showMinimized();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Normal, as opposed to minimised or maximised, is a state of top-level windows; a child
        // is just shown.
        if (window->parent())
            window->show();
        else
            window->showNormal();
        // SW_RESTORE shares the code above but does not ask for the focus.
        if (nCmdShow == SW_SHOWNORMAL)
            window->requestActivate();
        break;
    default:
        window->show();
        break;
    }
    return wasVisible;
}

// Takes device pixels and leaves the stacking order alone. X and Y are ignored with SWP_NOMOVE, cx
// and cy with SWP_NOSIZE, so callers may pass zeros for them.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND, int X, int Y, int cx, int cy, UINT uFlags)
{
    QWindow *window = windowOf(hWnd);
    if (!window)
        return FALSE;
    const qreal ratio = ratioOf(window);
    if (!(uFlags & SWP_NOMOVE))
        window->setPosition(toLogical(X, ratio), toLogical(Y, ratio));
    if (!(uFlags & SWP_NOSIZE))
        window->resize(toLogical(cx, ratio), toLogical(cy, ratio));
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    QWindow *window = windowOf(hWnd);
    if (!window)
        return FALSE;
    const qreal ratio = ratioOf(window);
    window->setGeometry(toLogical(X, ratio), toLogical(Y, ratio), toLogical(nWidth, ratio),
                        toLogical(nHeight, ratio));
    if (bRepaint)
        window->requestUpdate();
    return TRUE;
}

// The rectangle starts at 0,0 and uses the same conversion as WM_SIZE, so the two agree for the
// same window size.
BOOL WINAPI GetClientRect(HWND hWnd, RECT *lpRect)
{
    QWindow *window = windowOf(hWnd);
    if (!window || !lpRect)
        return FALSE;
    const qreal ratio = ratioOf(window);
    *lpRect = RECT{0, 0, toDevice(window->width(), ratio), toDevice(window->height(), ratio)};
    return TRUE;
}

// A child is shown with its parent: the engine's view is a visible child once embedded.
HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent)
{
    QWindow *child = windowOf(hWndChild);
    if (!child)
        return nullptr;
    // Null means either that the child had no parent or that its handle was unknown.
    const HWND before = handleOf(child->parent());
    // A null new parent turns the child into a top-level window, which is not shown here.
    child->setParent(windowOf(hWndNewParent));
    if (hWndNewParent)
        child->show();
    return before;
}

// Activation is a request to the window system, so the focus may move later; focusChanged then
// reports it. A null handle changes nothing and just returns the focused window.
HWND WINAPI SetFocus(HWND hWnd)
{
    const HWND before = handleOf(QGuiApplication::focusWindow());
    if (QWindow *window = windowOf(hWnd))
        window->requestActivate();
    return before;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
    QWindow *window = windowOf(hWnd);
    if (!window)
        return FALSE;
    window->raise();
    window->requestActivate();
    return TRUE;
}

// Only the user data slot exists. 0 is returned on failure but also when the old value was 0, and
// success leaves the last error untouched.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    WindowRecord *record = recordOf(hWnd);
    if (!record || nIndex != GWLP_USERDATA) {
        setLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LONG_PTR before = record->userData;
    record->userData = dwNewLong;
    return before;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    WindowRecord *record = recordOf(hWnd);
    return record && nIndex == GWLP_USERDATA ? record->userData : 0;
}

// Icon resource <id> is the set of images under ":/win32/icons/<id>/" that the executable
// compiles in, one per size.
HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR lpIconName)
{
    // Handles point at the icons inside this map. Its entries do not move and are not erased, so a
    // handle stays valid while the program runs, and a repeated call returns the same one.
    static std::map<UINT_PTR, QIcon> icons;
    const auto id = reinterpret_cast<UINT_PTR>(lpIconName);
    // Resource numbers fit in 16 bits. A larger value is a pointer to a name, and named icons are
    // not supported.
    if (id > 0xffff)
        return nullptr;
    auto it = icons.find(id);
    if (it == icons.end()) {
        const QDir folder(QStringLiteral(":/win32/icons/%1").arg(id));
        QIcon icon;
        for (const QString &file : folder.entryList(QDir::Files))
            icon.addFile(folder.filePath(file));
        if (icon.isNull())
            return nullptr;
        it = icons.emplace(id, icon).first;
    }
    return reinterpret_cast<HICON>(&it->second);
}

// Qt's windows show the arrow by default; the handle only has to be valid.
HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR)
{
    static int arrow;
    return reinterpret_cast<HCURSOR>(&arrow);
}

// Screens are compared in device pixels, as callers give their points. A point on no screen gives
// the nearest one only with MONITOR_DEFAULTTONEAREST, otherwise null.
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags)
{
    QScreen *nearest = nullptr;
    qint64 best = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const qreal ratio = screen->devicePixelRatio();
        const QRect g = screen->geometry();
        const QRect device(toDevice(g.x(), ratio), toDevice(g.y(), ratio),
                           toDevice(g.width(), ratio), toDevice(g.height(), ratio));
        if (device.contains(pt.x, pt.y))
            return reinterpret_cast<HMONITOR>(screen);
        // The distance is 0 along an axis where the point lies within the screen. For a screen
        // from 0 to 1919, x = 2000 is 81 away. Squares are enough for comparing, and on a tie the
        // earlier screen stays.
        const qint64 dx = qMax(0, qMax(device.left() - pt.x, pt.x - device.right()));
        const qint64 dy = qMax(0, qMax(device.top() - pt.y, pt.y - device.bottom()));
        if (best < 0 || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return dwFlags == MONITOR_DEFAULTTONEAREST ? reinterpret_cast<HMONITOR>(nearest) : nullptr;
}

// Scales from 96 for a ratio of 1, so 1.25 gives 120. The handle must match a current screen;
// otherwise the outputs are left as they were.
HRESULT WINAPI GetDpiForMonitor(HMONITOR hmonitor, MONITOR_DPI_TYPE, UINT *dpiX, UINT *dpiY)
{
    if (!dpiX || !dpiY)
        return E_INVALIDARG;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (reinterpret_cast<HMONITOR>(screen) == hmonitor) {
            *dpiX = *dpiY = UINT(qRound(96 * screen->devicePixelRatio()));
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// The taskbar button's flash is the window's urgency hint until it is activated.
BOOL WINAPI FlashWindowEx(FLASHWINFO *pfwi)
{
    QWindow *window = pfwi && pfwi->cbSize == sizeof(FLASHWINFO) ? windowOf(pfwi->hwnd) : nullptr;
    if (!window)
        return FALSE;
    const BOOL wasActive = window->isActive() ? TRUE : FALSE;
    // Flags without either bit, such as FLASHW_STOP, start no alert. The 0 means no time limit.
    if (pfwi->dwFlags & (FLASHW_TRAY | FLASHW_CAPTION))
        window->alert(0);
    return wasActive;
}

} // extern "C"
