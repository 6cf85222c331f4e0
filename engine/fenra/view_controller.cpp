#include "view_controller.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <dlfcn.h>

#include <cstdio>
#include <iostream>

namespace fenra {

View::View(std::unique_ptr<QQuickWindow> window) : _window(std::move(window)) {}

View::~View() = default;

void *View::nativeWindow() const
{
    return static_cast<QWindow *>(_window.get());
}

namespace {

// The application draws a 2-D interface: Qt Quick's software renderer starts in a fraction of
// the time and memory of OpenGL on a software rasteriser, and needs no GPU. An explicitly
// chosen backend wins.
void chooseRenderer()
{
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
            && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(chosen);
}

} // namespace

ViewController::ViewController(int width, int height, const Project &project)
{
    chooseRenderer();
    auto engine = std::unique_ptr<Engine>(new Engine);
    if (!engine->load(project))
        return;
    auto window = std::make_unique<QQuickWindow>();
    window->setObjectName(QStringLiteral("fenraView"));
    // The size is in device pixels, as the host measures its client area.
    const qreal ratio = window->devicePixelRatio();
    window->resize(qRound(width / ratio), qRound(height / ratio));
    if (!engine->run(window.get(), project.entrypointArguments())) {
        // Whatever the entry mounted goes with the window, before its QML engine.
        window.reset();
        return;
    }
    _engine = std::move(engine);
    _view = std::make_unique<View>(std::move(window));
}

ViewController::~ViewController()
{
    _view.reset();
    _engine.reset();
}

void ViewController::forceRedraw()
{
    if (_view)
        _view->window()->update();
}

unsigned dpiForMonitor(void *monitor)
{
    using GetDpi = long (*)(void *, int, unsigned *, unsigned *);
    static const auto getDpi = reinterpret_cast<GetDpi>(dlsym(RTLD_DEFAULT, "GetDpiForMonitor"));
    if (getDpi) {
        unsigned x = 0;
        unsigned y = 0;
        return getDpi(monitor, 0, &x, &y) == 0 && x > 0 ? x : 96;
    }
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen == monitor)
            return unsigned(qRound(96 * screen->devicePixelRatio()));
    }
    return 96;
}

void resyncOutputStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::ios_base::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

} // namespace fenra
