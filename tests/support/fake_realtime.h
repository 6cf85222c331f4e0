#pragma once

#include "core/completion.h"
#include "social/realtime_socket_io.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

namespace tavro::test {

// A realtime session the test drives: it records what the client sends and lets the test
// deliver frames and end the session.
class FakeRealtimeSocket final : public RealtimeSocket {
    Q_OBJECT
public:
    bool isOpen() const override { return _open; }
    bool sendText(const QString &text) override;
    void close() override;

    QList<QString> sent;
    bool closedByClient = false;
    bool failSends = false;

    void deliver(const QJsonObject &frame);
    void deliverText(const QString &text) { Q_EMIT frameReceived(text); }
    void deliverBinary() { Q_EMIT frameReceived(std::nullopt); }
    // The server ends the session.
    void endFromServer();
    // The connection is gone and its end notice has not arrived yet.
    void loseQuietly() { _open = false; }
    void failFromServer(const QString &reason = QStringLiteral("reset"));
    // The JSON objects the client sent.
    QList<QJsonObject> sentObjects() const;

private:
    bool _open = true;
};

// Opens fake sessions. Each connect either succeeds at once with a new FakeRealtimeSocket,
// fails, or stays pending until the test answers it.
class FakeRealtimeConnector final : public RealtimeConnector {
public:
    enum class Mode { Accept, Fail, Hold };
    Mode mode = Mode::Accept;

    struct Attempt {
        QUrl url;
        HttpHeaders headers;
        std::shared_ptr<Completion<RealtimeSocketPtr>> pending;
    };
    QList<Attempt> attempts;
    // Sockets handed out, newest last; null once the client destroyed them.
    QList<QPointer<FakeRealtimeSocket>> sockets;

    FakeRealtimeSocket *last() const { return sockets.isEmpty() ? nullptr : sockets.last().data(); }
    // Settles the newest held attempt.
    void acceptHeld();
    void failHeld(const QString &reason = QStringLiteral("refused"));

    QCoro::Task<RealtimeSocketPtr> connect(QUrl url, HttpHeaders headers) override;

private:
    RealtimeSocketPtr makeSocket();
};

} // namespace tavro::test
