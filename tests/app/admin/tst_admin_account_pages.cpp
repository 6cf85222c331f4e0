// The console's users, administrators, official-accounts and statistics pages on screen: the
// search, the confirmation and what it sends, the states; with TAVRO_SCREENSHOTS set, each page
// is written out light and dark, narrow and wide.
#include "../screens/page_harness.h"
#include "auth_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The status stays "正常" even for a banned account, so a page has to read the banned flag to tell
// the two apart. Leaving out the role sends "admin_role" as JSON null, which marks an account that
// is no administrator.
QJsonObject userMap(const QString &publicId, const QString &name, bool banned, bool online, bool official,
                    const QJsonValue &role = QJsonValue())
{
    return QJsonObject{{"public_id", publicId}, {"display_name", name}, {"banned", banned}, {"status", "正常"},
                       {"online", online},      {"official", official}, {"admin_role", role}};
}

// A signed-in account answering the console's requests with a small service's worth of data.
struct ConsoleWire : AuthFixture {
    // Every reply is scripted before a page exists, because a page may send its first request as
    // soon as it receives the auth controller.
    ConsoleWire()
    {
        signIn();
        // The three accounts cover the row variants: bob is plain and online, carol is banned and
        // official with a name long enough to strain a narrow layout, and ann holds a role. The
        // same list answers both the users and the official search.
        const QJsonArray users{userMap("bob", "Bob", false, true, false),
                               userMap("carol", "Carol Zhang 张晓晨（运营部，负责内容审核与官方账号的日常维护）", true, false, true),
                               userMap("ann", "Ann", false, false, false, "admin")};
        reply("GET /admin-api/r3w8n/users", 200, QJsonObject{{"users", users}});
        reply("GET /admin-api/r3w8n/official", 200, QJsonObject{{"users", users}});
        // ann has no "official" key here, so the page also meets a record with that field absent.
        reply("GET /admin-api/r3w8n/admins", 200,
              QJsonObject{{"admins", QJsonArray{QJsonObject{{"public_id", "root"}, {"display_name", "Root"}, {"role", "super"},
                                                            {"official", true}},
                                                QJsonObject{{"public_id", "ann"}, {"display_name", "Ann"}, {"role", "admin"}}}}});
        // The ban is accepted but the scripted user list does not change, so the reload after it
        // shows bob as before. Tests here can check what was sent, not a changed row.
        reply("POST /admin-api/r3w8n/users/ban", 200, QJsonObject{});
        QJsonArray trend;
        // A fixed end time and a computed load keep the curve the same from run to run. Sample
        // 1439 falls on 06:00 and sample 0 on 06:01 the day before, one per minute.
        const QDateTime end(QDate(2026, 12, 18), QTime(6, 0), Qt::UTC);
        for (int i = 0; i < 1440; ++i) {
            // Samples 601 to 639 are left out, so 1401 remain and the neighbours 600 and 640 lie
            // 40 minutes apart, far enough for the chart to break its line.
            if (i > 600 && i < 640)
                continue; // a gap
            // The load stays between about 0.1 and 0.55: a slow wave of 0.2 around 0.3, plus a
            // jitter below 0.05 from the remainder modulo 13.
            const double load = 0.3 + 0.2 * std::sin(i / 120.0) + 0.05 * ((i * 7919) % 13) / 13.0;
            trend.append(QJsonArray{end.addSecs(qint64(i - 1439) * 60).toString(Qt::ISODate), load});
        }
        // The ratios agree with the byte counts beside them, for example 75161927680 /
        // 214748364800 = 0.35. The large counts are written as doubles because they do not fit an
        // int. "trend_samples" follows the array, so it reports 1401 and not 1440.
        reply("GET /admin-api/r3w8n/stats/memory", 200,
              QJsonObject{{"scope", "host"}, {"server", "api-7f9c"}, {"host_name", "tavro-prod-3"}, {"in_container", true},
                          {"uptime", 1296000}, {"sampled_at", "2026-12-18T06:00:00Z"}, {"cpu_ratio", 0.42}, {"cores", 8},
                          {"cpu_scope", "host_proc_stat"}, {"cpu_source", "/proc/stat"}, {"used_ratio", 0.61},
                          {"used_bytes", 10485760000.0}, {"total_bytes", 17179869184.0}, {"source", "/proc/meminfo；宿主机"},
                          {"disk_ratio", 0.35}, {"disk_used", 75161927680.0}, {"disk_total", 214748364800.0},
                          {"container_cpu_percent", 12.5}, {"container_cpu_cores", 2}, {"rx", 153600}, {"tx", 40960},
                          {"network_nic", "eth0"}, {"connections", 37}, {"requests", 120345}, {"errors", 12},
                          {"mean_ms", 18.4}, {"trend", trend}, {"trend_status", "ready"}, {"trend_samples", trend.size()}});
        QJsonArray ranking;
        // Use falls from 4 GiB at rank 1 to a third of a GiB at rank 12, against a quota of 5 GiB,
        // so the bars shrink down the list. Twelve entries are more than the ten the page's
        // ranking keeps.
        for (int i = 1; i <= 12; ++i)
            ranking.append(QJsonObject{{"rank", i}, {"display_name", QString("用户 %1").arg(i)},
                                       {"used_bytes", 1073741824.0 * (13 - i) / 3}, {"quota_bytes", 5368709120.0}});
        reply("GET /admin-api/r3w8n/stats/storage", 200, QJsonObject{{"ranking", ranking}});
    }

    // Lists the console requests in sending order as "METHOD path body". The query is left out, so
    // a search reads "GET users" whatever was typed, and requests outside the console prefix are
    // skipped.
    QStringList sent() const
    {
        QStringList out;
        for (const auto &r : transport->requests()) {
            const QString path = r.url.path(QUrl::FullyEncoded);
            // 21 is the length of the prefix tested above; the two must change together or the
            // paths come out cut in the wrong place.
            if (path.startsWith("/api/admin-api/r3w8n/"))
                out.append(QString::fromLatin1(r.method) + ' ' + path.mid(21) +
                           (r.body && !r.body->isEmpty() ? ' ' + QString::fromUtf8(*r.body) : QString()));
        }
        return out;
    }
};

// The page gets a bare pointer to the controller, so the wire that owns it has to outlive the
// page. The tests declare the wire before the harness, which destroys them in the right order.
QVariantMap pageProperties(AuthController *auth)
{
    return {{"auth", QVariant::fromValue(auth)}};
}

} // namespace

class TestAdminAccountPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The ban dialog names the account by public id too, and 取消 sends nothing.
    void usersPageBans()
    {
        ConsoleWire wire;
        PageHarness h("R3W8NUsersPage", pageProperties(wire.auth.get()));
        // No row exists before the search button is pressed; this page does not load by itself.
        QVERIFY(!h.shows("adminUser-bob"));
        h.click("adminUsersSearchButton");
        QVERIFY(h.shows("adminUser-bob"));
        // carol is banned in the fixture, so her button offers to lift the ban.
        QCOMPARE(h.textOf("adminBan-carol"), QStringLiteral("解除"));
        h.click("adminBan-bob");
        QCOMPARE(h.textOf("r3w8nConfirmText"), QStringLiteral("封禁后 Bob 将无法登录，聊天记录会保留。\nTavro：bob"));
        h.click("r3w8nCancel");
        // Only the search has gone out, which shows that neither opening the dialog nor cancelling
        // it sends anything.
        QCOMPARE(wire.sent(), QStringList{"GET users"});
        h.click("adminBan-bob");
        h.click("r3w8nConfirm");
        // Confirming posts the change and then repeats the search, so the list comes from the
        // server again rather than being edited in place.
        QCOMPARE(wire.sent(), (QStringList{"GET users", R"(POST users/ban {"public_id":"bob","banned":true,"confirm":true})",
                                           "GET users"}));
    }

    void adminsPageHidesAdministratorsFromResults()
    {
        ConsoleWire wire;
        PageHarness h("R3W8NAdminsPage", pageProperties(wire.auth.get()));
        // The administrators appear without a button press, unlike the search results further
        // down.
        QVERIFY(h.shows("adminAdmin-root"));
        QVERIFY(!h.shows("adminRevoke-root")); // super administrators have no button
        QVERIFY(h.shows("adminRevoke-ann"));
        h.click("adminAdminsSearchButton");
        QVERIFY(h.shows("adminGrant-bob"));
        // ann is in the search reply but carries an "admin_role", so no grant button is made for
        // her; bob's role is null and he gets one.
        QVERIFY(!h.shows("adminGrant-ann"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("search"); // the button pressed first, if any
        for (const auto &[page, search] : {std::pair{"Users", "adminUsersSearchButton"},
                                           std::pair{"Admins", "adminAdminsSearchButton"},
                                           std::pair{"Official", "adminOfficialSearchButton"}, std::pair{"Stats", ""}})
            QTest::newRow(page) << QString(page) << QString(search);
    }
    void screenshots()
    {
        QFETCH(QString, page);
        QFETCH(QString, search);
        // Each page is drawn in four combinations, and each starts from a new wire and harness so
        // no state carries over from the picture before.
        for (const bool dark : {false, true}) {
            for (const QSize size : {QSize(400, 760), QSize(1100, 760)}) {
                ConsoleWire wire;
                PageHarness h("R3W8N" + page + "Page", pageProperties(wire.auth.get()), size, dark);
                h.window.setColor(h.theme.background()); // the section page behind it in the app
                if (!search.isEmpty())
                    h.click(search);
                // A failed check returns from the whole slot, so the remaining combinations of
                // this row are then not drawn.
                if (page == "Stats")
                    QVERIFY(h.shows("adminStatsChart"));
                // 500 lies between the two widths used: Users at 400 in dark gives
                // "admin-users-dark-narrow", at 1100 "admin-users-dark-wide".
                const QString name = QStringLiteral("admin-%1-%2-%3").arg(page.toLower(), dark ? "dark" : "light",
                                                                          size.width() < 500 ? "narrow" : "wide");
                h.screenshot(name);
                if (QQuickItem *cards = h.find("adminStatsCards")) { // and the end of the statistics
                    // Content height less visible height is the furthest scroll position: 1500 of
                    // content in a view of 700 would scroll to 800, with the last card at the
                    // bottom edge.
                    cards->setProperty("contentY", cards->property("contentHeight").toReal() - cards->height());
                    h.screenshot(name + "-end");
                }
            }
        }
    }
};

QTEST_MAIN(TestAdminAccountPages)
#include "tst_admin_account_pages.moc"
