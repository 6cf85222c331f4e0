#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include "home_shell.h"

#include <memory>

class QQmlEngine;

namespace fenra {
class AppLifecycle;
class BinaryMessenger;
}

namespace tavro {

class Appearance;
class AuthController;
class RootRouter;
class StartupDiagnostics;
class TavroTheme;

// The state of the root view TavroApp: the one live Appearance, the theme that follows it
// and the desktop, and the root router. persist() is the callback the settings pages call
// after changing the Appearance: bindings redraw at once, then the file is written.
class TavroAppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application entry")
    Q_PROPERTY(tavro::Appearance *appearance READ appearance CONSTANT)
    Q_PROPERTY(tavro::TavroTheme *theme READ theme CONSTANT)
    Q_PROPERTY(tavro::RootRouter *router READ router CONSTANT)

public:
    struct Dependencies {
        AuthController *auth = nullptr;            // the router creates its own when null
        fenra::AppLifecycle *lifecycle = nullptr;
        StartupDiagnostics *diagnostics = nullptr;
        bool probeDesktop = true;                  // tests set the desktop's wishes themselves
        fenra::BinaryMessenger *messenger = nullptr; // the host link; no notifications when null
        LocalNotify *localNotify = nullptr;        // over `messenger` when null
        // The signed-in session's dependencies; the defaults when empty (tests put fakes in).
        std::function<SocialControllerDependencies()> socialDependencies;
    };

    explicit TavroAppState(Dependencies deps, QObject *parent = nullptr);
    ~TavroAppState() override;

    // Loads the saved appearance and starts the version gate.
    void start();

    Appearance *appearance() const { return _appearance; }
    TavroTheme *theme() const { return _theme; }
    RootRouter *router() const { return _router; }
    // The host link; null without a host.
    fenra::BinaryMessenger *messenger() const { return _deps.messenger; }

    QCoro::Task<void> _persist();
    Q_INVOKABLE void persist();

    // What the signed-in home needs to start a session.
    HomeServices homeServices() const;

    // The mounted root view; it goes before the rest of the state.
    void setView(QQuickItem *view) { _view = view; }

private:
    QPointer<QQuickItem> _view;
    Dependencies _deps;
    std::unique_ptr<LocalNotify> _ownNotify;
    std::unique_ptr<FilePicker> _filePicker; // over the messenger; null without a host
    Appearance *_appearance;
    TavroTheme *_theme;
    RootRouter *_router;
};

// Registers the module "Tavro" (its types once per process) and lets `engine` find its files.
void registerTavroQmlTypes(QQmlEngine *engine);

// Creates the root view TavroApp for `state` in `engine` and mounts it into `parent`, filling
// it. Registers the application's QML types on first use. Null when the view cannot be
// created; the reasons go to the start-up diagnostics.
QQuickItem *createTavroApp(QQmlEngine *engine, TavroAppState *state, QQuickItem *parent);

} // namespace tavro
