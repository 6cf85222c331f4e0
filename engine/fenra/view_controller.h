#pragma once

#include "engine.h"
#include "export.h"
#include "project.h"

#include <memory>

class QQuickWindow;

namespace fenra {

// The engine's view: the window the application's scene is drawn in. Its native handle is
// what the host embeds into its own window.
class FENRA_EXPORT View {
public:
    explicit View(std::unique_ptr<QQuickWindow> window);
    ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    // The view's window as an opaque native handle (the window handle of the Win32 layer).
    void *nativeWindow() const;
    QQuickWindow *window() const { return _window.get(); }

private:
    std::unique_ptr<QQuickWindow> _window;
};

// Creates and runs an engine for a project and gives it a view of a pixel size. When the
// application library or its entry is missing, or the entry fails, the controller holds
// neither engine nor view, and the host cannot start.
class FENRA_EXPORT ViewController {
public:
    ViewController(int width, int height, const Project &project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() const { return _engine.get(); }
    View *view() const { return _view.get(); }

    // Asks the view for a new frame even when nothing changed.
    void forceRedraw();

private:
    // The view goes before the engine: the scene's objects live in the engine's QML engine.
    std::unique_ptr<Engine> _engine;
    std::unique_ptr<View> _view;
};

// DPI of a monitor handle, 96 when it cannot be read. Goes through the process's
// GetDpiForMonitor when there is one, else asks the screen itself.
FENRA_EXPORT unsigned dpiForMonitor(void *monitor);

// Re-attaches the engine's output to the process's standard streams, after the host has
// reopened them on a console.
FENRA_EXPORT void resyncOutputStreams();

} // namespace fenra
