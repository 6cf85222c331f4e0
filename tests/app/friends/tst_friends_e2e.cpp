// Two clients over the chat service: bob adds alice by the friend code read from the card
// alice saved as a picture, alice accepts, and bob's chat with her opens.
#include "auth/auth_controller.h"
#include "fake_chat_store.h"
#include "fake_friend_files.h"
#include "friends/add_friend_view.h"
#include "friends/friend_qr_pages.h"
#include "friends/friend_requests_view.h"
#include "manual_clock.h"
#include "../screens/page_harness.h"
#include "signed_in_client.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

struct Client : SignedInClient {
    Client(const FakeServer &server, const QString &publicId, const QString &folder)
        : SignedInClient(server, publicId, folder)
    {
        QCoro::waitFor(social->refreshLists());
    }
};

} // namespace

class TestFriendsE2e : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
        qputenv("USERPROFILE", _home.filePath("profile").toUtf8());
    }

    void addByTheSavedCard()
    {
        FakeServer server;
        FakeChatStore store(server);
        store.addUser("alice");
        store.addUser("bob_1");
        Client alice(server, "alice", _home.path() + "/alice");
        Client bob(server, "bob_1", _home.path() + "/bob");

        // Alice saves her card the way the product does: into Pictures/Tavro.
        HostFriendFiles aliceFiles(nullptr);
        PageHarness card("FriendsMyQrPage", {{"auth", QVariant::fromValue(alice.auth.get())},
                                             {"files", QVariant::fromValue<FriendFiles *>(&aliceFiles)}});
        card.click("qrSave");
        const QString saved = _home.filePath("profile/Pictures/Tavro/Tavro-alice.png");
        QTRY_VERIFY(QFile::exists(saved));

        // Bob picks that picture on his scan page: the code is read and alice is found.
        FakeFriendFiles bobFiles;
        bobFiles.picked = saved;
        ScanFriendState scan;
        scan.setFiles(&bobFiles);
        scan.setSocial(bob.social.get());
        scan.pickImage();
        QTRY_VERIFY(!scan.busy());
        QCOMPARE(scan.hint(), QString());
        AddFriendView lookup;
        lookup.setSocial(bob.social.get());
        QCOMPARE(lookup.result().value("public_id").toString(), "alice");

        FriendResultCardState result;
        result.setSocial(bob.social.get());
        result.setUser(lookup.result());
        QSignalSpy bobToasts(&result, &FriendResultCardState::toast);
        result.add();
        QTRY_COMPARE(bobToasts.size(), 1);
        QCOMPARE(bobToasts.first().first().toString(), "好友申请已发送，等待对方同意");
        QCOMPARE(result.relation(), FriendRelation::OutgoingPending);

        // Alice accepts on her requests page.
        QCoro::waitFor(alice.social->refreshLists());
        FriendRequestsView requests;
        requests.setSocial(alice.social.get());
        QCOMPARE(requests.incoming().size(), 1);
        QSignalSpy aliceToasts(&requests, &FriendRequestsView::toast);
        requests.accept(requests.incoming().first().toMap().value("id").toString());
        QTRY_COMPARE(aliceToasts.size(), 1);
        QCOMPARE(aliceToasts.first().first().toString(), "已同意，现在可以聊天了");

        // Bob's card turns into 发消息, which opens the chat with alice.
        QCoro::waitFor(bob.social->refreshLists());
        QCOMPARE(result.relation(), FriendRelation::Friend);
        QString direct;
        for (const ConversationSummary &c : bob.social->lists()->conversations()) {
            if (c.publicId() == "alice")
                direct = c.id();
        }
        QVERIFY(!direct.isEmpty()); // accepting made the direct conversation
        result.chat();
        QTRY_COMPARE(bob.social->thread()->openConversationId(), direct);
    }

private:
    QTemporaryDir _home;
};

QTEST_MAIN(TestFriendsE2e)
#include "tst_friends_e2e.moc"
