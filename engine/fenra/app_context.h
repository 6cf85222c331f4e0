#pragma once

#include "export.h"
#include "messenger.h"

#include <QObject>
#include <QStringList>

class QQmlEngine;
class QQuickItem;

namespace fenra {

// Where the application is in its life, as the engine reports it from the host window:
// resumed while the window is shown, inactive while it is shown without focus, hidden or
// paused while it is minimised or hidden, detached when it is going away.
enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

class FENRA_EXPORT AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    AppLifecycleState state() const { return _state; }
    void setState(AppLifecycleState state)
    {
        if (state == _state)
            return;
        _state = state;
        Q_EMIT stateChanged(state);
    }

Q_SIGNALS:
    void stateChanged(fenra::AppLifecycleState state);

private:
    AppLifecycleState _state = AppLifecycleState::Resumed;
};

// What the engine hands the application library when it starts it. Everything is owned by
// the engine and outlives the application's root view.
struct AppContext {
    QQmlEngine *engine = nullptr;      // the QML engine the root view is created in
    QQuickItem *rootItem = nullptr;    // the item the application mounts its root view into
    BinaryMessenger *messenger = nullptr; // the application's end of the host link
    AppLifecycle *lifecycle = nullptr;
    QStringList arguments;             // after the program name; the application ignores them
};

// The application library exports one C function under this name. It mounts the root view
// and returns 0, or returns non-zero when it cannot start.
using AppEntryPoint = int (*)(const AppContext *context);
inline constexpr char kAppEntrySymbol[] = "fenra_app_main";

} // namespace fenra
