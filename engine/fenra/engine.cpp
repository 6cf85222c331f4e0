/*
 * Loads the application library, starts it on a window and reports window messages to it as
 * lifecycle states. load must succeed before run, since it resolves the entry function that run
 * calls. The two ends of one messenger link connect the sides: plugins and messenger() use the
 * host end, the application gets the other. run also records the window that frame callbacks and
 * font reloads use later.
 */
#include "engine.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

namespace fenra {

namespace {
// The top-level window messages the engine watches.
constexpr unsigned kDestroy = 0x0002;
constexpr unsigned kSize = 0x0005;
constexpr unsigned kActivate = 0x0006;
constexpr quintptr kSizeMinimized = 1;
constexpr quintptr kInactive = 0;
} // namespace

// Members initialize in declaration order, so _link has to be declared before _plugins, which
// takes its host end.
Engine::Engine()
    : _qml(std::make_unique<QQmlEngine>()),
      _link(std::make_unique<MessengerLink>()),
      _plugins(std::make_unique<PluginRegistry>(_link->hostEnd())),
      _lifecycle(std::make_unique<AppLifecycle>())
{
}

Engine::~Engine()
{
    // The application's state lives in the QML engine and holds the messenger and the
    // lifecycle it was given: it goes first, while both still exist.
    _qml.reset();
}

BinaryMessenger *Engine::messenger() const
{
    return _link->hostEnd();
}

PluginRegistrar *Engine::registrarForPlugin(const QString &name)
{
    return _plugins->registrarForPlugin(name);
}

// The slash added to the base URL matters: resolving a relative URL replaces whatever follows the
// last slash, so without it "assets/x" under /app/data would become /app/assets/x.
bool Engine::load(const Project &project)
{
    _library.setFileName(project.appLibraryPath());
    if (!_library.load()) {
        qWarning("fenra: cannot load %s: %s", qPrintable(project.appLibraryPath()),
                 qPrintable(_library.errorString()));
        return false;
    }
    _entry = reinterpret_cast<AppEntryPoint>(_library.resolve(kAppEntrySymbol));
    if (!_entry) {
        qWarning("fenra: %s has no entry %s", qPrintable(project.appLibraryPath()),
                 kAppEntrySymbol);
        return false;
    }
    // Relative URLs of the application ("assets/brand/...") resolve inside the data folder.
    _qml->setBaseUrl(QUrl::fromLocalFile(project.dataPath() + QLatin1Char('/')));
    _qml->addImportPath(project.assetsPath());
    return true;
}

bool Engine::run(QQuickWindow *view, const QStringList &arguments)
{
    // Set before the entry runs, so a frame callback requested during startup already finds the
    // window.
    _view = view;
    // Lives on this stack frame: the application must copy the fields it needs before its entry
    // returns.
    AppContext context;
    context.engine = _qml.get();
    context.rootItem = view->contentItem();
    context.messenger = _link->appEnd();
    context.lifecycle = _lifecycle.get();
    context.arguments = arguments;
    const int code = _entry(&context);
    if (code != 0)
        qWarning("fenra: the application's entry failed with %d", code);
    return code == 0;
}

// Runs the callback once after the next frame swap, or at once when there is no window yet. An
// empty callback is ignored and does not cancel one still waiting.
void Engine::setNextFrameCallback(std::function<void()> callback)
{
    if (!callback)
        return;
    QQuickWindow *view = _view;
    if (!view) {
        callback();
        return;
    }
    // One callback at a time: a newer one replaces one still waiting.
    const quint64 generation = ++_frameGeneration;
    // Shared, because the frame signal and the timer below each hold a copy of once, and whichever
    // fires first must empty it for both.
    auto fire = std::make_shared<std::function<void()>>(std::move(callback));
    auto once = [this, generation, fire] {
        if (generation != _frameGeneration || !*fire)
            return;
        // Emptied before the call, so a callback that spins the event loop cannot be started a
        // second time.
        auto run = std::move(*fire);
        *fire = nullptr;
        run();
    };
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(view, &QQuickWindow::frameSwapped, view,
                                   [once, connection] {
                                       QObject::disconnect(*connection);
                                       once();
                                   });
    // A window that is not exposed may never swap a frame, so the event loop's next turn serves as
    // a fallback.
    if (!view->isExposed())
        QTimer::singleShot(0, view, once);
}

void Engine::reloadSystemFonts()
{
    QGuiApplication::setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    if (_view)
        _view->update();
}

// Only observes: the result is empty for every message. Resizing changes the state just when it
// minimises the window or brings it back from Hidden.
std::optional<qintptr> Engine::handleTopLevelWindowProc(void *, unsigned message,
                                                        quintptr wparam, qintptr)
{
    switch (message) {
    case kSize:
        if (wparam == kSizeMinimized)
            _lifecycle->setState(AppLifecycleState::Hidden);
        else if (_lifecycle->state() == AppLifecycleState::Hidden)
            _lifecycle->setState(AppLifecycleState::Resumed);
        break;
    case kActivate:
        // Activation changes are ignored while Hidden, so a minimised window losing focus does not
        // turn Inactive. The low word carries the activation; the high word is masked off, so
        // 0x10000 still counts as inactive.
        if (_lifecycle->state() != AppLifecycleState::Hidden)
            _lifecycle->setState((wparam & 0xffff) == kInactive ? AppLifecycleState::Inactive
                                                                : AppLifecycleState::Resumed);
        break;
    case kDestroy:
        _lifecycle->setState(AppLifecycleState::Detached);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace fenra
