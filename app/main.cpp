// The application library's entry: the engine calls fenra_app_main with its context once it
// has loaded data/app.so. It mounts the root view TavroApp into the engine's root item.

#include "diagnostics/startup_diagnostics.h"
#include "screens/tavro_app_state.h"

#include <fenra/app_context.h>

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>

extern "C" Q_DECL_EXPORT int fenra_app_main(const fenra::AppContext *context)
{
    using namespace tavro;
    if (!context || !context->engine || !context->rootItem)
        return 1;
    StartupDiagnostics::instance().record(QStringLiteral("2_velm_main"));
    // The accessibility tree is on for the whole run, screen reader or not.
    QAccessible::setActive(true);

    // The state lives as long as the engine; the arguments are ignored.
    auto *state = new TavroAppState({nullptr, context->lifecycle, nullptr, true, context->messenger}, context->engine);
    state->start();
    return createTavroApp(context->engine, state, context->rootItem) ? 0 : 1;
}
