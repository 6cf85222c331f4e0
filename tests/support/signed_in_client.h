#pragma once

#include "auth/auth_controller.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "social/social_controller.h"

#include <functional>
#include <memory>

namespace tavro::test {

// One client signed in to the local chat service as the application builds it: its own clock,
// diagnostics, account and session (drafts and files under `folder`). `adjust` fills in more of
// the session's dependencies before the session is made. When the client goes, its session is
// released and the client waits until nothing of it is left waiting.
struct SignedInClient {
    using Adjust = std::function<void(SocialController::Dependencies &)>;

    ManualClock clock;
    StartupDiagnostics diagnostics{&clock};
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<SocialController> social;

    SignedInClient(const FakeServer &server, const QString &publicId, const QString &folder,
                   const Adjust &adjust = {});
    ~SignedInClient();
    SignedInClient(const SignedInClient &) = delete;
    SignedInClient &operator=(const SignedInClient &) = delete;
};

} // namespace tavro::test
