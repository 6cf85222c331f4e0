#pragma once

#include "app_context.h"
#include "export.h"
#include "messenger.h"
#include "plugin_registrar.h"
#include "project.h"

#include <QLibrary>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace fenra {

// One running engine: the QML engine, the messenger link between host and application, the
// plug-in registrars on the host end, the lifecycle, and the loaded application library.
// Created by the view controller; the host only borrows it.
class FENRA_EXPORT Engine {
public:
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The host's end of the messenger.
    BinaryMessenger *messenger() const;
    PluginRegistrar *registrarForPlugin(const QString &name);
    AppLifecycle *lifecycle() const { return _lifecycle.get(); }
    QQmlEngine *qmlEngine() const { return _qml.get(); }

    // Runs `callback` once, when the view has drawn its next frame. A view that cannot draw
    // yet (its window is hidden) counts its next frame as ready once the scene it would draw
    // has been built, that is at the next turn of the event loop.
    void setNextFrameCallback(std::function<void()> callback);
    // Re-reads the system's default font and lays the view's text out again.
    void reloadSystemFonts();

    // Watches a message of the top-level window: activation, minimising and destruction move
    // the application's lifecycle. A result when the engine consumed the message; it never
    // does so far, so the host always goes on with its own handling.
    std::optional<qintptr> handleTopLevelWindowProc(void *window, unsigned message,
                                                    quintptr wparam, qintptr lparam);

private:
    friend class ViewController;
    Engine();
    // Loads the application library and resolves its entry; false when either is missing.
    bool load(const Project &project);
    // Calls the entry with the context; false when it reports a failure.
    bool run(QQuickWindow *view, const QStringList &arguments);

    std::unique_ptr<QQmlEngine> _qml;
    std::unique_ptr<MessengerLink> _link;
    std::unique_ptr<PluginRegistry> _plugins;
    std::unique_ptr<AppLifecycle> _lifecycle;
    QLibrary _library;
    AppEntryPoint _entry = nullptr;
    QPointer<QQuickWindow> _view;
    quint64 _frameGeneration = 0;
};

} // namespace fenra
