#pragma once

#include "win32_window.h"

#include <fenra/method_channel.h>
#include <fenra/project.h>
#include <fenra/view_controller.h>

#include <cstdint>
#include <memory>
#include <string>

// The main window: hosts the engine's view and serves the application's two channels,
// "tavro.file_picker" (the open-file dialog) and "tavro.notify" (tray balloons with a taskbar
// flash, and "opened" back to the application when one is clicked).
class FenraWindow : public Win32Window {
public:
    explicit FenraWindow(const fenra::Project &project);
    ~FenraWindow() override;

    static inline const QString kFilePickerChannel = QStringLiteral("tavro.file_picker");
    static inline const QString kNotifyChannel = QStringLiteral("tavro.notify");

    // The handlers of the two channels.
    void HandlePickCall(const fenra::MethodCall &call, const fenra::MethodResult &result);
    void HandleNotifyCall(const fenra::MethodCall &call, const fenra::MethodResult &result);

    fenra::ViewController *ViewController() const { return view_controller.get(); }
    bool TrayIconAdded() const { return tray_icon_added; }
    uint64_t TrayEventCount() const { return tray_event_count; }

protected:
    bool AfterCreate() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    void BeforeDestroy() override;

private:
    // A click on the balloon or the tray icon; false for any other tray event.
    bool HandleTrayEvent(LPARAM event);
    void RemoveTrayIcon();
    void ReleaseOwned();

    fenra::Project project;
    std::unique_ptr<fenra::ViewController> view_controller;
    std::unique_ptr<fenra::MethodChannel> file_picker_channel;
    std::unique_ptr<fenra::MethodChannel> notify_channel;
    bool tray_icon_added = false;
    std::string last_notify_kind;
    std::string last_notify_id;
    uint64_t tray_event_count = 0;
};

// The key's value when it is text, else "".
std::string GetStringArgument(const fenra::EncodableMap &map, const char *key);
