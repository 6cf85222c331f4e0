// The console's account pages against the chat service: the server decides who may ban,
// grant, revoke and verify, and the changes take effect on the accounts.
#include "admin/admin_admins.h"
#include "admin/admin_official.h"
#include "admin/admin_users.h"
#include "api/http_factory.h"
#include "auth/session_store.h"
#include "console_fixture.h"
#include "test_helpers.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

QStringList ids(const QVariantList &rows)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value("publicId").toString());
    return out;
}

// Signs in as `publicId` on a client of its own; the error text, or "" once signed in.
QString signInAs(ConsoleFixture &f, const QString &publicId)
{
    AuthController other(AuthController::Dependencies{f.server.apiBase(), createHttpClient(), &f.clock, nullptr,
                                                      &f.diagnostics});
    const bool ok = QCoro::waitFor(other.login(publicId, "pw"));
    return ok ? QString() : other.errorMessage();
}

} // namespace

class TestAdminConsoleService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void banAndUnban()
    {
        ConsoleFixture f("root");
        AdminUsersState users;
        users.setAuth(f.auth.get());
        users.setQuery("a");
        QCoro::waitFor(users._load());
        QCOMPARE(ids(users.users()), (QStringList{"carol", "dave"}));

        QCoro::waitFor(users._ban("carol", true));
        QVERIFY(f.store.isBanned("carol"));
        QCOMPARE(users.users().first().toMap().value("subtitle").toString(), QStringLiteral("carol · 已封禁 · 离线"));
        QCOMPARE(signInAs(f, "carol"), QStringLiteral("账号已封禁。"));

        QCoro::waitFor(users._ban("carol", false));
        QCOMPARE(signInAs(f, "carol"), QString());
    }

    // Only a super administrator grants and revokes, and nobody revokes a super administrator.
    void roles()
    {
        ConsoleFixture asOps("ops");
        AdminAdminsState opsPage;
        QSignalSpy opsSnack(&opsPage, &AdminAdminsState::snack);
        opsPage.setAuth(asOps.auth.get());
        QCoro::waitFor(opsPage._load());
        QCOMPARE(ids(opsPage.admins()), (QStringList{"root", "ops"}));
        QCoro::waitFor(opsPage._change("carol", true));
        QCOMPARE(opsSnack.size(), 1);

        ConsoleFixture f("root");
        AdminAdminsState page;
        QSignalSpy snack(&page, &AdminAdminsState::snack);
        page.setAuth(f.auth.get());
        QCoro::waitFor(page._search());
        QCOMPARE(ids(page.candidates()), (QStringList{"carol", "dave"}));
        QCoro::waitFor(page._change("dave", true));
        QCOMPARE(ids(page.admins()), (QStringList{"root", "dave", "ops"}));
        QCoro::waitFor(page._change("root", false));
        QCOMPARE(snack.size(), 1);
        QCoro::waitFor(page._change("dave", false));
        QCOMPARE(ids(page.admins()), (QStringList{"root", "ops"}));

        // A user without a role is refused by every console route.
        ConsoleFixture asCarol("carol");
        AdminUsersState refused;
        refused.setAuth(asCarol.auth.get());
        QCoro::waitFor(refused._load());
        QCOMPARE(refused.phase(), AdminUsersState::Phase::Failed);
    }

    void officialVerification()
    {
        ConsoleFixture f("ops");
        AdminOfficialState page;
        page.setAuth(f.auth.get());
        page.setQuery("dave");
        QCoro::waitFor(page._load());
        QCOMPARE(page.users().first().toMap().value("action").toString(), QStringLiteral("认证"));
        QCoro::waitFor(page._set("dave", true));
        QCOMPARE(page.users().first().toMap().value("action").toString(), QStringLiteral("取消"));
    }

    // A change without "confirm": true is refused.
    void unconfirmedChange()
    {
        ConsoleFixture f("root");
        const QJsonObject body{{"public_id", "carol"}, {"banned", true}};
        auto out = observe(f.auth->authorized(HttpMethod::Post, "/admin-api/r3w8n/users/ban", body));
        QTRY_VERIFY(out->done);
        QVERIFY(out->error);
        QVERIFY(!f.store.isBanned("carol"));
    }
};

QTEST_MAIN(TestAdminConsoleService)
#include "tst_admin_console_service.moc"
