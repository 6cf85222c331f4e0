#pragma once

#include "auth/auth_controller.h"
#include "counting_transport.h"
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
    std::shared_ptr<int> openRequests = std::make_shared<int>(0);
    std::unique_ptr<AuthController> auth;

    explicit ConsoleFixture(const QString &signedInAs = QStringLiteral("root"))
    {
        usePrivateHome(home.path());
        for (const char *id : {"root", "ops", "carol", "dave"})
            store.addUser(QString::fromLatin1(id));
        store.setAdminRole("root", "super");
        store.setAdminRole("ops", "ops");
        auth = std::make_unique<AuthController>(
            AuthController::Dependencies{server.apiBase(), std::make_unique<CountingTransport>(openRequests), &clock,
                                         nullptr, &diagnostics});
        if (!signedInAs.isEmpty() && !QCoro::waitFor(auth->login(signedInAs, "pw")))
            QTest::qFail("the client did not sign in", __FILE__, __LINE__);
    }
    // The client goes once nothing of it waits on the service (the profile read that a flags
    // refresh starts may still be on its way).
    ~ConsoleFixture()
    {
        if (!QTest::qWaitFor([this] { return *openRequests == 0; }, 10'000))
            QTest::qFail("the client still waits for the service", __FILE__, __LINE__);
    }
};

} // namespace tavro::test
