/*
 * Plays the far end of a realtime session in memory, without any network. The connector logs every
 * connect attempt and then returns a socket, throws, or suspends the caller on a completion that
 * the test settles later. The socket keeps sent texts in a list, and turns the test's calls into
 * the signals a client listens to.
 */
#include "fake_realtime.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonDocument>

namespace tavro::test {

bool FakeRealtimeSocket::sendText(const QString &text)
{
    if (!_open || failSends)
        return false;
    sent.append(text);
    return true;
}

void FakeRealtimeSocket::close()
{
    closedByClient = true;
    _open = false;
}

void FakeRealtimeSocket::deliver(const QJsonObject &frame)
{
    Q_EMIT frameReceived(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void FakeRealtimeSocket::endFromServer()
{
    // Cleared before the signal, so a slot that asks isOpen() already sees the session as closed.
    _open = false;
    Q_EMIT done();
}

void FakeRealtimeSocket::failFromServer(const QString &reason)
{
    _open = false;
    Q_EMIT failed(reason);
}

QList<QJsonObject> FakeRealtimeSocket::sentObjects() const
{
    QList<QJsonObject> out;
    // Text that is no JSON object yields an empty object, so indexes here match those in `sent`.
    for (const QString &text : sent)
        out.append(json::parseAny(text.toUtf8()).value_or(QJsonValue()).toObject());
    return out;
}

RealtimeSocketPtr FakeRealtimeConnector::makeSocket()
{
    auto *socket = new FakeRealtimeSocket;
    sockets.append(socket);
    return RealtimeSocketPtr(socket);
}

void FakeRealtimeConnector::acceptHeld()
{
    // Searches backwards past settled attempts: with the first pending and the second already
    // answered, the first is accepted.
    for (auto it = attempts.rbegin(); it != attempts.rend(); ++it) {
        if (it->pending && !it->pending->isSettled()) {
            it->pending->resolve(makeSocket());
            return;
        }
    }
}

void FakeRealtimeConnector::failHeld(const QString &reason)
{
    for (auto it = attempts.rbegin(); it != attempts.rend(); ++it) {
        if (it->pending && !it->pending->isSettled()) {
            it->pending->reject(std::make_exception_ptr(TransportError(reason)));
            return;
        }
    }
}

QCoro::Task<RealtimeSocketPtr> FakeRealtimeConnector::connect(QUrl url, HttpHeaders headers)
{
    attempts.append(Attempt{url, headers, {}});
    switch (mode) {
    case Mode::Accept:
        co_return makeSocket();
    case Mode::Fail:
        throw TransportError(QStringLiteral("refused"));
    case Mode::Hold:
        break;
    }
    auto pending = Completion<RealtimeSocketPtr>::create();
    attempts.last().pending = pending;
    co_return co_await pending->wait();
}

} // namespace tavro::test
