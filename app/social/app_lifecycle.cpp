/*
 * Turns window lifecycle states into pause and resume calls on the social controller.
 * foregroundStep() compares the new state with the session's own foreground flag, so nothing is
 * called when the two already agree, and onState() acts on the answer.
 */
#include "app_lifecycle.h"

#include "core/async.h"
#include "social_controller.h"

#include <fenra/app_context.h>

namespace tavro {

ForegroundStep foregroundStep(bool inForeground, fenra::AppLifecycleState state)
{
    using fenra::AppLifecycleState;
    // With the session in front, Inactive gives Stay and Hidden gives Pause; with it in the
    // background, Inactive is already enough for Resume.
    switch (state) {
    case AppLifecycleState::Resumed:
    case AppLifecycleState::Inactive:
        return inForeground ? ForegroundStep::Stay : ForegroundStep::Resume;
    case AppLifecycleState::Hidden:
    case AppLifecycleState::Paused:
        return inForeground ? ForegroundStep::Pause : ForegroundStep::Stay;
    case AppLifecycleState::Detached:
        break; // going away: the shell disposes the controller
    }
    return ForegroundStep::Stay;
}

SocialLifecycleLink::SocialLifecycleLink(fenra::AppLifecycle *lifecycle, SocialController *social, QObject *parent)
    : QObject(parent)
    , _social(social)
{
    if (!lifecycle)
        return;
    connect(lifecycle, &fenra::AppLifecycle::stateChanged, this, &SocialLifecycleLink::onState);
    onState(lifecycle->state()); // the window may already be hidden
}

void SocialLifecycleLink::onState(fenra::AppLifecycleState state)
{
    if (!_social || _social->disposed())
        return;
    switch (foregroundStep(_social->session()->inForeground(), state)) {
    case ForegroundStep::Pause:
        _social->handleAppPaused();
        break;
    case ForegroundStep::Resume:
        // The resume runs on its own; resumed() does not wait for it to finish.
        spawn(_social->handleAppResumed());
        Q_EMIT resumed();
        break;
    case ForegroundStep::Stay:
        break;
    }
}

} // namespace tavro
