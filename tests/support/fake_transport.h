#pragma once

#include "api/http_transport.h"
#include "core/completion.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavro::test {

// An in-memory HTTP transport. Every request is logged. A request is answered by the
// handler when one is set and it answers, else by the next queued reply; with neither it
// stays open until answer() or fail() is called, which is how tests hold a reply back. An
// open request whose abort handle fires fails at once with a TransportError and is counted.
class FakeTransport final : public HttpTransport {
public:
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequest &)>;

    static HttpResponse json(int status, const QJsonObject &body);
    static HttpResponse jsonValue(int status, const QJsonValue &body);
    static HttpResponse raw(int status, QByteArray body, QByteArray contentType = "application/json");

    void setHandler(Handler handler) { _handler = std::move(handler); }
    void queue(HttpResponse response) { _queued.push_back(Reply{std::move(response), {}}); }
    void queueJson(int status, const QJsonValue &body) { queue(jsonValue(status, body)); }
    // The next request fails with a TransportError carrying `message`.
    void queueFailure(QString message) { _queued.push_back(Reply{{}, std::move(message)}); }

    const QList<HttpRequest> &requests() const { return _requests; }
    const HttpRequest &lastRequest() const { return _requests.constLast(); }
    // Requests still waiting for an answer, oldest first.
    int openCount() const;
    void answer(int openIndex, HttpResponse response);
    void fail(int openIndex, QString message);
    // Open requests ended through their abort handle.
    int abortedCount() const { return _aborted; }
    // Fails every request still open, so that no operation is left waiting when a test ends.
    void failOpen();
    // Fails every open request, then every request those failures start (the next steps of
    // the operations they ended), until none is open: how a fixture ends what its test started.
    void failUntilIdle();

    QCoro::Task<HttpResponse> send(HttpRequest request, AbortPtr abort) override;

private:
    struct Reply {
        HttpResponse response;
        std::optional<QString> failure;
    };
    Handler _handler;
    std::deque<Reply> _queued;
    QList<HttpRequest> _requests;
    QList<std::shared_ptr<Completion<HttpResponse>>> _open;
    int _aborted = 0;
};

} // namespace tavro::test
