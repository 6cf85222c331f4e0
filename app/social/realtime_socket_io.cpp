/*
 * Runs realtime sessions over QWebSocket behind the RealtimeSocket and RealtimeConnector
 * interfaces. A connector opens a bare QWebSocket under a time limit, and only a connected one is
 * wrapped in a WebRealtimeSocket, which turns its signals into frameReceived, done and failed. The
 * free functions at the end are the callers' way in and accept a null socket. Subscribe with
 * listenRealtime soon after connecting, since signals sent before that are not repeated.
 */
#include "realtime_socket_io.h"

#include "api/api_client.h"
#include "core/async.h"
#include "core/errors.h"

#include <QPointer>
#include <QWebSocket>

namespace tavro {

namespace {

class WebRealtimeSocket final : public RealtimeSocket {
public:
    explicit WebRealtimeSocket(std::unique_ptr<QWebSocket> socket)
        : _socket(std::move(socket))
    {
        QObject::connect(_socket.get(), &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { Q_EMIT frameReceived(text); });
        // The content of a binary frame is dropped; the receiver only learns that one came.
        QObject::connect(_socket.get(), &QWebSocket::binaryMessageReceived, this,
                         [this](const QByteArray &) { Q_EMIT frameReceived(std::nullopt); });
        QObject::connect(_socket.get(), &QWebSocket::disconnected, this, [this] {
            // Sorts the end of a session: closed by the other side, close code 1000, or no
            // specific error counts as a normal end. Other errors are reported with their text.
            if (_socket->error() == QAbstractSocket::RemoteHostClosedError
                || _socket->closeCode() == QWebSocketProtocol::CloseCodeNormal
                || _socket->error() == QAbstractSocket::UnknownSocketError)
                Q_EMIT done();
            else
                Q_EMIT failed(_socket->errorString());
        });
    }
    ~WebRealtimeSocket() override
    {
        // The signals are cut first, because abort() can raise `disconnected` and its handler
        // would then run on an object being destroyed.
        _socket->disconnect(this);
        _socket->abort();
    }


    bool isOpen() const override { return _socket->state() == QAbstractSocket::ConnectedState; }
    bool sendText(const QString &text) override
    {
        if (!isOpen())
            return false;
        return _socket->sendTextMessage(text) >= 0;
    }
    void close() override { _socket->close(QWebSocketProtocol::CloseCodeNormal); }

private:
    std::unique_ptr<QWebSocket> _socket;
};

// Resolves when the socket connects, fails when it cannot or when `abort` ends the attempt,
// which closes the connection at once.
QCoro::Task<RealtimeSocketPtr> openSocket(QUrl url, HttpHeaders headers, AbortPtr abort)
{
    auto socket = std::make_unique<QWebSocket>();
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    // Three events can settle the attempt: `connected` gives true, `disconnected` or an abort
    // gives false. The lambdas share ownership of the completion, so it outlives whichever of them
    // runs last.
    auto opened = Completion<bool>::create();
    QObject::connect(socket.get(), &QWebSocket::connected, [opened] { opened->resolve(true); });
    QObject::connect(socket.get(), &QWebSocket::disconnected, [opened] { opened->resolve(false); });
    // The abort handle may outlive the socket, so the handler holds a QPointer, which turns null
    // once the socket is destroyed.
    abort->onAbort([socket = QPointer<QWebSocket>(socket.get()), opened] {
        if (socket)
            socket->abort();
        opened->resolve(false);
    });
    // Opened only after the handlers are in place, so no outcome can be missed.
    socket->open(request);
    const bool ok = co_await opened->wait();
    // We may be inside the socket's own signal here: never destroy it directly.
    socket->disconnect();
    if (!ok) {
        // The reason is read here because the next line gives the socket away. An abort gets its
        // own text, as the socket may have no useful error then.
        const QString reason = abort->isAborted() ? QStringLiteral("connection aborted") : socket->errorString();
        socket.release()->deleteLater();
        throw TransportError(reason);
    }
    // No co_await lies between dropping the connections above and the wrapper making its own, so
    // no signal of the socket falls between the two.
    co_return RealtimeSocketPtr(new WebRealtimeSocket(std::move(socket)));
}

class WebRealtimeConnector final : public RealtimeConnector {
public:
    explicit WebRealtimeConnector(Clock *clock)
        : _clock(clock)
    {
    }
    QCoro::Task<RealtimeSocketPtr> connect(QUrl url, HttpHeaders headers) override
    {
        // The time limit ends the attempt itself: a server that never answers keeps no socket.
        auto abort = AbortHandle::create();
        // Both sides get the same handle: the time limit acts through it, and openSocket reacts by
        // aborting the socket.
        co_return co_await withTimeout(_clock, kConnectTimeoutMs,
                                       openSocket(std::move(url), std::move(headers), abort), abort);
    }

private:
    Clock *_clock;
};

} // namespace

std::unique_ptr<RealtimeConnector> createRealtimeConnector(Clock *clock)
{
    return std::make_unique<WebRealtimeConnector>(clock);
}

QUrl realtimeUrl(const QString &apiBase)
{
    QString url = apiBase;
    if (const qsizetype at = url.indexOf(QLatin1String("http://")); at >= 0)
        url.replace(at, 7, QStringLiteral("ws://"));
    if (const qsizetype at = url.indexOf(QLatin1String("https://")); at >= 0)
        url.replace(at, 8, QStringLiteral("wss://"));
    return QUrl(url + QStringLiteral("/ws"));
}

QCoro::Task<RealtimeSocketPtr> connectRealtime(RealtimeConnector *connector, QUrl url)
{
    co_return co_await connector->connect(std::move(url), ApiClient::clientHeaders());
}

void listenRealtime(RealtimeSocket *socket, QObject *context, RealtimeHandlers handlers)
{
    if (!socket)
        return;
    // An unset handler is not connected at all, because calling an empty std::function throws.
    if (handlers.onData)
        QObject::connect(socket, &RealtimeSocket::frameReceived, context, handlers.onData);
    if (handlers.onDone)
        QObject::connect(socket, &RealtimeSocket::done, context, handlers.onDone);
    if (handlers.onError)
        QObject::connect(socket, &RealtimeSocket::failed, context, handlers.onError);
}

bool sendRealtime(RealtimeSocket *socket, const QString &text)
{
    // The order matters: the null test protects the two calls after it.
    return socket && socket->isOpen() && socket->sendText(text);
}

void closeRealtime(RealtimeSocket *socket)
{
    if (socket)
        socket->close();
}

} // namespace tavro
