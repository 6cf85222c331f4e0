// Two clients over the local chat service (loopback HTTP and WebSocket), each with the thread
// pane's view of the same conversation: messages typed on both sides (a stand-in for the
// composer, which hands the text to send) show once, in order, in both threads; a picture
// sent by one shows as an image card, with its preview, in the other.
#include "auth/auth_controller.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "media/media_image.h"
#include "media/media_message_views.h"
#include "signed_in_client.h"
#include "social/social_controller.h"
#include "test_helpers.h"
#include "thread/thread_view.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

struct Client : SignedInClient {
    ThreadView view;

    Client(const FakeServer &server, const QString &publicId, const QString &folder)
        : SignedInClient(server, publicId, folder)
    {
        view.setSocial(social.get());
    }
    ~Client() { view.setSocial(nullptr); }

    // What the composer does with a submitted text.
    void type(const QString &text) { spawn(social->send(text)); }

    // The bodies the thread shows, top to bottom, and whether every row is delivered.
    QStringList shown() const
    {
        QStringList out;
        const MessageListModel &model = *const_cast<ThreadView &>(view).messages();
        for (int r = 0; r < model.rowCount(); ++r) {
            const ChatMessage &m = model.messageAt(r);
            out << (m.delivery() == MessageDelivery::Sent ? m.body() : "(unsent) " + m.body());
        }
        return out;
    }
};

} // namespace

class TstThreadE2e : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
    }

    void twoClientsSeeOneThread()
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
            spawn(client->social->startRealtime());
        }
        QVERIFY(server.waitForLiveSessions(2));
        QTRY_VERIFY(alice.social->session()->socketConnected() && bob.social->session()->socketConnected());
        QCoro::waitFor(alice.social->openConversation("c1", "bob"));
        QCoro::waitFor(bob.social->openConversation("c1", "alice"));
        QSignalSpy aliceResets(alice.view.messages(), &QAbstractItemModel::modelReset);
        QSignalSpy bobResets(bob.view.messages(), &QAbstractItemModel::modelReset);

        // One at a time, then both typing at once.
        alice.type("早");
        QTRY_COMPARE(bob.shown(), QStringList{"早"});
        bob.type("早上好");
        QTRY_COMPARE(alice.shown(), (QStringList{"早", "早上好"}));
        alice.type("一起吃饭吗");
        bob.type("好啊");
        alice.type("十二点见");
        QTRY_COMPARE(alice.shown().size(), 5);
        QTRY_COMPARE(bob.shown().size(), 5);
        QTRY_COMPARE(alice.shown(), bob.shown());
        QCOMPARE(alice.shown().filter("(unsent)"), QStringList());
        QStringList stored;
        for (const QJsonObject &m : store.messages("c1"))
            stored << m.value("body").toString();
        QCOMPARE(alice.shown(), stored); // in the server's order, each once
        QCOMPARE(aliceResets.count(), 0);
        QCOMPARE(bobResets.count(), 0);
    }

    void aPictureShowsAsAnImageCard()
    {
        FakeServer server;
        FakeChatStore store(server);
        store.addUser("alice");
        store.addUser("bob");
        store.addConversation("c1", "alice", "bob");
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString path = _home.filePath("beach.png");
        QVERIFY(picture.save(path));

        Client alice(server, "alice", _home.path() + "/alice");
        Client bob(server, "bob", _home.path() + "/bob");
        for (Client *client : {&alice, &bob})
            QCoro::waitFor(client->social->refreshLists());
        QCoro::waitFor(alice.social->openConversation("c1", "bob"));
        QVERIFY(QCoro::waitFor(alice.social->sendLocalFile(path, "beach.png", "image", "image/png")));

        QCoro::waitFor(bob.social->openConversation("c1", "alice"));
        const MessageListModel &rows = *bob.view.messages();
        QCOMPARE(rows.rowCount(), 1);
        const QModelIndex row = rows.index(0);
        QCOMPARE(row.data(MessageListModel::AttachmentSlotRole).toInt(), int(Thread::AttachmentSlot::ImageSlot));
        QVERIFY(row.data(MessageListModel::StandsAloneRole).toBool());

        // The card the thread puts on that row: the preview comes, and draws at its size.
        ImageMessageView card;
        card.setSocial(bob.social.get());
        card.setMessage(row.data(MessageListModel::MessageRole).value<ChatMessage>());
        card.ensureLoaded();
        QTRY_COMPARE(card.content(), ImageMessageView::Content::Shown);
        const MediaImage::Decoded decoded = MediaImage::decode(card.bytes(), QSize(480, 640));
        QCOMPARE(decoded.sourceSize, QSize(640, 480));
        card.imageDecoded(decoded.sourceSize);
        QCOMPARE(card.size(), QSizeF(240, 180));
        QVERIFY(card.openable());
    }

private:
    QTemporaryDir _home;
};

QTEST_GUILESS_MAIN(TstThreadE2e)
#include "tst_thread_e2e.moc"
