// The console's users, administrators, official-accounts and statistics pages over a scripted
// wire: what each sends (paths, queries, exact bodies), what it shows of the replies, and what
// it does with failures and late answers.
#include "admin/admin_accounts.h"
#include "admin/admin_admins.h"
#include "admin/admin_official.h"
#include "admin/admin_stats.h"
#include "admin/admin_users.h"
#include "auth_fixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The id and name are inserted last, so they win over the same keys in `extra`. `extra` is taken
// by value, so the caller's object stays as it was.
QJsonObject user(const QString &publicId, const QString &name, QJsonObject extra = {})
{
    extra.insert("public_id", publicId);
    extra.insert("display_name", name);
    return extra;
}

// No users gives an empty "users" array rather than a missing key, which is how a search without
// matches is answered.
QJsonObject usersReply(const QList<QJsonObject> &users)
{
    QJsonArray list;
    for (const QJsonObject &u : users)
        list.append(u);
    return QJsonObject{{"users", list}};
}

// The console fixture: a signed-in account whose requests the test answers.
struct Console : AuthFixture {
    // Nothing is scripted here beyond the sign-in. A request without a scripted reply stays open
    // until the test fails it, which lateAnswers() relies on.
    Console() { signIn(); }

    // The console requests sent since the last forget(): "METHOD path?query body".
    QStringList sent() const { return all().mid(skipped); }
    // The transport's log is kept; this only moves the mark from which sent() starts, so later
    // checks can count new requests alone.
    void forget() { skipped = int(all().size()); }

    // Counts console requests, not all requests: it indexes the filtered list from all(), so
    // sign-in traffic does not shift it.
    int skipped = 0;
    // Path and query are kept in their encoded form, because a decoded one would hide the
    // difference between a space sent as "+" and a real plus sent as "%2B".
    QStringList all() const
    {
        const QString prefix = "/api/admin-api/r3w8n/";
        QStringList out;
        for (const auto &r : transport->requests()) {
            const QString path = r.url.path(QUrl::FullyEncoded);
            if (!path.startsWith(prefix))
                continue;
            QString line = QString::fromLatin1(r.method) + ' ' + path.mid(prefix.size());
            if (r.url.hasQuery())
                line += '?' + r.url.query(QUrl::FullyEncoded);
            // A request without a body ends after its path or query with no trailing space, so the
            // expected strings can be written plainly.
            if (r.body && !r.body->isEmpty())
                line += ' ' + QString::fromUtf8(*r.body);
            out.append(line);
        }
        return out;
    }
};

// Takes one column out of the rows as text. Booleans become "true" or "false", and a missing key
// becomes an empty string, so a misspelt key shows up as a mismatch instead of a crash.
QStringList field(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(key).toString());
    return out;
}

} // namespace

// The page states run here without any QML. A test scripts replies by method and path, calls the
// state as a page would, then compares the request log and the exposed rows. Scripted replies are
// handled within the call that sends the request, so the checks need no waiting.
class TestAdminAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prompts_data()
    {
        using adminaccounts::Change;
        // The enum travels through the table as an int and is cast back in prompts().
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("ban") << int(Change::Ban) << "封禁账号" << "封禁后 Bob 将无法登录，聊天记录会保留。\nTavro：bob";
        QTest::newRow("unban") << int(Change::Unban) << "解除封禁" << "解除后 Bob 可以重新登录。\nTavro：bob";
        // The two administrator prompts name the account by public id alone, so the display name
        // passed in does not appear in them.
        QTest::newRow("grant admin") << int(Change::GrantAdmin) << "开通管理员" << "确认让 bob 成为普通管理员？";
        QTest::newRow("revoke admin") << int(Change::RevokeAdmin) << "取消管理员" << "取消后 bob 会立即退出登录。";
        QTest::newRow("grant official") << int(Change::GrantOfficial) << "授予官方认证" << "Bob\nTavro：bob";
        QTest::newRow("remove official") << int(Change::RemoveOfficial) << "取消官方认证" << "Bob\nTavro：bob";
    }
    // Dialogs that name a display name (anyone can take "Bob") also name the public id.
    void prompts()
    {
        QFETCH(int, change);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The id comes before the display name. Both are strings, so swapping them would still
        // compile; the texts, with "bob" and "Bob" in set places, catch it.
        const auto p = adminaccounts::prompt(adminaccounts::Change(change), "bob", "Bob");
        QCOMPARE(p.title, title);
        QCOMPARE(p.text, text);
    }

    void queryEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        // Blanks at both ends go, including the tab, while the space inside the text is kept and
        // sent as a plus.
        QTest::newRow("trimmed, space as plus") << "  bob smith \t" << "bob+smith";
        QTest::newRow("unreserved stay") << "a-b.c_d~e" << "a-b.c_d~e";
        // A typed plus must become "%2B", since a bare one would be read as a space. The "&", "="
        // and "#" would otherwise end the value or the query early.
        QTest::newRow("reserved are encoded") << "a+b&c=d/e?#%" << "a%2Bb%26c%3Dd%2Fe%3F%23%25";
        // Each character is three bytes in UTF-8, so two characters give six escapes.
        QTest::newRow("UTF-8 bytes") << "小明" << "%E5%B0%8F%E6%98%8E";
        QTest::newRow("empty") << "   " << "";
    }
    void queryEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        Console c;
        c.reply("GET /admin-api/r3w8n/users", 200, usersReply({}));
        AdminUsersState users;
        users.setAuth(c.auth.get());
        users.setQuery(text);
        users.search();
        // The "q=" key is expected for each row of the table, whatever trimming leaves of the
        // text.
        QCOMPARE(c.sent(), QStringList{"GET users?q=" + query});
    }

    void userRows()
    {
        Console c;
        // The flags have to be real JSON booleans. carol's "yes" and 1 count as false, and dan has
        // neither key, so both are shown as not banned and offline. bob is banned although his
        // status says "正常".
        c.reply("GET /admin-api/r3w8n/users", 200,
                usersReply({user("bob", "Bob", {{"banned", true}, {"status", "正常"}, {"online", true}}),
                            user("carol", "Carol", {{"banned", "yes"}, {"status", "正常"}, {"online", 1}}),
                            user("dan", "Dan", {{"status", "注销中"}})}));
        AdminUsersState users;
        users.setAuth(c.auth.get());
        QVERIFY(c.sent().isEmpty()); // nothing until the first search
        // Before any search the phase is already Rows, with no rows to show, so the page does not
        // spin while it waits for the user.
        QCOMPARE(users.phase(), AdminUsersState::Phase::Rows);
        users.search();
        QCOMPARE(users.phase(), AdminUsersState::Phase::Rows);
        const QVariantList rows = users.users();
        // The ban takes the place of the status text for bob; dan's own status passes through
        // unchanged.
        QCOMPARE(field(rows, "subtitle"),
                 (QStringList{"bob · 已封禁 · 在线", "carol · 正常 · 离线", "dan · 注销中 · 离线"}));
        // The button follows the banned flag alone, so an account with another status is still
        // offered a ban.
        QCOMPARE(field(rows, "action"), (QStringList{"解除", "封禁", "封禁"}));
        QCOMPARE(field(rows, "name"), (QStringList{"Bob", "Carol", "Dan"}));
    }

    // A ban sends the exact body, then searches again with what the field holds now.
    void banThenReload()
    {
        Console c;
        c.reply("GET /admin-api/r3w8n/users", 200, usersReply({user("bob", "Bob")}));
        c.reply("POST /admin-api/r3w8n/users/ban", 200, QJsonObject{{"ok", true}});
        AdminUsersState users;
        users.setAuth(c.auth.get());
        users.setQuery("bob");
        users.search();
        // The field changes after the search but no new search is run, which separates "the last
        // query sent" from "the text held now".
        users.setQuery("bo");
        users.ban("bob", true);
        users.ban("bob", false);
        // Bodies are compared as text, so the order of the keys counts as well as their values.
        // Each POST is followed by its own reload before the next change goes out, and both
        // reloads use "bo".
        QCOMPARE(c.sent(), (QStringList{"GET users?q=bob", R"(POST users/ban {"public_id":"bob","banned":true,"confirm":true})",
                                        "GET users?q=bo", R"(POST users/ban {"public_id":"bob","banned":false,"confirm":true})",
                                        "GET users?q=bo"}));
    }

    void failures()
    {
        Console c;
        // The error code is one the client has no reason to know, so the check below asks only
        // that some text is shown.
        c.reply("GET /admin-api/r3w8n/users", 500, QJsonObject{{"error", QJsonObject{{"code", "x"}}}});
        c.reply("POST /admin-api/r3w8n/users/ban", 403,
                QJsonObject{{"error", QJsonObject{{"code", "forbidden"}, {"message", "没有管理权限。"}}}});
        AdminUsersState users;
        QSignalSpy snack(&users, &AdminUsersState::snack);
        users.setAuth(c.auth.get());
        users.search();
        QCOMPARE(users.phase(), AdminUsersState::Phase::Failed);
        QVERIFY(!users.errorText().isEmpty());
        // Drops the failed search from the count, so that the single request checked at the end
        // can only be the ban.
        c.forget();
        users.ban("bob", true);
        QCOMPARE(snack.size(), 1);
        // The shown text is the client's own wording for "forbidden", not the message in the
        // reply. A failed change is reported through the signal, while a failed search sets the
        // phase and errorText.
        QCOMPARE(snack.first().first().toString(), QStringLiteral("无权访问该资源。"));
        QCOMPARE(c.sent().size(), 1); // no reload after a failed change
    }

    // While a search is out the page spins; an older search answering late changes nothing,
    // and neither does an answer reaching a page that has gone.
    void lateAnswers()
    {
        Console c;
        AdminUsersState users;
        users.setAuth(c.auth.get());
        users.setQuery("old");
        users.search(); // held
        QCOMPARE(users.phase(), AdminUsersState::Phase::Loading);
        // Scripting a reply serves requests sent from now on; the search for "old" stays open, so
        // two searches overlap.
        c.reply("GET /admin-api/r3w8n/users", 200, usersReply({user("new", "New")}));
        users.setQuery("new");
        users.search();
        QCOMPARE(users.phase(), AdminUsersState::Phase::Rows);
        // This fails the request for "old". If the state accepted it, the phase would turn to
        // Failed and the newer rows would be lost.
        c.transport->failOpen();
        QCOMPARE(users.phase(), AdminUsersState::Phase::Rows);
        QCOMPARE(field(users.users(), "publicId"), QStringList{"new"});

        // The users path was given a reply above, so it has to be held again or the next search
        // would be answered at once.
        c.hold("GET /admin-api/r3w8n/users");
        auto gone = std::make_unique<AdminUsersState>();
        gone->setAuth(c.auth.get());
        gone->search();
        // The state is destroyed while its request is still open. There is no value left to
        // compare, so the test passes if the late answer touches no freed object.
        gone.reset();
        c.transport->failOpen(); // the answer arrives after the page went: nothing happens
    }

    void admins()
    {
        Console c;
        // ann's role is "ops" and her "official" key is missing: any difference between the two
        // rows comes from the role and from how an absent flag reads.
        c.reply("GET /admin-api/r3w8n/admins", 200,
                QJsonObject{{"admins", QJsonArray{QJsonObject{{"public_id", "root"}, {"display_name", "Root"}, {"role", "super"},
                                                              {"official", true}},
                                                  QJsonObject{{"public_id", "ann"}, {"display_name", "Ann"}, {"role", "ops"}}}}});
        // The three forms a role can take in a search reply: a name, null and absent. Null and
        // absent both mean that the account may be made an administrator.
        c.reply("GET /admin-api/r3w8n/users", 200,
                usersReply({user("ann", "Ann", {{"admin_role", "ops"}}), user("bob", "Bob", {{"admin_role", QJsonValue()}}),
                            user("cy", "Cy")}));
        c.reply("POST /admin-api/r3w8n/admins/grant", 200, QJsonObject{});
        c.reply("POST /admin-api/r3w8n/admins/revoke", 200, QJsonObject{});
        AdminAdminsState page;
        page.setAuth(c.auth.get()); // loads at once
        const QVariantList admins = page.admins();
        QCOMPARE(field(admins, "subtitle"), (QStringList{"root · 超级管理员", "ann · 管理员"}));
        // The super administrator cannot be revoked, so the flag that gives a row its button is
        // false for root.
        QCOMPARE(field(admins, "revocable"), (QStringList{"false", "true"}));
        QCOMPARE(field(admins, "official"), (QStringList{"true", "false"}));
        // Setting the controller loads the administrators but runs no search, so there are no
        // candidates yet.
        QVERIFY(page.candidates().isEmpty());

        page.setQuery(" b ");
        page.search();
        QCOMPARE(field(page.candidates(), "publicId"), (QStringList{"bob", "cy"})); // administrators left out
        // The flag picks the route: true posts to grant, false to revoke. The body has no field
        // for the role or the direction.
        page.changeRole("bob", true);
        page.changeRole("ann", false);
        // Each change reloads the list of administrators only. The query is trimmed, so " b " goes
        // out as "b".
        QCOMPARE(c.sent(), (QStringList{"GET admins", "GET users?q=b", R"(POST admins/grant {"public_id":"bob","confirm":true})",
                                        "GET admins", R"(POST admins/revoke {"public_id":"ann","confirm":true})", "GET admins"}));
        // The search is not run again: bob still shows 开通 until the next search.
        QCOMPARE(field(page.candidates(), "publicId"), (QStringList{"bob", "cy"}));
    }

    void adminFailures()
    {
        Console c;
        c.reply("GET /admin-api/r3w8n/admins", 200, QJsonObject{{"admins", QJsonArray{}}});
        c.reply("GET /admin-api/r3w8n/users", 200, usersReply({user("bob", "Bob")}));
        AdminAdminsState page;
        QSignalSpy snack(&page, &AdminAdminsState::snack);
        page.setAuth(c.auth.get());
        page.search();
        // Replaces the earlier reply, so the same search that just succeeded now fails with
        // results already on the page.
        c.reply("GET /admin-api/r3w8n/users", 500, QJsonObject{});
        page.search();
        QCOMPARE(snack.size(), 1);
        QCOMPARE(field(page.candidates(), "publicId"), QStringList{"bob"}); // results stay
        // errorText belongs to the list of administrators, which loaded well. A failed search is
        // told through the signal instead, so it does not replace the page with an error.
        QVERIFY(page.errorText().isEmpty());

        c.reply("POST /admin-api/r3w8n/admins/grant", 403,
                QJsonObject{{"error", QJsonObject{{"code", "forbidden"}, {"message", "x"}}}});
        // With the log cleared, one request after the refused grant means that the list was not
        // loaded again.
        c.forget();
        page.changeRole("bob", true);
        QCOMPARE(snack.size(), 2);
        QCOMPARE(c.sent().size(), 1);

        c.reply("GET /admin-api/r3w8n/admins", 403, QJsonObject{{"error", QJsonObject{{"code", "forbidden"}}}});
        // A new state is used because the list is loaded when the controller is set; here that
        // first load is refused, and the text goes to errorText.
        AdminAdminsState refused;
        refused.setAuth(c.auth.get());
        QCOMPARE(refused.errorText(), QStringLiteral("无权访问该资源。"));
    }

    void official()
    {
        Console c;
        c.reply("GET /admin-api/r3w8n/official", 500, QJsonObject{});
        c.reply("POST /admin-api/r3w8n/official", 200, QJsonObject{});
        AdminOfficialState page;
        page.setAuth(c.auth.get());
        // Setting the controller alone sends nothing on this page, as on the users page.
        QVERIFY(c.sent().isEmpty());
        page.setQuery("x");
        page.search();
        QVERIFY(!page.errorText().isEmpty());
        // cy's flag is the string "true", which does not count as verified, so the row offers
        // verification.
        c.reply("GET /admin-api/r3w8n/official", 200,
                usersReply({user("bob", "Bob", {{"official", true}}), user("cy", "Cy", {{"official", "true"}})}));
        page.search();
        QVERIFY(page.errorText().isEmpty()); // a good search clears the old failure
        QCOMPARE(field(page.users(), "action"), (QStringList{"取消", "认证"}));
        // Only the id is passed in, so the display name in the text comes from the rows of the
        // last search.
        QCOMPARE(page.verifyPrompt("bob", false).toMap().value("text").toString(), QStringLiteral("Bob\nTavro：bob"));
        page.setVerified("bob", false);
        // Skips the failed and the good search; what is left is the change and the reload, which
        // keeps the query "x".
        QCOMPARE(c.sent().mid(2), (QStringList{R"(POST official {"public_id":"bob","verified":false,"confirm":true})",
                                               "GET official?q=x"}));
    }

    void stats()
    {
        Console c;
        c.reply("GET /admin-api/r3w8n/stats/memory", 200,
                QJsonObject{{"scope", "host"}, {"server", "api-1"}, {"trend_status", "ready"},
                            {"trend", QJsonArray{QJsonArray{"2026-12-01T00:00:00Z", 0.1}, QJsonArray{"2026-12-01T00:01:00Z", 0.2}}}});
        c.reply("GET /admin-api/r3w8n/stats/storage", 200,
                QJsonObject{{"ranking", QJsonArray{QJsonObject{{"rank", 1}, {"display_name", "Bob"}, {"used_bytes", 2048},
                                                               {"quota_bytes", 4096}}}}});
        AdminStatsState page;
        // Unlike the search pages, this one starts in Loading, since it fetches its data as soon
        // as it has a controller.
        QCOMPARE(page.phase(), AdminStatsState::Phase::Loading);
        page.setAuth(c.auth.get());
        // Both requests go out together, memory first, and the page is shown once both have
        // answered.
        QCOMPARE(c.sent(), (QStringList{"GET stats/memory", "GET stats/storage"}));
        QCOMPARE(page.phase(), AdminStatsState::Phase::Shown);
        // The reply has no uptime, which gives a dash in place of the hours, and no host name, so
        // the server name is used.
        QCOMPARE(page.identityLine(), QStringLiteral("主机名 api-1 · 系统已运行 — 小时"));
        QVERIFY(page.showsChart());
        QVERIFY(page.trendReady());
        // Without a "trend_samples" field the count falls back to the two points in the list.
        QCOMPARE(page.trendCaption(), QStringLiteral("最近 24 小时 CPU · 2次"));
        QCOMPARE(field(page.ranking(), "usage"), QStringList{"2.0 KiB / 4.0 KiB"});

        // Either request failing shows only its text.
        c.reply("GET /admin-api/r3w8n/stats/storage", 403, QJsonObject{{"error", QJsonObject{{"code", "forbidden"}}}});
        AdminStatsState refused;
        // The memory reply is still scripted as a success, so the refused ranking alone is enough
        // to fail the page.
        refused.setAuth(c.auth.get());
        QCOMPARE(refused.phase(), AdminStatsState::Phase::Failed);
        QCOMPARE(refused.errorText(), QStringLiteral("无权访问该资源。"));
    }

    // Signed out: the request path refuses before anything is sent.
    void signedOut()
    {
        // The plain fixture is used because Console would sign in from its constructor.
        AuthFixture f;
        AdminStatsState page;
        page.setAuth(f.auth.get());
        QCOMPARE(page.phase(), AdminStatsState::Phase::Failed);
        QCOMPARE(page.errorText(), QStringLiteral("未登录。"));
    }
};

QTEST_MAIN(TestAdminAccounts)
#include "tst_admin_accounts.moc"
