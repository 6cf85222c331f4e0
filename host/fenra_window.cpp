/*
 * Hosts the engine's view inside a Win32 window and answers two method channels, one for picking
 * files and one for notifications. AfterCreate builds the engine and view, embeds the view and
 * installs the channel handlers; window messages then pass through the engine before this class
 * and its base see them. A shown notification leaves its kind and id in members, which a later
 * tray click reads to send "opened" back over the channel. ReleaseOwned undoes all of this, ending
 * with the engine.
 */
#include "fenra_window.h"

#include "native_plugins.h"
#include "notify_records.h"

namespace {

QString toQString(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// them from text that was sent empty.
std::string GetStringArgument(const fenra::EncodableMap &map, const char *key)
{
    const fenra::EncodableValue *value = map.find(QString::fromLatin1(key));
    return value && value->isString() ? value->toString().toStdString() : std::string();
}

FenraWindow::FenraWindow(const fenra::Project &project) : project(project) {}

FenraWindow::~FenraWindow()
{
    ReleaseOwned();
}

bool FenraWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate())
        return false;
    const RECT frame = ClientAreaRect();
    view_controller = std::make_unique<fenra::ViewController>(frame.right - frame.left,
                                                              frame.bottom - frame.top, project);
    // The controller holds neither when the project fails to load or run. Stopping here leaves the
    // channels unset, which ReleaseOwned allows for with its null checks.
    if (!view_controller->engine() || !view_controller->view())
        return false;
    fenra::Engine *engine = view_controller->engine();
    RegisterNativePlugins(engine);
    EmbedChildWindow(static_cast<HWND>(view_controller->view()->nativeWindow()));

    file_picker_channel = std::make_unique<fenra::MethodChannel>(engine->messenger(),
                                                                 kFilePickerChannel);
    file_picker_channel->setMethodCallHandler(
        [this](const fenra::MethodCall &call, const fenra::MethodResult &result) {
            HandlePickCall(call, result);
        });
    notify_channel = std::make_unique<fenra::MethodChannel>(engine->messenger(), kNotifyChannel);
    notify_channel->setMethodCallHandler(
        [this](const fenra::MethodCall &call, const fenra::MethodResult &result) {
            HandleNotifyCall(call, result);
        });

    // Shown once the engine has drawn; the redraw makes sure a frame is still to come.
    engine->setNextFrameCallback([this] { Show(); });
    view_controller->forceRedraw();
    return true;
}

LRESULT FenraWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The engine gets first refusal: a result from it ends the handling, even for the messages
    // below. Messages can also arrive while no controller exists, before creation finishes or
    // after release, and then go straight to the switch.
    if (view_controller && view_controller->engine()) {
        if (auto result = view_controller->engine()->handleTopLevelWindowProc(window, message,
                                                                              wparam, lparam))
            return *result;
    }
    switch (message) {
    case WM_FONTCHANGE:
        if (view_controller && view_controller->engine())
            view_controller->engine()->reloadSystemFonts();
        break;
    case kTrayCallbackMessage:
        if (HandleTrayEvent(lparam))
            return 0;
        break;
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void FenraWindow::BeforeDestroy()
{
    ReleaseOwned();
    Win32Window::BeforeDestroy();
}

// Runs from BeforeDestroy and again from the destructor; the cleared flag and null pointers make
// the second run do nothing. The channels use the engine's messenger, so they have to go before
// the controller that owns the engine.
void FenraWindow::ReleaseOwned()
{
    RemoveTrayIcon();
    // The handlers point at this window: take them off the messenger with their channels.
    if (notify_channel) {
        notify_channel->setMethodCallHandler({});
        notify_channel.reset();
    }
    if (file_picker_channel) {
        file_picker_channel->setMethodCallHandler({});
        file_picker_channel.reset();
    }
    view_controller.reset();
}

void FenraWindow::RemoveTrayIcon()
{
    // The icon is identified by a key built from the window handle, so it has to be removed while
    // that handle still exists.
    if (tray_icon_added) {
        NOTIFYICONDATAW key = TrayIconKey(TopWindowHandle());
        Shell_NotifyIconW(NIM_DELETE, &key);
    }
    tray_icon_added = false;
}

void FenraWindow::HandlePickCall(const fenra::MethodCall &call, const fenra::MethodResult &result)
{
    if (call.method() != QLatin1String("pick")) {
        result.notImplemented();
        return;
    }
    // Stays false unless "image" is a real boolean true; a string or a number does not switch the
    // mode.
    bool image_mode = false;
    if (const auto *arguments = call.arguments().getIf<fenra::EncodableMap>()) {
        if (const fenra::EncodableValue *image = arguments->find(QStringLiteral("image")))
            image_mode = image->isBool() && image->toBool();
    }

    // Zero-filled because the dialog reads this buffer as the initial file name. Both it and the
    // filter are only pointed to, so they must outlive the call.
    WideString file(kOpenFileBufferUnits, WCHAR(0));
    const WideString filter = OpenFileFilter(image_mode);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(OPENFILENAMEW);
    dialog.hwndOwner = TopWindowHandle();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kOpenFileBufferUnits;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // A zero return covers cancelling as well as a dialog error; either way the caller gets a
    // success without a value.
    if (!GetOpenFileNameW(&dialog)) {
        result.success();
        return;
    }
    // Copying up to the first null drops the unused rest of the buffer.
    const WideString path(file.c_str());
    const WideString name = FileNameOf(path);
    result.success(fenra::EncodableMap{
        {"path", toQString(WideToUtf8(path))},
        {"name", toQString(WideToUtf8(name))},
        {"mime", toQString(MimeTypeForName(name, image_mode))},
    });
}

void FenraWindow::HandleNotifyCall(const fenra::MethodCall &call,
                                   const fenra::MethodResult &result)
{
    const QString &method = call.method();
    const auto *arguments = call.arguments().getIf<fenra::EncodableMap>();
    if (method == QLatin1String("show")) {
        std::string title = "Tavro";
        std::string kind = "message";
        std::string body;
        std::string id;
        bool silent = false;
        if (arguments) {
            // An empty title or kind keeps its default, while an empty body is accepted. For
            // example, title "" with kind "call" and id "7" shows "Tavro", and a click reports
            // "call" and "7".
            if (const std::string text = GetStringArgument(*arguments, "title"); !text.empty())
                title = text;
            if (const fenra::EncodableValue *text = arguments->find(QStringLiteral("body"));
                text && text->isString())
                body = text->toString().toStdString();
            if (const std::string text = GetStringArgument(*arguments, "kind"); !text.empty())
                kind = text;
            id = GetStringArgument(*arguments, "id");
            // The sound setting reaches the host as "silent"; anything but true sounds.
            if (const fenra::EncodableValue *flag = arguments->find(QStringLiteral("silent")))
                silent = flag->isBool() && flag->toBool();
        }
        // Only the latest notification is remembered: a second show replaces the target of the
        // first, and one without an id leaves clicks nothing to report.
        last_notify_kind = kind;
        last_notify_id = id;

        if (HWND window = TopWindowHandle()) {
            HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResource));
            NOTIFYICONDATAW data = TrayIconRecord(window, icon, Utf8ToWide(title), Utf8ToWide(body), silent);
            // The flag is set only when adding succeeds, so a failed add is tried again at the
            // next show. Later shows reuse the one icon and only modify it.
            if (!tray_icon_added)
                tray_icon_added = Shell_NotifyIconW(NIM_ADD, &data) == TRUE;
            Shell_NotifyIconW(NIM_MODIFY, &data);
            FLASHWINFO flash = TaskbarFlash(window);
            FlashWindowEx(&flash);
        }
        result.success(true);
    } else if (method == QLatin1String("cancel")) {
        // A cancelled notification must not be opened by a later click on the tray icon.
        if (arguments && !last_notify_id.empty()
            && GetStringArgument(*arguments, "id") == last_notify_id) {
            // The empty id is what stops HandleTrayEvent from reporting. After a show with id "5",
            // cancelling "4" changes nothing.
            last_notify_id.clear();
            last_notify_kind.clear();
        }
        result.success();
    } else if (method == QLatin1String("requestPermission")) {
        result.success(true);
    } else if (method == QLatin1String("bind")) {
        result.success();
    } else {
        result.notImplemented();
    }
}

bool FenraWindow::HandleTrayEvent(LPARAM event)
{
    // Only a click on the balloon or a left button release on the icon counts; other tray events
    // fall through to the base window.
    if (event != LPARAM(NIN_BALLOONUSERCLICK) && event != LPARAM(WM_LBUTTONUP))
        return false;
    if (HWND window = TopWindowHandle()) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    // The id is kept after a click, so clicking twice sends the same target twice, told apart by
    // event: "win-1", then "win-2". Without an id the window is still restored, but nothing is
    // sent.
    if (notify_channel && !last_notify_id.empty()) {
        ++tray_event_count;
        notify_channel->invokeMethod(
            QStringLiteral("opened"),
            fenra::EncodableMap{
                {"kind", toQString(last_notify_kind)},
                {"target", toQString(last_notify_id)},
                {"event", QStringLiteral("win-%1").arg(tray_event_count)},
            });
    }
    return true;
}
