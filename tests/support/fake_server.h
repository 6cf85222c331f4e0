#pragma once

#include "api/http_transport.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

namespace tavro::test {

// What the fake server received, as it came over the wire.
struct RecordedRequest {
    QByteArray method;
    QString path;   // below the API base, e.g. "/app/version"
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
    QJsonValue json() const;
};

struct FakeReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    HttpHeaders headers;
    // Never answer: the request stays open until the client gives up.
    bool hold = false;

    static FakeReply json(int status, const QJsonValue &body);
    static FakeReply held() { return FakeReply{0, {}, {}, {}, true}; }
};

// The server's REST interface on 127.0.0.1 with a free port, for tests that go over a real
// socket. Routes answer by method and path below "/api"; anything unrouted gets the
// fallback (404 {"error": {"code": "not_found"}} unless set). Every request is logged.
// HTTP/1.1 with persistent connections; a request body is gathered in one growing buffer
// and handed on whole, so a body of many MiB costs one pass over its bytes.
class FakeServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    // Listens on 127.0.0.1 only, on `port` or a free one; port() is 0 when that failed.
    explicit FakeServer(quint16 port = 0);

    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>/api"
    QString apiBase() const;

    void route(const QByteArray &method, const QString &path, Handler handler);
    void setFallback(Handler handler) { _fallback = std::move(handler); }

    // A long-running server turns this off, so the log does not grow without end.
    bool recordRequests = true;
    const QList<RecordedRequest> &requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    // Connections of held requests that the client has not closed yet.
    int openHeldConnections() const;

    // --- realtime socket at "/api/ws" ---
    // Serves POST /ws/ticket with fresh tickets and accepts WebSocket sessions. A session
    // that sends {"type": "auth", "ticket": <issued ticket>} gets {"type": "hello", "auth":
    // "ticket"}; any other auth frame gets {"type": "hello", "auth": "none"}. Pings get a pong
    // while autoPong is on.
    void enableRealtime();
    // A ticket that authenticates one socket session on behalf of `owner` (may be empty).
    QString issueTicket(const QString &owner = {});
    bool autoPong = true;
    bool answerHello = true;

    struct SocketSession {
        std::unique_ptr<QWebSocket> socket;
        HttpHeaders handshakeHeaders;
        QList<QJsonObject> received;
        bool authenticated = false;
        QString owner; // whom the session's ticket was issued to
    };
    const std::vector<std::unique_ptr<SocketSession>> &sessions() const { return _sessions; }
    // Waits (running the event loop) until `count` sessions have authenticated.
    bool waitForLiveSessions(int count, int timeoutMs = 5000);
    // Open, authenticated sessions.
    int liveSessions() const;
    // Sends `event` as a text frame to every open, authenticated session.
    void broadcast(const QJsonObject &event);
    // Sends `event` to the open, authenticated sessions of these owners.
    void broadcastTo(const QSet<QString> &owners, const QJsonObject &event);
    // Closes every open session from the server's side.
    void dropSessions();

private:
    struct Connection;
    void serve(QTcpSocket *socket);
    void readRequests(QTcpSocket *socket);
    // Answers one request; false when the request is held and the connection waits.
    bool handleRequest(RecordedRequest recorded, QTcpSocket *socket, bool close);
    void acceptSocket();
    void onFrame(SocketSession *session, const QString &text);

    quint16 _port = 0;
    QWebSocketServer _socketServer{QStringLiteral("fake"), QWebSocketServer::NonSecureMode};
    QHash<QString, QString> _tickets; // ticket -> owner
    int _ticketCount = 0;
    std::vector<std::unique_ptr<SocketSession>> _sessions;
    QHash<QString, Handler> _routes; // "METHOD path"
    Handler _fallback;
    QList<RecordedRequest> _requests;
    QList<QPointer<QTcpSocket>> _held;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> _connections;
};

} // namespace tavro::test
