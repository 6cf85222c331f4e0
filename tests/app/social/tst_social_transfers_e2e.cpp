/*
 * Drives two clients through one local chat service and checks that what one sends arrives
 * unchanged in the other. In both tests Alice opens conversation c1 and sends before Bob opens it,
 * so the single message he loads is hers, and its attachment leads him to the bytes. The voice
 * test also swaps the wave audio for a device-less one on virtual time, which has to be undone
 * before the clients and clocks it reads are destroyed.
 */
#include "auth/auth_controller.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "media/voice_io.h"
#include "signed_in_client.h"
#include "social/social_controller.h"
#include "step_capture_timing.h"
#include "test_helpers.h"
#include "win32/win32_wave.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// One signed-in client of the local chat service.
struct Client : SignedInClient {
    // The timing is held as a raw pointer and not owned, so it has to outlive the client; left
    // out, the dependency is set to null.
    Client(const FakeServer &server, const QString &publicId, const QString &folder,
           CaptureTiming *captureTiming = nullptr)
        : SignedInClient(server, publicId, folder,
                         [captureTiming](SocialController::Dependencies &deps) { deps.captureTiming = captureTiming; })
    {
    }
};

} // namespace

// Two clients over the local chat service: a file sent by one, in several chunks, downloads
// intact in the other in ranges; a voice message recorded by one plays in the other.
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

        // 3,500,000 bytes at 1,048,576 per chunk make three full chunks and a last one of 354,272,
        // so a short final chunk is covered too.
        QByteArray content(3'500'000, Qt::Uninitialized);
        // The i / 997 term keeps chunks distinct: moving by 1 MiB leaves i * 31 the same modulo
        // 256 but shifts i / 997 by 1051 or 1052, so swapped chunks would fail the comparison.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 31 + i / 997) & 0xff);
        QFile file(_home.filePath("report.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes QFile's buffer, so the upload reads the whole content from disk.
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

    // Alice holds to talk for 1.5 s on the device-less wave audio; the recording goes up
    // through her attachment transfers, and Bob, who has none of its bytes, fetches and plays it.
    void voiceMessageRecordedByOnePlaysInTheOther()
    {
        FakeServer server;
        FakeChatStore store(server);
        store.addUser("alice");
        store.addUser("bob");
        store.addConversation("c1", "alice", "bob");

        // Declared before Alice because she keeps a pointer to it, and locals are destroyed in
        // reverse order.
        StepCaptureTiming timing(true);
        Client alice(server, "alice", _home.path() + "/alice", &timing);
        Client bob(server, "bob", _home.path() + "/bob");
        tavro::win32::DevicelessAudio script;
        // Audio time is the sum of both clocks, so stepping the capture timing moves the recording
        // and advancing Bob's clock moves the playback on one timeline that never runs backwards.
        script.monotonicMicros = [&] { return bob.clock.monotonicMicros() + timing.monotonicMicros(); };
        tavro::win32::useDevicelessWaveAudio(script);
        // Declared after everything the audio callback refers to, so it runs first on any exit,
        // including a failed check that returns early.
        const auto endAudio = qScopeGuard([&] {
            // A capture still running reads the virtual time: let it end before the time goes.
            timing.release();
            QDeadlineTimer deadline(10'000);
            while (VoiceCapture::recording() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            VoicePlayer::stopActive();
            tavro::win32::useSystemWaveAudio();
        });
        for (Client *client : {&alice, &bob})
            QCoro::waitFor(client->social->refreshLists());

        QCoro::waitFor(alice.social->openConversation("c1", "bob"));
        // The hold stays pending while the test goes on; its outcome is read from the observed
        // handle later.
        auto hold = observe(alice.social->voiceRecorder().startHold());
        // Stepping only once the capture is blocked, and stopping before the release, fixes the
        // recording at exactly 1500 ms.
        timing.waitUntilBlocked();
        timing.step(1500);
        alice.social->voiceRecorder().stopHold();
        timing.release();
        QTRY_VERIFY(hold->done);
        QVERIFY(!hold->error);
        QVERIFY2(alice.social->errorText().isNull(), qPrintable(alice.social->errorText()));
        const ChatMessage sent = alice.social->thread()->messages().constLast();
        QCOMPARE(sent.delivery(), MessageDelivery::Sent);
        QVERIFY(sent.attachment());
        const QString id = sent.attachment()->id();
        const QByteArray recorded = alice.social->transfers()->bytes(id);
        // 44 bytes plus 32 for each millisecond: 44 + 48,000 = 48,044.
        QCOMPARE(qint64(recorded.size()), 44 + 1500 * 32);

        QCoro::waitFor(bob.social->openConversation("c1", "alice"));
        QCOMPARE(bob.social->thread()->messages().size(), 1);
        const ChatMessage received = bob.social->thread()->messages().constFirst();
        QVERIFY(received.attachment());
        QCOMPARE(received.attachment()->id(), id);
        QCOMPARE(received.attachment()->kind(), "voice");
        QCOMPARE(received.attachment()->durationMs(), std::optional<qint64>(1500));
        // Shows that the bytes compared below can only have come from Bob's own download.
        QVERIFY(!bob.social->transfers()->hasBytes(id));

        auto played = observe(bob.social->playVoiceAttachment(*received.attachment()));
        QTRY_COMPARE(bob.social->voice()->playingVoiceId(), id);
        QVERIFY2(bob.social->errorText().isNull(), qPrintable(bob.social->errorText()));
        QVERIFY(bob.social->transfers()->bytes(id) == recorded);
        QCOMPARE(bob.social->transfers()->uploadStatus(), QString());
        QCOMPARE(bob.social->transfers()->uploadPercent(), 100);
        QCOMPARE(bob.social->voice()->voiceDurationMs(), qint64(1500));
        bob.clock.advance(1600); // past the end, to the next look at the position
        QTRY_VERIFY(played->done);
        QVERIFY(!played->error);
        QVERIFY(bob.social->voice()->playingVoiceId().isNull());
    }

private:
    // Shared by both tests, whose clients use the same alice and bob subfolders; removed with the
    // test object.
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(TestSocialTransfersE2e)
#include "tst_social_transfers_e2e.moc"
