#pragma once

#include "fenra_window.h"
#include "win32/fake/win32_ui_fake.h"

#include <fenra/method_channel.h>

#include <QLibrary>
#include <QTest>

#include <memory>
#include <optional>

namespace ui = tavro::win32fake::ui;

// A main window over the fake Win32 layer with the fixture application library, and the
// application's end of its channels.
struct HostFixture {
    HostFixture() { ui::reset(); }

    static fenra::Project project() { return fenra::Project(QStringLiteral(FIXTURE_DATA)); }

    bool create()
    {
        window = std::make_unique<FenraWindow>(project());
        return window->Create(u"Tavro", {10, 10}, {1280, 720});
    }

    HWND hwnd() const { return window->TopWindowHandle(); }

    // The messenger end the fixture application was given by the last engine started.
    static fenra::BinaryMessenger *appEnd()
    {
        using Getter = const fenra::AppContext *(*)();
        auto get = reinterpret_cast<Getter>(
            QLibrary::resolve(QStringLiteral(FIXTURE_DATA "/app.so"), "fixture_context"));
        return get ? get()->messenger : nullptr;
    }

    // Calls `method` on `channel` from the application's side and waits for the answer.
    static std::optional<fenra::MethodReply> call(const QString &channel, const QString &method,
                                                  const fenra::EncodableValue &arguments = {})
    {
        fenra::MethodChannel from(appEnd(), channel);
        std::optional<fenra::MethodReply> reply;
        from.invokeMethod(method, arguments, [&](const fenra::MethodReply &r) { reply = r; });
        if (!QTest::qWaitFor([&] { return reply.has_value(); }))
            qWarning("no answer to %s on %s", qPrintable(method), qPrintable(channel));
        return reply;
    }

    std::unique_ptr<FenraWindow> window;
};
