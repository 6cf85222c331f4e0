/*
 * Stands between clients and a fake chat store as both HTTP transport and socket connector, and
 * mixes in faults drawn from a seeded generator. send() records each request, may pick a fault for
 * it, and otherwise answers at once through serve(). Socket frames go through deliver(), which
 * delays them on the manual clock, so they arrive only as that clock is advanced. A ticket served
 * over HTTP is stored with its owner and taken by the socket's auth frame, so it has to be fetched
 * first. Transports, connectors and sockets hold a reference to the network, which must outlive
 * their use of it.
 */
#include "fault_network.h"

#include "api/api_client.h"
#include "core/completion.h"
#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavro::test {

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Ties one account's public id to the shared network, which is how send() knows whose request it
// has.
class FaultTransport final : public HttpTransport {
public:
    FaultTransport(FaultNetwork &network, QString publicId) : _network(network), _publicId(std::move(publicId)) {}
    QCoro::Task<HttpResponse> send(HttpRequest request, AbortPtr abort) override
    {
        return _network.send(_publicId, std::move(request), std::move(abort));
    }

private:
    FaultNetwork &_network;
    QString _publicId;
};

class FaultConnector final : public RealtimeConnector {
public:
    FaultConnector(FaultNetwork &network, QString publicId) : _network(network), _publicId(std::move(publicId)) {}
    // The address and headers are ignored: the owner is fixed here, and the socket proves itself
    // later with a ticket in its auth frame.
    QCoro::Task<RealtimeSocketPtr> connect(QUrl, HttpHeaders) override { return _network.connect(_publicId); }

private:
    FaultNetwork &_network;
    QString _publicId;
};

} // namespace

const char *faultName(Fault fault)
{
    switch (fault) {
    case Fault::ConnectionRefused: return "connection refused";
    case Fault::ConnectionDropped: return "connection dropped after the service applied the request";
    case Fault::ServerError: return "5xx";
    case Fault::LateReply: return "reply held past the time limit, then delivered";
    case Fault::LateArrival: return "request reaching the service after the time limit";
    case Fault::MalformedJson: return "malformed JSON reply";
    case Fault::TokenExpired: return "access token expired mid-send";
    case Fault::DuplicateSyncEvents: return "sync events delivered again";
    case Fault::SocketDroppedInSync: return "socket dropped in the middle of a sync";
    case Fault::SocketRefused: return "socket connection refused";
    case Fault::SocketSilent: return "socket connection never answered";
    case Fault::SocketDropped: return "socket dropped";
    case Fault::DuplicateFrame: return "socket event delivered twice";
    case Fault::MalformedFrame: return "malformed socket frame";
    case Fault::RetryRace: return "user retry racing the queued resend";
    case Fault::ThreadSwitch: return "thread switched during a send";
    case Fault::Restart: return "restart on the same profile";
    // Count is no fault of its own and ends in the "?" below. Leaving out a default label lets a
    // compiler that checks enum switches report a new fault without a name.
    case Fault::Count: break;
    }
    return "?";
}

FaultNetwork::FaultNetwork(FakeChatStore &store, ManualClock &clock, quint32 seed)
    : _store(store)
    , _clock(clock)
    , _random(seed)
{
}

// Pending actions capture this network, so they are dropped before anything else is torn down.
// Sockets still alive are then closed, and null entries skipped.
FaultNetwork::~FaultNetwork()
{
    _timers.clear();
    for (const auto &socket : std::as_const(_sockets)) {
        if (socket)
            socket->close();
    }
}

std::unique_ptr<HttpTransport> FaultNetwork::transport(const QString &publicId)
{
    return std::make_unique<FaultTransport>(*this, publicId);
}

std::unique_ptr<RealtimeConnector> FaultNetwork::connector(const QString &publicId)
{
    return std::make_unique<FaultConnector>(*this, publicId);
}

void FaultNetwork::later(qint64 delayMs, std::function<void()> action)
{
    _timers.push_back(_clock.singleShot(delayMs, std::move(action)));
}

// Each frame draws its own delay, so order is not kept: one sent first with 120 ms arrives after
// one sent next with 30 ms. The socket is checked when the timer fires, because it may be closed
// or deleted by then.
void FaultNetwork::deliver(FaultSocket *socket, const QString &text)
{
    QPointer<FaultSocket> target = socket;
    later(between(1, 150), [target, text] {
        if (target && target->isOpen())
            target->receive(text);
    });
}

// Applies the request to the store, with all its effects, and turns the answer into a response.
// Callers decide whether and when the client sees it.
HttpResponse FaultNetwork::serve(const QString &publicId, const RecordedRequest &request)
{
    const FakeReply reply = _store.handle(request);
    HttpResponse response;
    response.status = reply.status;
    response.headers = reply.headers;
    if (!reply.contentType.isEmpty())
        response.headers.append({"Content-Type", reply.contentType});
    response.body = reply.body;
    if (request.path == u"/ws/ticket" && reply.status == 200) {
        const QString ticket = json::parseAny(reply.body).value_or(QJsonValue()).toObject().value("ticket").toString();
        _tickets.insert(ticket, publicId);
    }
    // An expired token is not injected here but noticed: it counts when the store refuses a
    // message post for that reason.
    if (reply.status == 401 && reply.body.contains("token_expired") && request.method == "POST"
        && request.path.endsWith(u"/messages"))
        count(Fault::TokenExpired);
    return response;
}

// Sign-in and token refresh are left alone: the service rotates refresh tokens, so a lost
// refresh reply ends the session, which is the account tests' concern.
std::optional<Fault> FaultNetwork::requestFault(const RecordedRequest &request)
{
    // The draw comes last, so requests that are exempt, or made with faults off, use up no random
    // number here.
    if (!faultsOn || request.path.startsWith(u"/auth/") || !chance(faultPercent))
        return std::nullopt;
    static constexpr Fault kinds[] = {Fault::ConnectionRefused, Fault::ConnectionDropped, Fault::ServerError,
                                      Fault::LateReply,         Fault::LateArrival,       Fault::MalformedJson};
    return kinds[_random.bounded(quint32(std::size(kinds)))];
}

// The arguments are taken by value because this is a coroutine: a reference could dangle once it
// is suspended.
QCoro::Task<HttpResponse> FaultNetwork::send(QString publicId, HttpRequest request, AbortPtr abort)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    // Cuts the first four characters without checking them, so "/api/sync" becomes "/sync". The
    // path stays percent-encoded.
    recorded.path = request.url.path(QUrl::FullyEncoded).mid(QStringLiteral("/api").size());
    recorded.query = QUrlQuery(request.url);
    recorded.headers = request.headers;
    recorded.body = request.body.value_or(QByteArray());

    if (faultsOn && recorded.path == u"/sync") {
        if (chance(faultPercent)) {
            count(Fault::SocketDroppedInSync);
            // This only schedules the close, so the sync request itself goes on and the socket
            // ends shortly afterwards.
            dropSockets(publicId);
        }
        const qint64 after = recorded.query.queryItemValue("after").toLongLong();
        if (after > 0 && chance(faultPercent)) {
            count(Fault::DuplicateSyncEvents);
            recorded.query.removeAllQueryItems("after");
            // Moves the cursor back so that known events come again: with after 10 and a draw of 2
            // the store is asked from 8. With after 2 and a draw of 3 the result is held at 0.
            recorded.query.addQueryItem("after", QString::number(std::max<qint64>(0, after - between(1, 3))));
        }
    }

    // Each post of a message is open, under its client and request id, until this call ends
    // one way or another.
    struct OpenPost {
        QHash<QString, QSet<int>> *open = nullptr;
        QString key;
        int serial = 0;
        // Runs however the call ends, by return, by exception or by destruction of the coroutine.
        // For requests that are not message posts the pointer stays null and nothing happens.
        ~OpenPost()
        {
            if (open)
                (*open)[key].remove(serial);
        }
    } post;
    if (recorded.method == "POST" && recorded.path.endsWith(u"/messages")) {
        const QString requestId = recorded.json().toObject().value("client_request_id").toString();
        if (trace)
            qInfo("%s posts %s", qPrintable(publicId), recorded.body.constData());
        if (onMessagePost)
            onMessagePost(publicId, requestId);
        // The assignment goes through a temporary whose destructor also removes this serial. The
        // serial must therefore be inserted only after this statement, or it would be lost at
        // once.
        post = {&_openPosts, publicId + ' ' + requestId, ++_postSerial};
        // A post that timed out is ended right after its caller had the time-out, in the same
        // turn; a post still open once that turn is over overlaps this one.
        const QSet<int> earlier = _openPosts.value(post.key);
        // The earlier posts were copied before this insert, so a post does not count itself as an
        // overlap.
        _openPosts[post.key].insert(post.serial);
        if (!earlier.isEmpty()) {
            const QString key = post.key;
            const QString body = QString::fromUtf8(recorded.body);
            later(0, [this, key, earlier, body] {
                // Serials tell the posts apart: if 4 was open when 5 began, only 4 still being in
                // the set is an overlap, whatever became of 5.
                if (_openPosts.value(key).intersects(earlier))
                    _overlapping.append(QStringLiteral("%1 posted again while an earlier post was open: %2").arg(key, body));
            });
        }
    }

    const std::optional<Fault> fault = requestFault(recorded);
    if (fault)
        count(*fault);
    if (fault && trace)
        qInfo("%s %s %s: %s", qPrintable(publicId), recorded.method.constData(), qPrintable(recorded.path), faultName(*fault));
    // Count stands for "no fault" here and falls to the default branch.
    switch (fault.value_or(Fault::Count)) {
    case Fault::ConnectionRefused:
        throw TransportError(QStringLiteral("connection refused"));
    case Fault::ServerError: {
        // The store does not see this request, so a resend is the first it hears of it.
        HttpResponse unavailable;
        unavailable.status = 503;
        unavailable.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        unavailable.body = R"({"error":{"code":"unavailable","message":"服务暂不可用"}})";
        co_return unavailable;
    }
    case Fault::ConnectionDropped:
        // The store applies the request and the answer is thrown away, so a resend meets a service
        // that already has it.
        serve(publicId, recorded);
        throw TransportError(QStringLiteral("connection reset"));
    case Fault::MalformedJson: {
        HttpResponse response = serve(publicId, recorded);
        // Removes one byte more than half: of 20 bytes 9 remain, without the closing brace. The
        // status and headers stay those of a success, and the store has applied the request.
        response.body.chop(response.body.size() / 2 + 1);
        co_return response;
    }
    case Fault::LateReply:
    case Fault::LateArrival: {
        auto pending = Completion<HttpResponse>::create();
        std::optional<HttpResponse> applied;
        // A late reply is applied now and only its answer waits; a late arrival reaches the store
        // when the timer fires.
        if (*fault == Fault::LateReply)
            applied = serve(publicId, recorded);
        // The shortest delay lies 500 ms beyond the client's limit, so the client's time-out comes
        // first. The action copies what it needs, as this call may have ended by then.
        later(between(ApiClient::kRequestTimeoutMs + 500, 2 * ApiClient::kRequestTimeoutMs),
              [this, pending, applied, publicId, recorded] {
                  pending->resolve(applied ? *applied : serve(publicId, recorded));
              });
        if (abort) {
            // Ends the wait, and with it the open post, as soon as the client gives up. The timer
            // keeps running, so a late arrival still changes the store.
            abort->onAbort([pending] {
                pending->reject(std::make_exception_ptr(TransportError(QStringLiteral("request aborted"))));
            });
        }
        co_return co_await pending->wait();
    }
    default:
        break;
    }
    co_return serve(publicId, recorded);
}

QCoro::Task<RealtimeSocketPtr> FaultNetwork::connect(QString publicId)
{
    bool silent = false;
    if (faultsOn && chance(faultPercent)) {
        // Splits the faults evenly: with faultPercent at 10, about 5 in 100 connections are
        // refused and 5 open but stay silent.
        if (chance(50)) {
            count(Fault::SocketRefused);
            throw TransportError(QStringLiteral("connection refused"));
        }
        count(Fault::SocketSilent);
        silent = true;
    }
    auto *socket = new FaultSocket(*this, publicId, silent);
    _sockets.append(socket);
    co_return RealtimeSocketPtr(socket);
}

void FaultNetwork::publish(const QString &publicId, const QJsonObject &event)
{
    for (const auto &socket : std::as_const(_sockets)) {
        // A silent socket ignores its auth frame and so is not authenticated, which means that it
        // gets no events either.
        if (!socket || !socket->isOpen() || !socket->authenticated() || socket->owner() != publicId)
            continue;
        deliver(socket, compact(event));
        // The fault adds a second frame and does not replace the good one, so the event itself is
        // still sent.
        if (faultsOn && chance(faultPercent)) {
            if (chance(50)) {
                count(Fault::DuplicateFrame);
                deliver(socket, compact(event));
            } else {
                count(Fault::MalformedFrame);
                // Losing three characters takes the closing brace with it, so the text can no
                // longer be parsed as an object.
                deliver(socket, compact(event).chopped(3));
            }
        }
    }
}

// The close comes within about 50 ms while frames may take up to 150, so some already on their way
// find the socket closed and are lost.
void FaultNetwork::dropSockets(const QString &publicId)
{
    for (const auto &socket : std::as_const(_sockets)) {
        if (socket && socket->isOpen() && socket->owner() == publicId) {
            QPointer<FaultSocket> target = socket;
            later(between(1, 50), [target] {
                if (target)
                    target->endFromServer();
            });
        }
    }
}

FaultSocket::FaultSocket(FaultNetwork &network, QString owner, bool silent)
    : _network(network)
    , _owner(std::move(owner))
    , _silent(silent)
{
}

// False means that the socket is closed. A silent one reports success and drops the text, so the
// client can notice only by the missing answer. Text that is not a JSON object has no type and is
// ignored.
bool FaultSocket::sendText(const QString &text)
{
    if (!_open)
        return false;
    if (_silent)
        return true;
    const QJsonObject frame = json::parseAny(text.toUtf8()).value_or(QJsonValue()).toObject();
    const QString type = frame.value("type").toString();
    if (type == u"auth") {
        // A ticket authenticates its owner's session once.
        _authenticated = _network.takeTicket(frame.value("ticket").toString()) == _owner;
        // A refused ticket is answered too, with "none", and the socket stays open.
        _network.deliver(this, compact(QJsonObject{{"type", "hello"}, {"auth", _authenticated ? "ticket" : "none"}}));
    } else if (type == u"ping") {
        _network.deliver(this, QStringLiteral(R"({"type":"pong"})"));
    }
    return true;
}

void FaultSocket::endFromServer()
{
    if (!_open)
        return;
    // Cleared before the signal, so a handler that tries to send gets false and a second end emits
    // nothing.
    _open = false;
    Q_EMIT done();
}

void FaultSocket::receive(const QString &text)
{
    Q_EMIT frameReceived(text);
}

} // namespace tavro::test
