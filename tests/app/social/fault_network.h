#pragma once

#include "api/http_transport.h"
#include "core/clock.h"
#include "fake_chat_store.h"
#include "manual_clock.h"
#include "social/realtime_socket_io.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>

#include <array>
#include <vector>

namespace tavro::test {

// What can go wrong between a client and the chat service. The last three are the user's
// doing, counted here so one table shows everything a seed went through.
enum class Fault {
    ConnectionRefused,  // the request never reaches the service
    ConnectionDropped,  // the service applies it, the reply is lost
    ServerError,        // 503 before the service applies it
    LateReply,          // applied at once, the reply comes after the client's time limit
    LateArrival,        // the request itself reaches the service after the time limit
    MalformedJson,      // applied, the reply is cut short
    TokenExpired,       // the access token expires right before a message is posted
    DuplicateSyncEvents,// a sync page starts again a few events back
    SocketDroppedInSync,// the realtime session ends while a sync request is served
    SocketRefused,      // a realtime connection is refused
    SocketSilent,       // a realtime connection is taken and never answered
    SocketDropped,      // a live realtime session ends
    DuplicateFrame,     // a realtime event arrives twice
    MalformedFrame,     // a realtime frame that is not JSON
    RetryRace,          // the user retries a failed message while the queued resend may run
    ThreadSwitch,       // the user opens another conversation while messages are under way
    Restart,            // a new controller on the same profile
    Count
};
const char *faultName(Fault fault);

class FaultSocket;

// The wire between signed-in clients and a FakeChatStore, in memory and on the ManualClock:
// REST requests go to the store's handler, its events go to the realtime sessions of their
// user, and while `faultsOn` a seeded generator puts faults in the way. Everything is
// delivered through timers of the clock, so a seed replays exactly.
class FaultNetwork {
public:
    static inline const QString kApiBase = QStringLiteral("http://127.0.0.1:9/api");

    FaultNetwork(FakeChatStore &store, ManualClock &clock, quint32 seed);
    ~FaultNetwork();

    bool faultsOn = false;
    // Logs every injected fault (TAVRO_FAULT_TRACE), for replaying one seed.
    bool trace = qEnvironmentVariableIsSet("TAVRO_FAULT_TRACE");
    // Chance of a fault per request, per connection and per event, in percent.
    int faultPercent = 12;

    // The transport and connector of the client signed in as `publicId`.
    std::unique_ptr<HttpTransport> transport(const QString &publicId);
    std::unique_ptr<RealtimeConnector> connector(const QString &publicId);

    // Store hook: one event for one user's sessions.
    void publish(const QString &publicId, const QJsonObject &event);
    // The service ends every realtime session of `publicId`.
    void dropSockets(const QString &publicId);

    QRandomGenerator &random() { return _random; }
    bool chance(int percent) { return int(_random.bounded(100)) < percent; }
    int between(int low, int high) { return low + int(_random.bounded(quint32(high - low + 1))); }

    void count(Fault fault) { ++_injected[size_t(fault)]; }
    const std::array<int, size_t(Fault::Count)> &injected() const { return _injected; }

    // Messages posted while a post of the same request id from the same client is still open
    // once the turn that started the new one is over: the service may take both, only its
    // idempotency keeps them one.
    const QStringList &overlappingPosts() const { return _overlapping; }
    // Sees every message post as it leaves a client: who, and its client_request_id.
    std::function<void(const QString &publicId, const QString &requestId)> onMessagePost;

    QCoro::Task<HttpResponse> send(QString publicId, HttpRequest request, AbortPtr abort);
    QCoro::Task<RealtimeSocketPtr> connect(QString publicId);

    // The owner of a ticket the service issued, once; null for any other text.
    QString takeTicket(const QString &ticket) { return _tickets.take(ticket); }

    // Runs `action` after `delayMs` on the clock.
    void later(qint64 delayMs, std::function<void()> action);
    void deliver(FaultSocket *socket, const QString &text);

private:
    HttpResponse serve(const QString &publicId, const RecordedRequest &request);
    std::optional<Fault> requestFault(const RecordedRequest &request);

    FakeChatStore &_store;
    ManualClock &_clock;
    QRandomGenerator _random;
    std::array<int, size_t(Fault::Count)> _injected{};
    QHash<QString, QString> _tickets; // ticket -> owner
    QList<QPointer<FaultSocket>> _sockets;
    std::vector<TimerPtr> _timers;
    QHash<QString, QSet<int>> _openPosts; // "<public id> <client_request_id>" -> open posts
    int _postSerial = 0;
    QStringList _overlapping;
};

// One realtime session over the FaultNetwork: answers the auth frame with the hello of its
// ticket and pings with a pong, unless it was taken silently.
class FaultSocket final : public RealtimeSocket {
    Q_OBJECT
public:
    FaultSocket(FaultNetwork &network, QString owner, bool silent);

    bool isOpen() const override { return _open; }
    bool sendText(const QString &text) override;
    void close() override { _open = false; }

    const QString &owner() const { return _owner; }
    bool authenticated() const { return _authenticated; }
    void endFromServer();
    void receive(const QString &text);

private:
    FaultNetwork &_network;
    QString _owner;
    bool _silent;
    bool _open = true;
    bool _authenticated = false;
};

} // namespace tavro::test
