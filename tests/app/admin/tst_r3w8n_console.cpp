// The console's base: query encoding, the role table, the request path and page pattern, the
// console home over the chat service (roles enforced by the server), and the entry card.
#include "../screens/page_harness.h"
#include "admin/r3w8n_page.h"
#include "console_fixture.h"
#include "test_helpers.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// A console page that sends what the test asks, to watch the shared pattern.
class ProbePage : public R3W8NPageBase {
public:
    using R3W8NPageBase::R3W8NPageBase;
    // Counts the answers that got through; a dropped answer leaves both this and last as they
    // were, which is how the late answer test tells a dropped answer from a used one.
    int answers = 0;
    QJsonObject last;

    // Follows the order a console load needs: beginLoad gives the generation, request carries it,
    // and only an answer that still belongs to that generation reaches endLoad.
    QCoro::Task<void> load(QString path)
    {
        const quint64 generation = beginLoad();
        const auto answer = co_await request(HttpMethod::Get, path, std::nullopt, generation);
        // An empty result means a newer load took over or the page is gone. Return before touching
        // any member: the page may already be destroyed while this coroutine finishes.
        if (!answer)
            co_return;
        ++answers;
        // An answer that carries an error may have no reply, so last falls back to an empty object
        // and the error goes on to endLoad.
        last = answer->reply.value_or(QJsonObject());
        endLoad(answer->error);
    }
    // Hands the fields on in the order given. The result is true when the server accepted the
    // change, and the closing confirm field is added by change, not by the caller.
    QCoro::Task<bool> act(QString path, QList<JsonBody::Field> fields) { return change(std::move(path), std::move(fields)); }
};

} // namespace

class TestR3W8NConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the function of the same name without _data once for each row here, so a new
    // case needs only a new row.
    void queryEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << "" << "";
        // Outer white space, line breaks included, goes before encoding. Encoding first would turn
        // the two leading spaces into "++" and search for something else.
        QTest::newRow("trimmed, inner space is +") << "  ali ce \n" << "ali+ce";
        QTest::newRow("unreserved stay") << "aZ09-._~" << "aZ09-._~";
        // A literal plus must become %2B, since a bare + in the query already stands for a space.
        QTest::newRow("delimiters") << "a+b&c=d/e?f#g%" << "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25";
        // Escapes are made per UTF-8 byte: each of the two characters takes three bytes, which
        // gives six escapes.
        QTest::newRow("utf-8 bytes") << "张三" << "%E5%BC%A0%E4%B8%89";
    }
    void queryEncoding()
    {
        QFETCH(QString, text);
        QTEST(consoleQuery(text), "encoded");
    }

    void idsArePathSegments()
    {
        // Unlike the query form, a path segment writes a space as %20, and a slash in an id is
        // escaped so that it can't split the path in two.
        QCOMPARE(consoleSegment("c/1?x#y"), QStringLiteral("c%2F1%3Fx%23y"));
        QCOMPARE(consoleSegment("会话 1"), QStringLiteral("%E4%BC%9A%E8%AF%9D%201"));
        // Dots are unreserved, so encoding would leave ".." unchanged and the path would climb one
        // level. It is refused with an exception instead.
        QVERIFY_THROWS_EXCEPTION(StateError, consoleSegment(".."));
    }

    void replyReading()
    {
        const QJsonObject reply = QJsonDocument::fromJson(
            R"({"users": [{"a": 1}, 7, null, {"b": 2}], "n": 12, "f": 1.5, "s": "x", "t": true})").object();
        // Entries that aren't objects are skipped rather than read as empty ones: of the four, 7
        // and null fall out and two remain.
        QCOMPARE(replyList(reply, QLatin1String("users")).size(), 2);
        QVERIFY(replyList(reply, QLatin1String("missing")).isEmpty());
        // A whole number is written without a decimal part, although JSON has one number type; 1.5
        // keeps its fraction. A missing key reads as empty text, not as an error.
        QCOMPARE(replyText(reply["n"]), QStringLiteral("12"));
        QCOMPARE(replyText(reply["f"]), QStringLiteral("1.5"));
        QCOMPARE(replyText(reply["s"]), QStringLiteral("x"));
        QCOMPARE(replyText(reply["t"]), QStringLiteral("true"));
        QCOMPARE(replyText(reply["missing"]), QString());
    }

    void roleTable_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("adminsTile");
        QTest::newRow("super") << "super" << true << true;
        QTest::newRow("admin") << "admin" << true << false;
        QTest::newRow("ops") << "ops" << true << false;
        QTest::newRow("none") << "" << false << false;
        QTest::newRow("other word") << "root" << false << false;
        // Roles are matched exactly. An unknown word or another case gets no card, but
        // consoleTiles still gives such a role the four common tiles, so the tile list alone is no
        // permission check.
        QTest::newRow("case matters") << "Super" << false << false;
    }
    void roleTable()
    {
        QFETCH(QString, role);
        QTEST(consoleEntryShown(role), "card");
        using T = R3W8NTile::Tile;
        // The whole list is compared, so order counts: the administrators' tile belongs between
        // Users and Stats, not at the end.
        QList<T> expected{T::Records, T::Users};
        // The tag is a char pointer; comparing it with a QByteArray compares the text, where two
        // plain pointers would compare addresses.
        if (QTest::currentDataTag() == QByteArray("super"))
            expected.append(T::Admins);
        expected.append({T::Stats, T::Official});
        QCOMPARE(consoleTiles(role), expected);
        QTEST(consoleTiles(role).contains(T::Admins), "adminsTile");
    }

    void tileTableOpensEachPage()
    {
        QCOMPARE(consoleTileInfo(R3W8NTile::Tile::Records).page, QStringLiteral("R3W8NRecordsPage.qml"));
        QCOMPARE(consoleTileInfo(R3W8NTile::Tile::Admins).title, QStringLiteral("管理员管理"));
        QCOMPARE(consoleTileInfo(R3W8NTile::Tile::Official).subtitle, QStringLiteral("授予或取消内部认证"));
    }

    // The console home as each account sees it: the server's answer decides.
    void homeBySessionRole_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QString>("error");
        // The super administrator gets one tile more than the other roles, five against four. The
        // phase is stored as an int to match its column type.
        QTest::newRow("super") << "root" << int(R3W8NPageState::Phase::Tiles) << 5 << QString();
        QTest::newRow("ops") << "ops" << int(R3W8NPageState::Phase::Tiles) << 4 << QString();
        QTest::newRow("no role: refused") << "carol" << int(R3W8NPageState::Phase::Failed) << 0
                                          << QStringLiteral("无权访问该资源。");
        // An empty account name leaves the fixture signed out, so the page must fail with the
        // sign-in text and not with the refusal above.
        QTest::newRow("signed out") << "" << int(R3W8NPageState::Phase::Failed) << 0 << QStringLiteral("未登录。");
    }
    void homeBySessionRole()
    {
        QFETCH(QString, account);
        ConsoleFixture f(account);
        R3W8NPageState home;
        QCOMPARE(home.phase(), R3W8NPageState::Phase::Waiting);
        // Setting the account starts the load at once. Were it put off, the wait below could pass
        // before anything was asked, and the phase would still be Waiting.
        home.setAuth(f.auth.get());
        QTRY_VERIFY(!home.loading());
        QTEST(int(home.phase()), "phase");
        QTEST(int(home.tiles().size()), "tiles");
        QTEST(home.errorText(), "error");
    }

    void sessionWithoutRoleKeepsWaiting()
    {
        ConsoleFixture f;
        f.server.route("GET", "/admin-api/r3w8n/session", [](const RecordedRequest &) {
            // The answer succeeds, but the role is a number instead of text. The page treats that
            // as no role yet: loading ends, the phase stays Waiting and no error is set.
            return FakeReply::json(200, QJsonObject{{"role", 3}});
        });
        R3W8NPageState home;
        home.setAuth(f.auth.get());
        QTRY_VERIFY(!home.loading());
        QCOMPARE(home.phase(), R3W8NPageState::Phase::Waiting);
        QVERIFY(home.errorText().isNull());
    }

    // Every console route refuses an account without a role, whatever it asks for.
    void serverRefusesEveryConsoleRouteWithoutRole()
    {
        ConsoleFixture f("carol");
        // The account is itself a member of this conversation, so being a participant must not
        // open the console's view of it.
        f.store.addConversation("c1", "carol", "dave");
        const QStringList paths{"session", "messages?grouped=true&q=", "conversations/c1/messages?grouped=true",
                                "attachments/a1", "users?q=", "admins", "official?q=", "stats/memory",
                                "stats/storage"};
        for (const QString &path : paths) {
            auto out = observe(f.auth->authorized(HttpMethod::Get, consolePath(path)));
            QTRY_VERIFY(out->done);
            QVERIFY2(out->error, qPrintable(path));
            // The recorded path holds no query, so the part from "?" on is cut off: "users?q=" is
            // compared as "users".
            QCOMPARE(f.server.requests().last().path, "/admin-api/r3w8n/" + path.section('?', 0, 0));
        }
        for (const RecordedRequest &r : f.server.requests()) {
            if (r.path.startsWith("/admin-api/"))
                QVERIFY(r.path.startsWith("/admin-api/r3w8n/"));
        }
    }

    void lateAnswersAreDropped()
    {
        ConsoleFixture f;
        QList<int> order;
        // A held reply keeps the connection open without answering, so the first load stays
        // pending until its time limit.
        f.server.route("GET", "/admin-api/r3w8n/slow", [](const RecordedRequest &) { return FakeReply::held(); });
        f.server.route("GET", "/admin-api/r3w8n/fast", [](const RecordedRequest &) {
            return FakeReply::json(200, QJsonObject{{"which", "fast"}});
        });
        auto page = std::make_unique<ProbePage>();
        page->setAuth(f.auth.get());

        // A newer load supersedes the older one: its answer alone counts, and the older one's
        // failure (its time limit passing) changes nothing.
        auto slow = observe(page->load("slow"));
        // Wait until the slow request has reached the server; otherwise the second load could
        // start before there was anything in flight to supersede.
        QTRY_COMPARE(f.server.openHeldConnections(), 1);
        spawn(page->load("fast"));
        QTRY_COMPARE(page->answers, 1);
        QCOMPARE(page->last["which"].toString(), QStringLiteral("fast"));
        QVERIFY(!page->loading());
        // The fixture's clock moves only when told to, so the slow request reaches its limit
        // without a real wait.
        f.clock.advance(ApiClient::kRequestTimeoutMs);
        QTRY_VERIFY(slow->done);
        QCOMPARE(page->answers, 1);
        QVERIFY(page->errorText().isNull());

        // A page closed before its answer: nothing happens when the answer comes.
        auto out = observe(page->load("fast"));
        // Destroys the page while its load is suspended. The coroutine must still finish, and
        // without an error, though the object it was called on no longer exists.
        page.reset();
        QTRY_VERIFY(out->done);
        QVERIFY(!out->error);
    }

    void changesCarryConfirmAfterTheirFields()
    {
        ConsoleFixture f;
        f.server.route("POST", "/admin-api/r3w8n/users/ban", [](const RecordedRequest &) {
            return FakeReply::json(200, QJsonObject());
        });
        f.server.route("POST", "/admin-api/r3w8n/admins/grant", [](const RecordedRequest &) {
            return FakeReply::json(409, QJsonObject{{"error", QJsonObject{{"code", "already_admin"}, {"message", "该用户已是管理员。"}}}});
        });
        ProbePage page;
        page.setAuth(f.auth.get());
        QSignalSpy snacks(&page, &R3W8NPageBase::snack);
        QList<JsonBody::Field> ban{{"public_id", "carol"}, {"banned", true}};
        QVERIFY(QCoro::waitFor(page.act("users/ban", ban)));
        // The raw bytes are compared because field order matters here. A QJsonObject would sort
        // its keys and put confirm before public_id.
        QCOMPARE(f.server.requests().last().body, QByteArray(R"({"public_id":"carol","banned":true,"confirm":true})"));
        QCOMPARE(snacks.size(), 0);
        QList<JsonBody::Field> grant{{"public_id", "carol"}};
        // A refused change returns false and shows the server's own message once in the snack bar;
        // the accepted one before it showed nothing.
        QVERIFY(!QCoro::waitFor(page.act("admins/grant", grant)));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks[0][0].toString(), QStringLiteral("该用户已是管理员。"));
    }

    void entryCardFollowsTheAccountRole_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("shown");
        QTest::newRow("super") << "root" << true;
        QTest::newRow("ops") << "ops" << true;
        QTest::newRow("plain") << "carol" << false;
    }
    void entryCardFollowsTheAccountRole()
    {
        QFETCH(QString, account);
        QFETCH(bool, shown);
        ConsoleFixture f(account);
        PageHarness me("MeTab", {{"auth", QVariant::fromValue(f.auth.get())}}, QSize(720, 900));
        QTRY_COMPARE(me.shows("r3w8nEntry"), shown);
        auto *entry = me.find("r3w8nEntry");
        if (shown) {
            // The card keeps a width to height ratio of 3.2, compared to one decimal: 320 by 100
            // gives 32.
            QCOMPARE(qRound(entry->width() / entry->height() * 10), 32);
            // The signal is declared in QML and has no C++ member to point at, so the spy needs
            // the string form.
            QSignalSpy opened(me.root.get(), SIGNAL(consoleRequested()));
            me.click("r3w8nEntry");
            QCOMPARE(opened.size(), 1);
            me.screenshot(QStringLiteral("r3w8n-entry-%1").arg(account));
        }
    }

    void entryCardTakesNoRoomWithoutRole()
    {
        ConsoleFixture f("carol");
        PageHarness card("R3W8NEntry", {{"auth", QVariant::fromValue(f.auth.get())}}, QSize(460, 400));
        // Wait for the account request first. Before the role is known the card may be hidden
        // anyway, and the checks below would pass without proving anything.
        QTRY_VERIFY(f.server.requestsTo("/auth/me").size() >= 1);
        card.settle();
        QCOMPARE(card.root->implicitHeight(), 0.0);
        QVERIFY(!card.root->isVisible());
    }

    void homePageShowsTiles_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("super light wide") << "root" << false << QSize(1100, 720);
        QTest::newRow("ops dark narrow") << "ops" << true << QSize(380, 720);
        QTest::newRow("refused light") << "carol" << false << QSize(700, 500);
    }
    void homePageShowsTiles()
    {
        QFETCH(QString, account);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        ConsoleFixture f(account);
        PageHarness home("R3W8NPage", {{"auth", QVariant::fromValue(f.auth.get())}}, size, dark);
        if (account == u"carol") {
            QTRY_VERIFY(home.shows("r3w8nError"));
            QCOMPARE(home.textOf("r3w8nError"), QStringLiteral("无权访问该资源。"));
            QVERIFY(!home.shows("r3w8nTiles"));
        } else {
            QTRY_VERIFY(home.shows("r3w8nTile-0"));
            // Account ops has four tiles, so a third one exists in its list, yet this name must
            // not show. The number therefore goes with the tile itself, not with its place in the
            // list.
            QCOMPARE(home.shows("r3w8nTile-2"), account == u"root");
            QCOMPARE(home.textOf("r3w8nTile-0"), QStringLiteral("聊天记录"));
        }
        home.screenshot(QStringLiteral("r3w8n-home-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
    }
};

QTEST_MAIN(TestR3W8NConsole)
#include "tst_r3w8n_console.moc"
