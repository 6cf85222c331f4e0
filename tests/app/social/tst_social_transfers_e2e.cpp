#include "api/http_factory.h"
#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// One signed-in client of the local chat service.
struct Client {
    ManualClock clock;
    StartupDiagnostics diagnostics{&clock};
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<SocialController> social;

    Client(const FakeServer &server, const QString &publicId, const QString &folder)
    {
        auth = std::make_unique<AuthController>(
            AuthController::Dependencies{server.apiBase(), createHttpClient(), &clock, nullptr, &diagnostics});
        const bool signedIn = QCoro::waitFor(auth->login(publicId, "pw"));
        if (!signedIn)
            QTest::qFail("the client did not sign in", __FILE__, __LINE__);
        social = std::make_unique<SocialController>(
            *auth, nullptr, SocialController::Dependencies{&clock, folder + "/drafts", folder, &diagnostics});
    }
};

} // namespace

// Two clients over the local chat service: a file sent by one, in several chunks, downloads
// intact in the other in ranges.
class TestSocialTransfersE2e : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
    }

    void fileReachesTheOtherClientIntact()
    {
        FakeServer server;
        ChatStoreOptions options;
        options.uploadChunkSize = 1024 * 1024;
        FakeChatStore store(server, options);
        store.addUser("alice");
        store.addUser("bob");
        store.addConversation("c1", "alice", "bob");

        QByteArray content(3'500'000, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 31 + i / 997) & 0xff);
        QFile file(_home.filePath("report.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        Client alice(server, "alice", _home.path() + "/alice");
        Client bob(server, "bob", _home.path() + "/bob");
        for (Client *client : {&alice, &bob})
            QCoro::waitFor(client->social->refreshLists());
        QCoro::waitFor(alice.social->openConversation("c1", "bob"));
        const bool sent = QCoro::waitFor(
            alice.social->sendLocalFile(file.fileName(), "report.bin", "file", "application/octet-stream"));
        QVERIFY(sent);
        QCOMPARE(alice.social->transfers()->uploadStatus(), "文件已发送");

        QCoro::waitFor(bob.social->openConversation("c1", "alice"));
        QCOMPARE(bob.social->thread()->messages().size(), 1);
        const ChatMessage received = bob.social->thread()->messages().constFirst();
        QVERIFY(received.attachment());
        QCOMPARE(received.attachment()->filename(), "report.bin");
        QCOMPARE(received.attachment()->sizeBytes(), content.size());

        const Transfers::CardDownload outcome =
            QCoro::waitFor(bob.social->downloadFileCard(received.attachment()->id(), "report.bin"));
        QCOMPARE(outcome, Transfers::CardDownload::Downloaded);
        QVERIFY(bob.social->transfers()->bytes(received.attachment()->id()) == content);
    }

private:
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(TestSocialTransfersE2e)
#include "tst_social_transfers_e2e.moc"
