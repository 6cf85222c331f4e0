#pragma once

#include "api/http_transport.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class Clock;

// One realtime session with the server: text frames holding one JSON object each. The social
// controller talks to it only through the four functions below, so tests can put a fake in.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOpen() const = 0;
    // Sends one text frame; false when the socket is not open or the frame did not go out.
    virtual bool sendText(const QString &text) = 0;
    // Closes with status 1000 and no reason.
    virtual void close() = 0;

Q_SIGNALS:
    // A frame arrived: its text, or none for a binary frame.
    void frameReceived(const std::optional<QString> &text);
    // The session ended normally (the other side closed it).
    void done();
    // The session failed.
    void failed(const QString &reason);
};
// Sockets are released with deleteLater, so the owner may drop one from inside its own signal.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
using RealtimeSocketPtr = std::unique_ptr<RealtimeSocket, DeleteLater>;

// Opens realtime sessions. The product uses the platform WebSocket client; tests use a fake.
class RealtimeConnector {
public:
    static constexpr qint64 kConnectTimeoutMs = 10'000;

    virtual ~RealtimeConnector() = default;
    // Opens a session at `url` with the extra request headers; fails with TransportError when
    // the connection cannot be made and with TimeoutError after 10 s.
    virtual QCoro::Task<RealtimeSocketPtr> connect(QUrl url, HttpHeaders headers) = 0;
};

// The connector over the platform WebSocket client, with its time limit on `clock`.
std::unique_ptr<RealtimeConnector> createRealtimeConnector(Clock *clock);

// The session URL for an API base: "http://" becomes "ws://", "https://" becomes "wss://",
// then "/ws" is appended.
QUrl realtimeUrl(const QString &apiBase);

// Opens a session with the client headers.
QCoro::Task<RealtimeSocketPtr> connectRealtime(RealtimeConnector *connector, QUrl url);

struct RealtimeHandlers {
    std::function<void(const std::optional<QString> &text)> onData;
    std::function<void()> onDone;
    std::function<void(const QString &reason)> onError;
};

// Subscribes to the socket's frames and its end; does nothing without a socket. The handlers
// stay bound to `context`'s lifetime.
void listenRealtime(RealtimeSocket *socket, QObject *context, RealtimeHandlers handlers);
// Sends a text frame while the socket is open; otherwise does nothing. False when nothing went
// out.
bool sendRealtime(RealtimeSocket *socket, const QString &text);
// Closes with status 1000; does nothing without a socket.
void closeRealtime(RealtimeSocket *socket);

} // namespace tavro
