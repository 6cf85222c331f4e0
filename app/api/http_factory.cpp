#include "http_factory.h"

#include "core/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tavro {

namespace {

class NetworkTransport final : public HttpTransport {
public:
    NetworkTransport()
        : _manager(createIoHttpClient())
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request) override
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
        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
        if (!reply)
            throw TransportError(QStringLiteral("request abandoned"));
        reply->deleteLater();

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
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
