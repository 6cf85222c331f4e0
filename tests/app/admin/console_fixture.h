#pragma once

#include "api/http_factory.h"
#include "auth/auth_controller.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "test_helpers.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tavro::test {

// The chat service with a super administrator "root", an operations administrator "ops" and
// a plain user "carol", and one client signed in as one of them (none: signed out), with a
// per-user folder of its own.
struct ConsoleFixture {
    QTemporaryDir home;
    FakeServer server;
    FakeChatStore store{server};
    ManualClock clock;
    StartupDiagnostics diagnostics{&clock};
    std::unique_ptr<AuthController> auth;

    explicit ConsoleFixture(const QString &signedInAs = QStringLiteral("root"))
    {
        usePrivateHome(home.path());
        for (const char *id : {"root", "ops", "carol", "dave"})
            store.addUser(QString::fromLatin1(id));
        store.setAdminRole("root", "super");
        store.setAdminRole("ops", "ops");
        auth = std::make_unique<AuthController>(
            AuthController::Dependencies{server.apiBase(), createHttpClient(), &clock, nullptr, &diagnostics});
        if (!signedInAs.isEmpty() && !QCoro::waitFor(auth->login(signedInAs, "pw")))
            QTest::qFail("the client did not sign in", __FILE__, __LINE__);
    }
};

} // namespace tavro::test
