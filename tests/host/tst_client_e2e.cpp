// The real tavro_client with the real data/app.so on a virtual X server of its own, against the
// chat service of the development server: it starts, shows its window once the first frame is
// drawn, passes the version gate, settles signed out on the login screen, signs in as a demo
// account typed on the keyboard, and ends with 0 when the window is closed the way the close
// button does it.

#include "demo_seed.h"
#include "fake_chat_store.h"
#include "fake_server.h"
#include "file_helpers.h"
#include "xvfb_display.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ClientEndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void startsShowsAndClosesWithZero();

private:
    int probe(const QStringList &arguments, QByteArray *output = nullptr);

    tavro::test::XvfbDisplay _x;
    QTemporaryDir _profile;
};

void ClientEndToEndTest::initTestCase()
{
    QVERIFY(_profile.isValid());
    QVERIFY2(_x.start(160, 260), "no X display: Xvfb is missing (run scripts/setup) or every number is taken");
}

int ClientEndToEndTest::probe(const QStringList &arguments, QByteArray *output)
{
    return _x.probe(QStringLiteral(X11_PROBE), arguments, output);
}

void ClientEndToEndTest::startsShowsAndClosesWithZero()
{
    QVERIFY(QFile::exists(QStringLiteral(TAVRO_CLIENT)));
    QVERIFY(QFile::exists(QFileInfo(QStringLiteral(TAVRO_CLIENT)).dir().filePath("data/app.so")));

    tavro::test::FakeServer server;
    server.route("GET", "/app/version", [](const tavro::test::RecordedRequest &) {
        return tavro::test::FakeReply::json(200, QJsonObject{{"update_required", false}});
    });
    tavro::test::ChatStoreOptions options;
    options.fixedTokens = false;
    tavro::test::FakeChatStore store(server, options);
    tavro::test::seedDemo(store);
    const tavro::test::DemoAccount demo = tavro::test::demoAccounts().first();

    QProcess client;
    QProcessEnvironment env = tavro::test::programEnvironment();
    env.insert("TAVRO_TEST_API_BASE", server.apiBase());
    env.insert("DISPLAY", _x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LOCALAPPDATA", _profile.path());
    env.insert("HOME", _profile.path());
    env.insert("TAVRO_STATUS_FILE", _profile.filePath("acceptance-status.txt"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(TAVRO_CLIENT), {});
    QVERIFY(client.waitForStarted());
    const QString pid = QString::number(client.processId());

    QByteArray waited;
    QCOMPARE(probe({"mapped", pid, "20000"}, &waited), 0);
    qInfo("first window after %s ms", waited.trimmed().constData());
    QVERIFY(!client.waitForFinished(500)); // it keeps running

    // The version gate passes and the restore finds no session: the login screen.
    const QString status = _profile.filePath("acceptance-status.txt");
    QVERIFY(QTest::qWaitFor([&] { return tavro::test::readFile(status).contains("status=signed_out"); }, 15000));
    QCOMPARE(tavro::test::readFile(status), QByteArray("signed_in=0\npublic_id=\nstatus=signed_out\n"));
    QCOMPARE(server.requestsTo("/app/version").size(), 1);
    const auto version = server.requestsTo("/app/version").first();
    QCOMPARE(version.query.queryItemValue("platform"), QStringLiteral("windows"));
    QCOMPARE(version.query.queryItemValue("version"), QStringLiteral("1.0.7"));

    // Sign in from the keyboard: Tab reaches the user id first, then the password, then the
    // sign-in button, which Space presses.
    const QString keys = QStringLiteral("\\t%1\\t%2\\t ").arg(demo.publicId, demo.password);
    QCOMPARE(probe({"type", pid, keys}), 0);
    QVERIFY(QTest::qWaitFor([&] { return tavro::test::readFile(status).contains("status=ready"); }, 15000));
    QCOMPARE(tavro::test::readFile(status),
             QStringLiteral("signed_in=1\npublic_id=%1\nstatus=ready\n").arg(demo.publicId).toUtf8());
    const auto logins = server.requestsTo("/auth/login");
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().json()["public_id"].toString(), demo.publicId);

    // The signed-in window starts its session against the chat service: the chat list with
    // the seeded conversation, the sync page and the realtime ticket, all with the new token.
    QVERIFY(QTest::qWaitFor([&] { return !server.requestsTo("/conversations").isEmpty(); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return !server.requestsTo("/ws/ticket").isEmpty(); }, 15000));
    const auto lists = server.requestsTo("/conversations");
    QVERIFY(lists.first().header("authorization").value_or(QByteArray()).startsWith("Bearer "));
    if (const QString dir = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(1000);
        probe({"shot", pid, dir + "/e2e-home.ppm"});
    }

    // One close request, as one click on the close button.
    QCOMPARE(probe({"close", pid}), 0);
    QVERIFY(client.waitForFinished(15000));
    QCOMPARE(client.state(), QProcess::NotRunning);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

QTEST_GUILESS_MAIN(ClientEndToEndTest)
#include "tst_client_e2e.moc"
