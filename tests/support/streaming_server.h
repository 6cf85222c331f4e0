#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tavro::test {

// A loopback HTTP server on 127.0.0.1 that answers every request with one large JSON reply
// ({"pad":"xxx…"}), written only as fast as the connection drains, so the server never holds
// the body. For tests and benchmarks of reply limits.
class StreamingReplyServer : public QObject {
public:
    // `bodyBytes` of body; with `announceLength` the reply carries a Content-Length, without
    // it the body ends when the server closes the connection.
    StreamingReplyServer(qint64 bodyBytes, bool announceLength);

    // "http://127.0.0.1:<port>/api"
    QString apiBase() const;
    // Body bytes handed to the connection so far.
    qint64 bytesSent() const { return _sent; }
    // The client closed the connection before the whole body went out.
    bool cutShortByClient() const { return _cutShort; }

private:
    void answer(QTcpSocket *socket);
    void pump(QTcpSocket *socket);

    QTcpServer _server;
    qint64 _total;
    bool _announceLength;
    qint64 _sent = 0;
    bool _cutShort = false;
};

} // namespace tavro::test
