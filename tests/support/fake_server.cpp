#include "fake_server.h"

#include "core/json.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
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
// the HTTP server, once its request head has arrived. The HTTP server of this Qt version does
// not recognise upgrade requests by itself.
class SplittingTcpServer : public QTcpServer {
public:
    SplittingTcpServer(QWebSocketServer *sockets, QObject *parent)
        : QTcpServer(parent)
        , _sockets(sockets)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { route(socket); });
    }

private:
    void route(QTcpSocket *socket)
    {
        const QByteArray head = socket->peek(socket->bytesAvailable());
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        if (head.left(end).toLower().contains("upgrade: websocket")) {
            _sockets->handleConnection(socket);
            return;
        }
        addPendingConnection(socket);
        Q_EMIT newConnection();
        Q_EMIT socket->readyRead();
    }

    QWebSocketServer *_sockets;
};

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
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
    auto *tcp = new SplittingTcpServer(&_socketServer, this);
    if (tcp->listen(QHostAddress::LocalHost, port))
        _port = tcp->serverPort();
    bind(tcp);
    connect(&_socketServer, &QWebSocketServer::newConnection, this, &FakeServer::acceptSocket);
}

QString FakeServer::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(_port);
}

void FakeServer::route(const QByteArray &method, const QString &path, Handler handler)
{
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

bool FakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    QString path = request.url().path();
    if (path.startsWith(QLatin1String("/api")))
        path = path.mid(4);
    recorded.path = path;
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    if (recordRequests)
        _requests.append(recorded);

    const Handler handler = _routes.value(QString::fromLatin1(recorded.method) + QLatin1Char(' ') + path, _fallback);
    const FakeReply reply = handler(recorded);
    if (reply.hold) {
        _held.append(socket);
        return true;
    }

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!reply.contentType.isEmpty())
        responder.writeHeader("Content-Type", reply.contentType);
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
}

int FakeServer::openHeldConnections() const
{
    int n = 0;
    for (const auto &socket : _held)
        n += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

void FakeServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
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
        SocketSession *raw = session.get();
        connect(raw->socket.get(), &QWebSocket::textMessageReceived, this,
                [this, raw](const QString &text) { onFrame(raw, text); });
        _sessions.push_back(std::move(session));
    }
}

void FakeServer::onFrame(SocketSession *session, const QString &text)
{
    const QJsonObject frame = json::parseAny(text.toUtf8()).value_or(QJsonValue()).toObject();
    session->received.append(frame);
    const QString type = frame.value("type").toString();
    if (type == u"auth" && answerHello) {
        const auto ticket = _tickets.constFind(frame.value("ticket").toString());
        session->authenticated = ticket != _tickets.cend();
        if (session->authenticated) {
            session->owner = *ticket;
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
    return QTest::qWaitFor([&] { return liveSessions() >= count; }, timeoutMs);
}

void FakeServer::dropSessions()
{
    for (const auto &s : _sessions)
        s->socket->close();
}

} // namespace tavro::test
