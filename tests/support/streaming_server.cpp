/*
 * Waits for the end of a request's headers, sends the reply head, then generates the JSON body in
 * pieces. Each bytesWritten signal calls the pump again, which tops up the socket's buffer until
 * the body is complete and then closes the connection.
 */
#include "streaming_server.h"

namespace tavro::test {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kQueued = 256 * 1024; // what may wait in the socket's write buffer
const QByteArray kPrefix = QByteArrayLiteral("{\"pad\":\"");
const QByteArray kSuffix = QByteArrayLiteral("\"}");

} // namespace

StreamingReplyServer::StreamingReplyServer(qint64 bodyBytes, bool announceLength)
    : _total(bodyBytes)
    , _announceLength(announceLength)
{
    // The prefix takes 8 bytes and the suffix 2, so 10 is the smallest body; below that the filler
    // length would turn negative.
    if (bodyBytes < kPrefix.size() + kSuffix.size())
        qFatal("a streamed body holds at least its prefix and suffix");
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // Peeking leaves the bytes in place, so a header end split over two reads is still
                // found.
                if (socket->peek(socket->bytesAvailable()).contains("\r\n\r\n")) {
                    // Later bytes on this socket must not start a second reply.
                    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                    socket->readAll();
                    answer(socket);
                }
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                _cutShort = _cutShort || _sent < _total;
                socket->deleteLater();
            });
        }
    });
}

QString StreamingReplyServer::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(_server.serverPort());
}

void StreamingReplyServer::answer(QTcpSocket *socket)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (_announceLength)
        head += "Content-Length: " + QByteArray::number(_total) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
    pump(socket);
}

void StreamingReplyServer::pump(QTcpSocket *socket)
{
    static const QByteArray filler(kChunk, 'x');
    while (_sent < _total && socket->state() == QAbstractSocket::ConnectedState
           && socket->bytesToWrite() < kQueued) {
        QByteArray chunk;
        if (_sent == 0)
            chunk = kPrefix;
        // For a total of 100000, the first piece is 8 prefix and 65528 filler bytes; the second
        // has 34462 filler bytes, reaches 99998 and takes the suffix.
        const qint64 fillerLeft = _total - kSuffix.size() - _sent - chunk.size();
        chunk += filler.left(std::min<qint64>(fillerLeft, kChunk - chunk.size()));
        if (_sent + chunk.size() == _total - kSuffix.size())
            chunk += kSuffix;
        socket->write(chunk);
        _sent += chunk.size();
    }
    // Once the last piece is queued, a later bytesWritten call finds the buffer empty and closes
    // here.
    if (_sent == _total && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}

} // namespace tavro::test
