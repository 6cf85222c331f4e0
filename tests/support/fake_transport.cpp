/*
 * Stands in for the network by answering send() from memory. Each request is logged, then offered
 * to the handler, then matched with the oldest queued reply; if neither has an answer, the caller
 * is suspended on a completion kept in _open. The test settles those with answer(), fail() or
 * failOpen(), or the client ends one through its abort handle.
 */
#include "fake_transport.h"

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>

#include <utility>

namespace tavro::test {

HttpResponse FakeTransport::json(int status, const QJsonObject &body)
{
    return jsonValue(status, body);
}

HttpResponse FakeTransport::jsonValue(int status, const QJsonValue &body)
{
    QByteArray bytes;
    if (body.isObject())
        bytes = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        bytes = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else if (body.isString())
        bytes = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    else if (body.isNull())
        bytes = "null";
    else if (body.isBool())
        bytes = body.toBool() ? "true" : "false";
    else if (body.isDouble())
        bytes = QByteArray::number(body.toDouble());
    return raw(status, bytes);
}

HttpResponse FakeTransport::raw(int status, QByteArray body, QByteArray contentType)
{
    HttpResponse response;
    response.status = status;
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    response.body = std::move(body);
    return response;
}

int FakeTransport::openCount() const
{
    int n = 0;
    for (const auto &c : _open)
        n += c->isSettled() ? 0 : 1;
    return n;
}

void FakeTransport::answer(int openIndex, HttpResponse response)
{
    // Settled entries, such as aborted ones, go first, so the index counts waiting requests only:
    // with the first of three aborted, index 0 is the second. The index must be below openCount().
    _open.removeIf([](const auto &c) { return c->isSettled(); });
    auto c = _open.takeAt(openIndex);
    c->resolve(std::move(response));
}

void FakeTransport::fail(int openIndex, QString message)
{
    _open.removeIf([](const auto &c) { return c->isSettled(); });
    auto c = _open.takeAt(openIndex);
    c->reject(std::make_exception_ptr(TransportError(std::move(message))));
}

void FakeTransport::failOpen()
{
    // The list is detached first, because a rejected client may send again and append to _open
    // during the loop.
    const auto open = std::exchange(_open, {});
    for (const auto &c : open) {
        if (!c->isSettled())
            c->reject(std::make_exception_ptr(TransportError(QStringLiteral("the test ended"))));
    }
}

void FakeTransport::failUntilIdle()
{
    // Repeats for requests that were opened in response to the failures of the round before.
    while (openCount() > 0)
        failOpen();
}

QCoro::Task<HttpResponse> FakeTransport::send(HttpRequest request, AbortPtr abort)
{
    _requests.append(request);
    // A limited reply ends as the network transport ends it.
    const auto limited = [&request](HttpResponse response) {
        // A body of exactly the limit passes: with a limit of 10, 10 bytes are returned and 11
        // throw.
        if (request.maxReplyBytes && response.body.size() > *request.maxReplyBytes)
            throw ReplyTooLarge(QStringLiteral("reply too large"));
        return response;
    };
    if (_handler) {
        // An empty result means the handler declines, and the request falls through to the queue.
        if (auto response = _handler(request))
            co_return limited(std::move(*response));
    }
    if (!_queued.empty()) {
        Reply reply = std::move(_queued.front());
        _queued.pop_front();
        if (reply.failure)
            throw TransportError(*reply.failure);
        co_return limited(std::move(reply.response));
    }
    auto pending = Completion<HttpResponse>::create();
    _open.append(pending);
    if (abort) {
        abort->onAbort([this, pending] {
            // Counts only aborts that really ended the request; one that comes after an answer
            // changes nothing.
            if (pending->reject(std::make_exception_ptr(TransportError(QStringLiteral("request aborted")))))
                ++_aborted;
        });
    }
    co_return co_await pending->wait();
}

} // namespace tavro::test
