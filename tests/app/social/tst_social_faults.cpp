#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "core/async.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_chat_store.h"
#include "fault_network.h"
#include "manual_clock.h"
#include "social/social_controller.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

// Two signed-in clients talk over a wire that drops, refuses, delays, cuts short and repeats
// what goes through it, on a seeded schedule. After each seed, with the wire healthy again and
// time moved on, every message a user saw as sent is stored exactly once and shows exactly
// once, in order, in both clients' threads; nothing shows as sent that the service does not
// hold; and no draft holds the text of a delivered message.
//
// A failing seed names itself; run it alone with
//     TAVRO_FAULT_SEED=<seed> tst_social_faults
// or pick its row: tst_social_faults "deliveredExactlyOnce:seed <seed>".
// TAVRO_FAULT_SEEDS=<n> runs seeds 1..n (300 by default); TAVRO_FAULT_TRACE=1 logs every
// request fault, message post, user retry, restart and thread switch, and every message of ours
// first held as delivered.

namespace {

// A seed must replay exactly, so hash tables iterate in the same order on every run.
const bool kFixedHashSeed = (QHashSeed::setDeterministicGlobalSeed(), true);

constexpr int kSteps = 80;
constexpr int kDefaultSeeds = 300;
const QString kShared = QStringLiteral("c1");

// The protected session files of one client, in memory: the two clients of a test share one
// process and would otherwise share one file.
class MemorySessionStore final : public SessionStore {
public:
    void saveSession(const QString &access, const QString &refresh, const QString &publicId,
                     const std::optional<QString> &deviceId, const std::optional<QString> &deviceRelogin) override
    {
        _keys.insert(QStringLiteral("access"), access);
        _keys.insert(QStringLiteral("refresh"), refresh);
        _keys.insert(QStringLiteral("publicId"), publicId);
        if (deviceId)
            _keys.insert(QStringLiteral("deviceId"), *deviceId);
        if (deviceRelogin)
            _keys.insert(QStringLiteral("deviceRelogin"), *deviceRelogin);
    }
    std::optional<QString> readKey(const QString &key) override
    {
        const auto it = _keys.constFind(key);
        return it == _keys.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void clearSession() override { _keys.clear(); }
    void clearDeviceTrust() override {}

private:
    QHash<QString, QString> _keys;
};

void ignoreFailure(std::exception_ptr) {}

// Drafts are written through to the disk; on a memory file system a few hundred seeds take
// seconds instead of a minute.
QString scratchTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString folder = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return folder + QStringLiteral("/tavro-faults-XXXXXX");
}

struct Client {
    QString publicId;
    QString peer;          // the other signed-in user, in the shared conversation
    QString ownChat;       // a conversation with a third user nobody signs in as
    QString folder;
    ManualClock &clock;
    FaultNetwork &network;
    const FakeChatStore &store;
    StartupDiagnostics diagnostics{&clock};
    std::unique_ptr<AuthController> auth;
    SocialController *social = nullptr;
    QHash<QString, QString> sentIn; // text -> the conversation it was sent to
    QSet<QString> seenSent;         // texts the user has seen as sent
    QSet<QString> deliveredIds;     // request ids of our messages held as delivered
    // Texts whose held copy went with an open of the thread (a switch, the start's open) or a
    // restart before it was seen as sent: the client no longer knows it sent them, so its
    // draft may keep the text.
    QSet<QString> orphaned;
    QStringList violations;         // seen at the moment they happened
    int nextText = 0;

    Client(QString id, QString peerId, QString chat, QString home, ManualClock &c, FaultNetwork &n,
           const FakeChatStore &s)
        : publicId(std::move(id)), peer(std::move(peerId)), ownChat(std::move(chat)), folder(std::move(home)),
          clock(c), network(n), store(s)
    {
        auth = std::make_unique<AuthController>(AuthController::Dependencies{
            FaultNetwork::kApiBase, network.transport(publicId), &clock, std::make_unique<MemorySessionStore>(),
            &diagnostics});
    }

    // A new controller on the profile, as after a start of the application.
    void start()
    {
        social = new SocialController(*auth, nullptr,
                                      SocialController::Dependencies{&clock, folder + "/drafts", folder, &diagnostics,
                                                                     network.connector(publicId)});
        QObject::connect(social, &SocialController::changed, social, [this] { look(); });
        spawn(openShared(social), ignoreFailure);
    }

    // What the application does at start: the lists, then the shared conversation, then the
    // realtime session. An open drops the copies the thread held, as a switch does.
    QCoro::Task<void> openShared(QPointer<SocialController> controller)
    {
        co_await controller->refreshLists();
        if (!controller || controller->disposed())
            co_return;
        orphanUnsent();
        const QString conversation = kShared;
        co_await controller->openConversation(conversation, peer);
        if (controller)
            co_await controller->startRealtime();
    }

    void orphanUnsent()
    {
        for (const ChatMessage &m : social->thread()->messages()) {
            if (m.delivery() != MessageDelivery::Sent && sentIn.contains(m.body()))
                orphaned.insert(m.body());
        }
    }

    void stop()
    {
        if (social)
            social->release();
        social = nullptr;
    }

    // What the user sees right now: messages seen as sent, and sent copies the service does
    // not hold.
    void look()
    {
        const QString conversation = social->thread()->openConversationId();
        QSet<QString> stored;
        for (const QJsonObject &m : store.messages(conversation))
            stored.insert(m.value("id").toString() + '\n' + m.value("body").toString());
        for (const ChatMessage &m : social->thread()->messages()) {
            if (m.delivery() != MessageDelivery::Sent)
                continue;
            if (sentIn.contains(m.body())) {
                if (network.trace && !deliveredIds.contains(m.clientRequestId()))
                    qInfo("%s holds \"%s\" as delivered", qPrintable(publicId), qPrintable(m.body()));
                seenSent.insert(m.body());
                deliveredIds.insert(m.clientRequestId());
            }
            if (!stored.contains(m.id() + '\n' + m.body()))
                violations.append(QStringLiteral("%1 shows \"%2\" (%3) as sent; the service does not hold it")
                                      .arg(publicId, m.body(), m.id()));
        }
    }

    void send(quint32 seed)
    {
        const QString conversation = social->thread()->openConversationId();
        if (conversation.isEmpty())
            return;
        const QString text = QStringLiteral("%1 %2.%3").arg(publicId).arg(seed).arg(++nextText);
        sentIn.insert(text, conversation);
        social->saveDraft(conversation, text); // what the composer holds when the user presses send
        spawn(social->send(text), ignoreFailure);
    }
};

} // namespace

class TestSocialFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        usePrivateHome(_home.path());
        QVERIFY(_server.port() != 0);
        // The controller notes every failed reload; thousands of them would bury a failure.
        if (!qEnvironmentVariableIsSet("TAVRO_FAULT_TRACE"))
            QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void deliveredExactlyOnce_data()
    {
        QTest::addColumn<quint32>("seed");
        QList<quint32> seeds;
        if (const QByteArray one = qgetenv("TAVRO_FAULT_SEED"); !one.isEmpty()) {
            seeds.append(one.toUInt());
        } else {
            bool given = false;
            const int count = qEnvironmentVariableIntValue("TAVRO_FAULT_SEEDS", &given);
            for (int seed = 1; seed <= (given ? count : kDefaultSeeds); ++seed)
                seeds.append(quint32(seed));
        }
        for (const quint32 seed : seeds)
            QTest::addRow("seed %u", seed) << seed;
    }

    void deliveredExactlyOnce()
    {
        QFETCH(quint32, seed);
        const QStringList violations = runSeed(seed);
        ++_seedsRun;
        if (!violations.isEmpty()) {
            QFAIL(qPrintable(QStringLiteral("seed %1 (replay: TAVRO_FAULT_SEED=%1 tst_social_faults)\n  %2")
                                 .arg(seed)
                                 .arg(violations.join(QStringLiteral("\n  ")))));
        }
    }

    void cleanupTestCase()
    {
        qInfo("%d seeds run; faults injected:", _seedsRun);
        for (size_t kind = 0; kind < _injected.size(); ++kind)
            qInfo("  %6d  %s", _injected[kind], faultName(Fault(kind)));
    }

private:
    QStringList runSeed(quint32 seed)
    {
        const QString home = _home.path() + QStringLiteral("/seed-%1").arg(seed);
        ManualClock clock;
        FaultNetwork *wire = nullptr;
        ChatStoreOptions options;
        options.clock = &clock;
        options.fixedTokens = false;
        options.onEvent = [&wire](const QString &publicId, const QJsonObject &event) { wire->publish(publicId, event); };
        FakeChatStore store(_server, options);
        FaultNetwork network(store, clock, seed);
        wire = &network;
        QHash<QString, Client *> clients;
        network.onMessagePost = [&clients](const QString &publicId, const QString &requestId) {
            // A message the client already holds as delivered is never posted again.
            Client *client = clients.value(publicId);
            if (client && client->deliveredIds.contains(requestId))
                client->violations.append(QStringLiteral("%1 posted %2 again after holding it as delivered")
                                              .arg(publicId, requestId));
        };
        for (const char *user : {"alice", "bob", "carol"})
            store.addUser(QString::fromLatin1(user));
        store.addConversation(kShared, "alice", "bob");
        store.addConversation("c-alice", "alice", "carol");
        store.addConversation("c-bob", "bob", "carol");

        Client alice("alice", "bob", "c-alice", home + "/alice", clock, network, store);
        Client bob("bob", "alice", "c-bob", home + "/bob", clock, network, store);
        clients = {{alice.publicId, &alice}, {bob.publicId, &bob}};
        for (Client *client : {&alice, &bob}) {
            if (!QCoro::waitFor(client->auth->login(client->publicId, "pw")))
                return {QStringLiteral("%1 did not sign in").arg(client->publicId)};
            client->start();
        }
        clock.advance(100);

        network.faultsOn = true;
        for (int step = 0; step < kSteps; ++step) {
            Client &c = network.chance(50) ? alice : bob;
            const int roll = network.between(0, 99);
            if (roll < 30) {
                if (network.chance(8))
                    store.expireAccess(c.publicId);
                c.send(seed);
            } else if (roll < 40) {
                userRetry(c, network);
            } else if (roll < 46) {
                switchThread(c, network);
            } else if (roll < 49) {
                network.count(Fault::Restart);
                if (network.trace)
                    qInfo("%s restarts", qPrintable(c.publicId));
                c.orphanUnsent();
                c.stop();
                c.start();
            } else if (roll < 54) {
                network.count(Fault::SocketDropped);
                network.dropSockets(c.publicId);
            }
            clock.advance(network.between(10, 2500));
        }

        // The wire heals: late replies come in or time out, the queue resends after a sync
        // page, and the sockets come back.
        network.faultsOn = false;
        settle(clock, 40'000);
        for (Client *client : {&alice, &bob}) {
            if (client->social->thread()->openConversationId() != kShared) {
                client->orphanUnsent();
                const QString conversation = kShared;
                QCoro::waitFor(client->social->openConversation(conversation, client->peer));
            }
        }
        settle(clock, 30'000);

        QStringList violations = network.overlappingPosts() + check(store, {&alice, &bob});
        const auto &injected = network.injected();
        for (size_t kind = 0; kind < injected.size(); ++kind)
            _injected[kind] += injected[kind];
        alice.stop();
        bob.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return violations;
    }

    static void settle(ManualClock &clock, qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 500)
            clock.advance(500);
    }

    // The user taps a failed message; when it waits in the resend queue, the two race.
    static void userRetry(Client &c, FaultNetwork &network)
    {
        QList<ChatMessage> failed;
        for (const ChatMessage &m : c.social->thread()->messages()) {
            if (m.canRetry())
                failed.append(m);
        }
        if (failed.isEmpty())
            return;
        const ChatMessage target = failed.at(network.between(0, int(failed.size()) - 1));
        if (c.social->thread()->retryQueue().contains(target.clientRequestId()))
            network.count(Fault::RetryRace);
        if (network.trace)
            qInfo("%s retries \"%s\"", qPrintable(c.publicId), qPrintable(target.body()));
        spawn(c.social->retryMessage(target), ignoreFailure);
    }

    static void switchThread(Client &c, FaultNetwork &network)
    {
        const auto &messages = c.social->thread()->messages();
        if (std::any_of(messages.cbegin(), messages.cend(),
                        [](const ChatMessage &m) { return m.delivery() == MessageDelivery::Sending; }))
            network.count(Fault::ThreadSwitch);
        c.orphanUnsent();
        const bool shared = c.social->thread()->openConversationId() == kShared;
        const QString next = shared ? c.ownChat : kShared;
        const QString title = shared ? QStringLiteral("carol") : c.peer;
        if (network.trace)
            qInfo("%s opens %s", qPrintable(c.publicId), qPrintable(next));
        spawn(c.social->openConversation(next, title), ignoreFailure);
    }

    static QStringList check(const FakeChatStore &store, const QList<Client *> &clients)
    {
        QStringList out;
        QSet<QString> conversations{kShared};
        for (const Client *client : clients)
            conversations.insert(client->ownChat);
        QHash<QString, QHash<QString, int>> storedCount; // conversation -> body -> copies
        for (const QString &conversation : std::as_const(conversations)) {
            for (const QJsonObject &m : store.messages(conversation))
                ++storedCount[conversation][m.value("body").toString()];
        }
        for (auto c = storedCount.cbegin(); c != storedCount.cend(); ++c) {
            for (auto b = c->cbegin(); b != c->cend(); ++b) {
                if (b.value() > 1)
                    out.append(QStringLiteral("\"%1\" is stored %2 times in %3").arg(b.key()).arg(b.value()).arg(c.key()));
            }
        }

        const QList<QJsonObject> &shared = store.messages(kShared);
        for (const Client *client : clients) {
            out += client->violations;
            for (const QString &text : client->seenSent) {
                if (!storedCount.value(client->sentIn.value(text)).contains(text))
                    out.append(QStringLiteral("%1 saw \"%2\" as sent; the service does not hold it").arg(client->publicId, text));
            }

            // The newest page of the shared conversation, once each and in order.
            const QList<ChatMessage> &thread = client->social->thread()->messages();
            QStringList expected;
            for (qsizetype i = std::max<qsizetype>(0, shared.size() - 30); i < shared.size(); ++i)
                expected.append(shared[i].value("body").toString());
            QStringList shown;
            QStringList sent;
            for (const ChatMessage &m : thread) {
                shown.append(m.body());
                if (m.delivery() == MessageDelivery::Sent)
                    sent.append(m.body());
            }
            if (sent != expected)
                out.append(QStringLiteral("%1's thread shows as sent [%2]; the service holds [%3]")
                               .arg(client->publicId, sent.join(", "), expected.join(", ")));
            for (const QString &body : expected) {
                if (shown.count(body) != 1)
                    out.append(QStringLiteral("%1's thread shows \"%2\" %3 times").arg(client->publicId, body).arg(shown.count(body)));
            }

            for (const QString &conversation : {kShared, client->ownChat}) {
                const QString draft = client->social->loadDraft(conversation);
                if (!draft.isEmpty() && storedCount.value(conversation).contains(draft) && !client->orphaned.contains(draft))
                    out.append(QStringLiteral("%1's draft of %2 holds \"%3\", which is delivered")
                                   .arg(client->publicId, conversation, draft));
            }
        }
        return out;
    }

    QTemporaryDir _home{scratchTemplate()};
    FakeServer _server;
    int _seedsRun = 0;
    std::array<int, size_t(Fault::Count)> _injected{};
};

QTEST_GUILESS_MAIN(TestSocialFaults)
#include "tst_social_faults.moc"
