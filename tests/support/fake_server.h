#pragma once

#include "api/http_transport.h"

#include <QAbstractHttpServer>
#include <QJsonValue>
#include <QList>
#include <QUrlQuery>

#include <functional>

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

    static FakeReply json(int status, const QJsonValue &body);
};

// The server's REST interface on 127.0.0.1 with a free port, for tests that go over a real
// socket. Routes answer by method and path below "/api"; anything unrouted gets the
// fallback (404 {"error": {"code": "not_found"}} unless set). Every request is logged.
class FakeServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    FakeServer();

    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>/api"
    QString apiBase() const;

    void route(const QByteArray &method, const QString &path, Handler handler);
    void setFallback(Handler handler) { _fallback = std::move(handler); }

    const QList<RecordedRequest> &requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 _port = 0;
    QHash<QString, Handler> _routes; // "METHOD path"
    Handler _fallback;
    QList<RecordedRequest> _requests;
};

} // namespace tavro::test
