#include "http_factory.h"

#include "core/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tavro {

namespace {

// Ends `reply` through `end` as soon as its announced length or the bytes it has buffered
// pass `limit`, so no more than about the limit is ever held.
template <typename End>
void refuseLargerThan(QNetworkReply *reply, qint64 limit, End end)
{
    const QString why = QStringLiteral("reply larger than %1 bytes").arg(limit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, end, why] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            end(why);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, end, why] {
        if (reply->bytesAvailable() > limit)
            end(why);
    });
}

class NetworkTransport final : public HttpTransport {
public:
    NetworkTransport()
        : _manager(createIoHttpClient())
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request, AbortPtr abort) override
    {
        QNetworkRequest req(request.url);
        // Our own time limits run on the application clock.
        req.setTransferTimeout(0);
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto &[name, value] : request.headers)
            req.setRawHeader(name, value);

        // The reply is a child of the manager; it goes with deleteLater once read.
        QPointer<QNetworkReply> reply =
            request.body ? _manager->sendCustomRequest(req, request.method, *request.body)
                         : _manager->sendCustomRequest(req, request.method);
        // Why we ended the request ourselves, if we did.
        auto endedBy = std::make_shared<QString>();
        auto end = [reply, endedBy](const QString &why) {
            if (reply && reply->isRunning()) {
                *endedBy = why;
                reply->abort(); // closes the connection; finished() follows at once
            }
        };
        if (request.maxReplyBytes)
            refuseLargerThan(reply, *request.maxReplyBytes, end);
        if (abort)
            abort->onAbort([end] { end(QStringLiteral("request aborted")); });

        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
        if (!reply)
            throw TransportError(QStringLiteral("request abandoned"));
        reply->deleteLater();
        if (!endedBy->isEmpty())
            throw TransportError(*endedBy);

        // Errors below 100 are the connection's: a reply cut short is no reply.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        if (!status.isValid() || (error != QNetworkReply::NoError && error < 100))
            throw TransportError(reply->errorString());

        HttpResponse response;
        response.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = reply->readAll();
        co_return response;
    }

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};

} // namespace

std::unique_ptr<QNetworkAccessManager> createIoHttpClient()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setAutoDeleteReplies(false);
    return manager;
}

std::unique_ptr<HttpTransport> createHttpClient()
{
    return std::make_unique<NetworkTransport>();
}

} // namespace tavro
