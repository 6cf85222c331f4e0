/*
 * Runs a small HTTP/1.1 server and a WebSocket server behind one local port. The request head
 * decides which side gets a connection. On the HTTP side, readRequests() collects bytes per
 * connection, cuts whole requests out of them and passes each to handleRequest(), which finds a
 * handler and writes its reply or leaves the request held. Tickets link the two sides: one issued
 * over HTTP or by issueTicket() is spent in onFrame() to authenticate a session, and broadcasts go
 * only to authenticated sessions. Sockets are served from event loop signals, so a test must let
 * the loop run.
 */
#include "fake_server.h"

#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace tavro::test {

namespace {

// Hands each incoming connection either to the WebSocket server (an upgrade request) or to
// the HTTP side, once its request head has arrived.
class SplittingTcpServer : public QTcpServer {
public:
    SplittingTcpServer(QWebSocketServer *sockets, std::function<void(QTcpSocket *)> http, QObject *parent)
        : QTcpServer(parent)
        , _sockets(sockets)
        , _http(std::move(http))
    {
    }

protected:
    // Builds the socket itself instead of leaving it to QTcpServer, so the connection never enters
    // the pending queue and newConnection has nothing to hand out.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { route(socket); });
    }

private:
    void route(QTcpSocket *socket)
    {
        // Only peeks, because whichever side takes the socket must still read the whole head
        // itself. An incomplete head stays buffered and is looked at again on the next readyRead.
        const QByteArray head = socket->peek(socket->bytesAvailable());
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Routing happens once per connection; without this, later body bytes or frames would be
        // searched for a head again.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        if (head.left(end).toLower().contains("upgrade: websocket")) {
            _sockets->handleConnection(socket);
            return;
        }
        _http(socket);
    }

    QWebSocketServer *_sockets;
    std::function<void(QTcpSocket *)> _http;
};

// Limits a head whose closing blank line has not arrived: 65536 buffered bytes still wait for
// more, 65537 are refused.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A request's head: "METHOD target HTTP/1.x" and its header lines. False for anything else.
bool parseHead(QByteArrayView head, RecordedRequest &out, bool &close)
{
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1."))
        return false;
    out.method = start[0];
    // The request target holds just path and query, so a placeholder host is put in front to make
    // it a URL that QUrl can take apart.
    const QUrl url = QUrl::fromEncoded("http://127.0.0.1" + start[1]);
    if (!url.isValid())
        return false;
    // "/api/app/version?a=1" is recorded as path "/app/version" with the query kept apart, which
    // is the form route() keys use.
    QString path = url.path();
    if (path.startsWith(QLatin1String("/api")))
        path = path.mid(4);
    out.path = path;
    out.query = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Cuts at the first colon only, so "Host: localhost:80" keeps "localhost:80" as its value.
        // Lines without a name before the colon are skipped.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.append({lines[i].first(colon).trimmed(), lines[i].sliced(colon + 1).trimmed()});
    }
    const QByteArray connection = out.header("Connection").value_or(QByteArray()).toLower();
    // HTTP/1.0 closes unless the client asks for keep-alive, while HTTP/1.1 stays open unless it
    // asks for close.
    close = start[2] == "HTTP/1.0" ? !connection.contains("keep-alive") : connection.contains("close");
    return true;
}

QByteArray encode(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: encode it inside an array and strip the brackets.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

} // namespace

QJsonValue RecordedRequest::json() const
{
    // A body that does not parse gives Undefined, which a test can tell apart from a body holding
    // a literal null.
    return json::parseAny(body).value_or(QJsonValue(QJsonValue::Undefined));
}

FakeReply FakeReply::json(int status, const QJsonValue &body)
{
    return FakeReply{status, "application/json", encode(body), {}};
}

FakeServer::FakeServer(quint16 port)
{
    _fallback = [](const RecordedRequest &) {
        return FakeReply::json(404, QJsonObject{{"error", QJsonObject{{"code", "not_found"}}}});
    };
    auto *tcp = new SplittingTcpServer(&_socketServer, [this](QTcpSocket *socket) { serve(socket); }, this);
    if (tcp->listen(QHostAddress::LocalHost, port))
        _port = tcp->serverPort();
    connect(&_socketServer, &QWebSocketServer::newConnection, this, &FakeServer::acceptSocket);
}

QString FakeServer::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(_port);
}

void FakeServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    // The key looks like "POST /ws/ticket". Registering the same method and path again replaces
    // the earlier handler.
    _routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

QList<RecordedRequest> FakeServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : _requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

// What one connection has received and not yet answered.
struct FakeServer::Connection {
    QByteArray in;                         // from the start of the request being read
    std::optional<RecordedRequest> head;   // that request's head, once complete
    qint64 bodyLength = 0;
    bool close = false;
    bool held = false;                     // a held request: nothing more is answered
};

void FakeServer::serve(QTcpSocket *socket)
{
    // Takes the socket over from the listening server that created it; from here on the
    // disconnected handler below disposes of it.
    socket->setParent(this);
    _connections.insert(socket, std::make_shared<Connection>());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        _connections.remove(socket);
        socket->deleteLater();
    });
    // The head was only peeked at and is already waiting in the socket. Its readyRead has passed,
    // so without this call a request that arrived whole would get no answer.
    readRequests(socket);
}

void FakeServer::readRequests(QTcpSocket *socket)
{
    // A shared copy, so the state outlives its entry in _connections if the socket disconnects
    // while the loop below is still using it.
    const std::shared_ptr<Connection> c = _connections.value(socket);
    if (!c)
        return;
    // After a held request, further input is read and thrown away, so it cannot pile up in the
    // socket.
    if (c->held) {
        socket->readAll();
        return;
    }
    // Straight into the request's buffer, which grows geometrically (or was sized by its
    // Content-Length): one copy per byte however the body is cut up on the way.
    const qsizetype kept = c->in.size();
    c->in.resize(kept + socket->bytesAvailable());
    // Shrinks the buffer to what was really read. A failed read returns -1, which counts as 0 and
    // leaves the kept bytes as they were.
    c->in.resize(kept + std::max<qint64>(socket->read(c->in.data() + kept, c->in.size() - kept), 0));
    const auto refuse = [socket](QByteArray status) {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    };
    // One read may bring several requests, so this goes on until the buffer runs short, a request
    // is held, or the socket leaves the connected state after a refusal or a closing reply.
    while (!c->held && socket->state() == QAbstractSocket::ConnectedState) {
        if (!c->head) {
            const qsizetype end = c->in.indexOf("\r\n\r\n");
            if (end < 0) {
                if (c->in.size() > kMaxHeadBytes)
                    refuse("431 Request Header Fields Too Large");
                return;
            }
            RecordedRequest request;
            bool ok = parseHead(QByteArrayView(c->in).first(end), request, c->close);
            bool known = false;
            // No Content-Length means no body. The body's end is found by this number alone, so a
            // value that is not a number, a negative one or any Transfer-Encoding is refused.
            const qint64 length = request.header("Content-Length").value_or("0").toLongLong(&known);
            if (!ok || !known || length < 0 || request.header("Transfer-Encoding")) {
                refuse("400 Bad Request");
                return;
            }
            // Such a client may wait for this interim reply before it sends the body, and the body
            // is what this connection waits for next.
            if (request.header("Expect").value_or(QByteArray()).toLower() == "100-continue")
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            c->head = std::move(request);
            c->bodyLength = length;
            // Drops the head and the four bytes of the blank line, so the buffer now starts at the
            // body: with `end` at 100, 104 bytes go.
            c->in.remove(0, end + 4);
            c->in.reserve(length);
        }
        if (c->in.size() < c->bodyLength)
            return; // the body grows in place until it is whole
        // Empties c->head as well, so the next round reads the following bytes as a new head.
        RecordedRequest request = *std::exchange(c->head, std::nullopt);
        // With nothing after the body, the buffer itself is moved out instead of copied. Otherwise
        // the rest belongs to the next request: a body of 10 in a buffer of 25 leaves 15 bytes.
        if (c->in.size() == c->bodyLength) {
            request.body = std::exchange(c->in, QByteArray());
        } else {
            request.body = c->in.first(c->bodyLength);
            c->in.remove(0, c->bodyLength);
        }
        c->held = !handleRequest(std::move(request), socket, c->close);
    }
}

bool FakeServer::handleRequest(RecordedRequest recorded, QTcpSocket *socket, bool close)
{
    // Logged before the handler runs, so a handler that looks at requests() finds its own request
    // there.
    if (recordRequests)
        _requests.append(recorded);

    // A copy of the handler, so it can change the routes, even its own entry, while it runs.
    const Handler handler = _routes.value(QString::fromLatin1(recorded.method) + QLatin1Char(' ') + recorded.path, _fallback);
    const FakeReply reply = handler(recorded);
    if (reply.hold) {
        _held.append(socket);
        return false;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    socket->write(head + "\r\n");
    // A HEAD reply carries the Content-Length of the body but not the body, as HTTP requires.
    if (recorded.method != "HEAD")
        socket->write(reply.body);
    if (close)
        socket->disconnectFromHost();
    return true;
}

int FakeServer::openHeldConnections() const
{
    int n = 0;
    // The pointers turn null once a disconnected socket is deleted, so entries can stay in _held
    // and are just not counted.
    for (const auto &socket : _held)
        n += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void FakeServer::enableRealtime()
{
    route("POST", "/ws/ticket", [this](const RecordedRequest &) {
        return FakeReply::json(200, QJsonObject{{"ticket", issueTicket()}});
    });
}

QString FakeServer::issueTicket(const QString &owner)
{
    // Counted for reading in logs, random so that no other local program can guess one.
    const QString ticket = QStringLiteral("ticket-%1-%2")
                               .arg(++_ticketCount)
                               .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    _tickets.insert(ticket, owner);
    return ticket;
}

void FakeServer::acceptSocket()
{
    while (_socketServer.hasPendingConnections()) {
        auto session = std::make_unique<SocketSession>();
        session->socket.reset(_socketServer.nextPendingConnection());
        const QNetworkRequest handshake = session->socket->request();
        for (const QByteArray &name : handshake.rawHeaderList())
            session->handshakeHeaders.append({name, handshake.rawHeader(name)});
        // This pointer stays valid for the slot: each session lives on the heap and is not removed
        // from _sessions, so growth of the vector moves only the owning pointers.
        SocketSession *raw = session.get();
        connect(raw->socket.get(), &QWebSocket::textMessageReceived, this,
                [this, raw](const QString &text) { onFrame(raw, text); });
        _sessions.push_back(std::move(session));
    }
}

void FakeServer::onFrame(SocketSession *session, const QString &text)
{
    // A frame that is no JSON object is logged as an empty one and gets no answer.
    const QJsonObject frame = json::parseAny(text.toUtf8()).value_or(QJsonValue()).toObject();
    session->received.append(frame);
    const QString type = frame.value("type").toString();
    if (type == u"auth" && answerHello) {
        const auto ticket = _tickets.constFind(frame.value("ticket").toString());
        // Set anew by every auth frame, so a session that repeats its spent ticket is no longer
        // authenticated.
        session->authenticated = ticket != _tickets.cend();
        if (session->authenticated) {
            session->owner = *ticket;
            // A ticket works once. The owner is copied first because erasing invalidates the
            // iterator.
            _tickets.erase(ticket);
        }
        const QJsonObject hello{{"type", "hello"}, {"auth", session->authenticated ? "ticket" : "none"}};
        session->socket->sendTextMessage(QString::fromUtf8(encode(hello)));
    } else if (type == u"ping" && autoPong) {
        session->socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
    }
}

int FakeServer::liveSessions() const
{
    int n = 0;
    for (const auto &s : _sessions)
        n += s->authenticated && s->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void FakeServer::broadcast(const QJsonObject &event)
{
    const QString text = QString::fromUtf8(encode(event));
    for (const auto &s : _sessions) {
        if (s->authenticated && s->socket->state() == QAbstractSocket::ConnectedState)
            s->socket->sendTextMessage(text);
    }
}

void FakeServer::broadcastTo(const QSet<QString> &owners, const QJsonObject &event)
{
    const QString text = QString::fromUtf8(encode(event));
    for (const auto &s : _sessions) {
        if (s->authenticated && owners.contains(s->owner) && s->socket->state() == QAbstractSocket::ConnectedState)
            s->socket->sendTextMessage(text);
    }
}

bool FakeServer::waitForLiveSessions(int count, int timeoutMs)
{
    // Satisfied by more sessions than asked for too; false means the time ran out first.
    return QTest::qWaitFor([&] { return liveSessions() >= count; }, timeoutMs);
}

void FakeServer::dropSessions()
{
    // The sessions stay in the list after closing, so a test can still read what they received.
    for (const auto &s : _sessions)
        s->socket->close();
}

} // namespace tavro::test
