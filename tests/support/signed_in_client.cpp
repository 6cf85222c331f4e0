/*
 * Signs in through the server first, then builds the social controller on top of that account,
 * both sharing one manual clock and diagnostics.
 */
#include "signed_in_client.h"

#include "api/http_factory.h"
#include "auth/session_store.h"
#include "test_helpers.h"

#include <QTest>

namespace tavro::test {

SignedInClient::SignedInClient(const FakeServer &server, const QString &publicId, const QString &folder,
                               const Adjust &adjust)
{
    auth = std::make_unique<AuthController>(
        AuthController::Dependencies{server.apiBase(), createHttpClient(), &clock, nullptr, &diagnostics});
    if (!QCoro::waitFor(auth->login(publicId, "pw")))
        QTest::qFail("the client did not sign in", __FILE__, __LINE__);
    SocialController::Dependencies deps{&clock, folder + "/drafts", folder, &diagnostics};
    // Runs after the defaults are set, so it can replace them as well as add to them.
    if (adjust)
        adjust(deps);
    social = std::make_unique<SocialController>(*auth, nullptr, std::move(deps));
}

SignedInClient::~SignedInClient()
{
    // Members are destroyed only after this body, so the account and clock still exist while the
    // controller drains.
    QVERIFY2(releaseAndDrain(social), "the social controller still waits for something");
}

} // namespace tavro::test
