#include "tavro_app_state.h"

#include "appearance/appearance.h"
#include "appearance/appearance_io.h"
#include "appearance/tavro_backdrop.h"
#include "appearance/tavro_theme.h"
#include "auth/auth_controller.h"
#include "core/async.h"
#include "diagnostics/startup_diagnostics.h"
#include "notify/local_notify.h"
#include "root_router.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <mutex>

// Generated with the QML module: registers every QML_ELEMENT type of the library.
void qml_register_types_Tavro();

namespace tavro {

TavroAppState::TavroAppState(Dependencies deps, QObject *parent)
    : QObject(parent)
    , _appearance(new Appearance(this))
    , _theme(new TavroTheme(this))
    , _router(new RootRouter({deps.auth, deps.lifecycle, deps.diagnostics}, this))
{
    _deps = std::move(deps);
    if (!_deps.localNotify && _deps.messenger) {
        _ownNotify = std::make_unique<PlatformLocalNotify>(_deps.messenger, &_router->auth()->clock());
        _deps.localNotify = _ownNotify.get();
    }
    if (_deps.messenger)
        _filePicker = std::make_unique<HostFilePicker>(_deps.messenger);
    _theme->setAppearance(_appearance);
    if (_deps.probeDesktop)
        _theme->probeDesktop();
}

TavroAppState::~TavroAppState()
{
    // The view's bindings read the theme and the router: it goes first.
    delete _view;
}

HomeServices TavroAppState::homeServices() const
{
    return {_router->auth(), _appearance, _deps.localNotify, _deps.lifecycle, _deps.diagnostics,
            _filePicker.get(), _deps.socialDependencies, _deps.messenger};
}

void TavroAppState::start()
{
    _appearance->assign(*loadAppearance());
    _router->start();
}

void TavroAppState::persist()
{
    spawn(_persist());
}

QCoro::Task<void> TavroAppState::_persist()
{
    // Bindings have already redrawn from the changed fields; what is left is the file.
    saveAppearance(*_appearance);
    co_return;
}

void registerTavroQmlTypes(QQmlEngine *engine)
{
    static std::once_flag once;
    std::call_once(once, [] { qml_register_types_Tavro(); });
    // The module's files are compiled in under qrc:/Tavro.
    if (!engine->importPathList().contains(QStringLiteral("qrc:/")))
        engine->addImportPath(QStringLiteral("qrc:/"));
}

QQuickItem *createTavroApp(QQmlEngine *engine, TavroAppState *state, QQuickItem *parent)
{
    registerTavroQmlTypes(engine);
    // Every control reads the theme; the pages take their controllers as properties.
    TavroTheme::provide(engine, state->theme());
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Tavro/TavroApp.qml")));
    QObject *object = component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(state)}});
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        StartupDiagnostics::instance().record(QStringLiteral("8_boot_failed"),
                                              QStringLiteral("stage=2_mount reason=") + component.errorString(), true,
                                              QStringLiteral("mount"));
        qWarning("TavroApp: %s", qPrintable(component.errorString()));
        delete object;
        return nullptr;
    }
    item->setParent(state);
    item->setParentItem(parent);
    state->setView(item);
    return item;
}

} // namespace tavro
