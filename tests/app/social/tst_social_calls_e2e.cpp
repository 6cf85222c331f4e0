#include "auth/auth_controller.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "signed_in_client.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <webrtc/fake/fake_webrtc.h>
#include <webrtc/gst/gst_platform.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// One signed-in client of the chat service with a call engine of its own. Its clock moves
// only when the test pumps it, so the signal polls run when the test says.
// The media platform and the call engine, made before the session that drives them and gone
// after it.
struct CallPlatform {
    std::unique_ptr<webrtc::MediaPlatform> platform;
    std::unique_ptr<CallEngine> engine;

    explicit CallPlatform(bool gst)
    {
        if (gst) {
            webrtc::GstPlatformOptions options;
            options.testSources = true;
            options.localAddresses = {QStringLiteral("127.0.0.1")};
            options.playAudio = false;
            options.width = 320;
            options.height = 240;
            options.fps = 15;
            platform = webrtc::createGstPlatform(options);
        } else {
            platform = std::make_unique<webrtc::fake::FakePlatform>();
        }
        engine = std::make_unique<CallEngine>(platform.get());
    }
};

struct Client : CallPlatform, SignedInClient {
    Client(const FakeServer &server, const QString &publicId, const QString &folder, bool gst)
        : CallPlatform(gst)
        , SignedInClient(server, publicId, folder,
                         [this](SocialController::Dependencies &deps) { deps.callEngine = engine.get(); })
    {
    }

    const CallState &call() const { return *social->call(); }
    webrtc::fake::FakePeer *fakePeer() const
    {
        auto *fake = dynamic_cast<webrtc::fake::FakePlatform *>(platform.get());
        return fake && fake->lastPeer() ? fake->lastPeer().get() : nullptr;
    }
};

// Moves both clocks in 100 ms steps while the network and the media run in real time, until
// `done` holds or `limitMs` of real time have passed.
bool pumpUntil(Client &a, Client &b, const std::function<bool()> &done, int limitMs = 20'000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        a.clock.advance(100);
        b.clock.advance(100);
        QTest::qWait(10);
    }
    return true;
}

} // namespace

// Two clients call each other through the local chat service: the service relays the offer,
// the answer and the candidates, and a hang-up on either side ends the call on both.
class TestSocialCallsE2e : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
    }

    void twoClientsCall_data()
    {
        QTest::addColumn<bool>("gst");
        QTest::addColumn<bool>("callerHangsUp");
        QTest::newRow("fake media, callee hangs up") << false << false;
        QTest::newRow("fake media, caller hangs up") << false << true;
        QTest::newRow("loopback media, callee hangs up") << true << false;
        QTest::newRow("loopback media, caller hangs up") << true << true;
    }
    void twoClientsCall()
    {
        QFETCH(bool, gst);
        QFETCH(bool, callerHangsUp);
        FakeServer server;
        FakeChatStore store(server);
        store.addUser("alice");
        store.addUser("bob");
        store.addConversation("c1", "alice", "bob");
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        Client alice(server, "alice", _home.path() + "/alice-" + tag, gst);
        Client bob(server, "bob", _home.path() + "/bob-" + tag, gst);
        QCoro::waitFor(alice.social->openConversation("c1", "bob"));

        QCoro::waitFor(alice.social->startCall(true));
        QVERIFY2(alice.call().held(), qPrintable(alice.call().callStatusText()));
        QCOMPARE(alice.call().callStatusText(), "正在视频呼叫对方，等待接听…");

        QCoro::waitFor(bob.social->refreshLists()); // the list reload looks for pending calls
        QVERIFY(bob.call().hasIncomingRing());
        QCOMPARE(bob.call().activeCallPeerName(), "alice");
        QCoro::waitFor(bob.social->answerCall(true));
        QVERIFY2(bob.call().held(), qPrintable(bob.call().callStatusText()));
        QVERIFY(pumpUntil(alice, bob, [&] { return alice.call().activeCall()->value("status").toString() == u"active"; }));

        if (gst) {
            // Test pictures flow both ways over 127.0.0.1; the statistics see them arrive.
            QVERIFY(pumpUntil(alice, bob, [&] {
                return alice.call().remoteVideoFlowing() && bob.call().remoteVideoFlowing();
            }));
            QVERIFY(alice.call().remoteMediaConnected() && bob.call().remoteMediaConnected());
            QVERIFY(alice.call().callSeconds() >= 0);
        } else {
            // The relay carries the offer, the answer and the candidates.
            QTRY_COMPARE(alice.fakePeer()->remoteDescriptions.size(), 1);
            QCOMPARE(alice.fakePeer()->remoteDescriptions.first().sdp, "v=0 fake-answer");
            QCOMPARE(bob.fakePeer()->remoteDescriptions.first().sdp, "v=0 fake-offer");
            alice.fakePeer()->events.iceCandidate({"candidate:1 1 udp 1 127.0.0.1 5000 typ host", QString("0"), 0});
            QVERIFY(pumpUntil(alice, bob, [&] { return bob.fakePeer()->candidates.size() == 1; }));
        }

        Client &ending = callerHangsUp ? alice : bob;
        Client &other = callerHangsUp ? bob : alice;
        QCoro::waitFor(ending.social->hangupCall());
        QVERIFY(!ending.call().held());
        QVERIFY(pumpUntil(alice, bob, [&] { return !other.call().held(); }));
        QCOMPARE(other.call().callStatusText(), "通话已结束");
        QVERIFY(!alice.engine->hasPeer() && !bob.engine->hasPeer());
    }

private:
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(TestSocialCallsE2e)
#include "tst_social_calls_e2e.moc"
