#include "auth/auth_controller.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "signed_in_client.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// One signed-in client of the fake server. Its clock stays put unless the test moves it, so
// only the network runs on its own.
struct Client : SignedInClient {
    using SignedInClient::SignedInClient;

    bool holds(const QString &body) const
    {
        for (const ChatMessage &m : social->thread()->messages()) {
            if (m.body() == body && m.delivery() == MessageDelivery::Sent)
                return true;
        }
        return false;
    }
};

} // namespace

// Two clients over the fake server: a message sent by one reaches the other through the
// realtime socket, and through the sync while the socket is down.
class TestSocialRealtimeE2e : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
    }

    void messageReachesTheOtherClient()
    {
        FakeServer server;
        FakeChatStore store(server);
        store.addUser("alice");
        store.addUser("bob");
        store.addConversation("c1", "alice", "bob");

        Client alice(server, "alice", _home.path() + "/alice");
        Client bob(server, "bob", _home.path() + "/bob");
        for (Client *client : {&alice, &bob}) {
            QCoro::waitFor(client->social->refreshLists());
            QCOMPARE(client->social->lists()->conversations().size(), 1);
            spawn(client->social->startRealtime());
        }
        QVERIFY(server.waitForLiveSessions(2));
        QTRY_VERIFY(alice.social->session()->socketConnected() && bob.social->session()->socketConnected());
        QVERIFY(!server.sessions().front()->received.isEmpty());
        QCOMPARE(server.sessions().front()->received.first().value("type").toString(), "auth");

        QCoro::waitFor(bob.social->openConversation("c1", "alice"));
        QCoro::waitFor(alice.social->openConversation("c1", "bob"));
        QCoro::waitFor(alice.social->send("你好，bob"));
        QVERIFY(alice.holds("你好，bob"));
        QTRY_VERIFY(bob.holds("你好，bob"));
        QCOMPARE(bob.social->session()->syncCursor(), 0); // the socket brought it, not the sync

        // With the socket down, the catch-up tick's sync brings the next message.
        server.dropSessions();
        QTRY_VERIFY(!bob.social->session()->socketConnected());
        QTRY_COMPARE(bob.social->session()->syncCursor(), 1); // the sync after the drop has run
        QCoro::waitFor(alice.social->send("still there?"));
        QVERIFY(!bob.holds("still there?"));
        bob.clock.advance(4000);
        QTRY_VERIFY(bob.holds("still there?"));
        QCOMPARE(bob.social->session()->syncCursor(), 2);
        QCOMPARE(store.messages("c1").size(), 2);
    }

private:
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(TestSocialRealtimeE2e)
#include "tst_social_realtime_e2e.moc"
