#include "http_factory.h"

#include "core/errors.h"
#include "direct_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tavro {

namespace {

// How far the network thread may read ahead of what we have taken from a limited reply.
constexpr qint64 kReadAhead = 2 * 1024 * 1024;

// The body of a limited reply, taken in the pieces it arrives in and joined once at the end,
// so that no buffer grows past the limit on the way.
struct TakenBody {
    QList<QByteArray> pieces;
    qint64 size = 0;

    QByteArray join(QByteArray rest)
    {
        if (pieces.size() == 1 && rest.isEmpty())
            return std::exchange(pieces, {}).takeFirst(); // the usual small reply
        QByteArray all;
        all.reserve(size + rest.size());
        for (const QByteArray &piece : std::exchange(pieces, {}))
            all += piece;
        all += rest;
        return all;
    }
};

// Takes the body of `reply` as it arrives, and ends the reply through `end` as soon as its
// announced length or its bytes pass `limit`. The network thread reads no more than
// kReadAhead beyond what was taken, so however busy this thread is, at most the limit and
// that window are ever held.
template <typename End>
std::shared_ptr<TakenBody> takeBodyUpTo(QNetworkReply *reply, qint64 limit, End end)
{
    reply->setReadBufferSize(kReadAhead);
    auto body = std::make_shared<TakenBody>();
    const QString why = QStringLiteral("reply larger than %1 bytes").arg(limit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, end, why] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            end(why);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, end, why, body] {
        if (body->size + reply->bytesAvailable() > limit) {
            end(why);
            return;
        }
        body->pieces.append(reply->readAll());
        body->size += body->pieces.constLast().size();
    });
    return body;
}

class NetworkTransport final : public HttpTransport {
public:
    NetworkTransport()
        : _manager(createIoHttpClient())
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request, AbortPtr abort) override
    {
        if (canSendDirect(request))
            co_return co_await sendDirect(std::move(request), std::move(abort), &_directExchanges);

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
        auto tooLarge = std::make_shared<bool>(false);
        auto end = [reply, endedBy](const QString &why) {
            if (reply && reply->isRunning()) {
                *endedBy = why;
                reply->abort(); // closes the connection; finished() follows at once
            }
        };
        std::shared_ptr<TakenBody> taken; // the body so far, for a limited reply
        if (request.maxReplyBytes)
            taken = takeBodyUpTo(reply, *request.maxReplyBytes, [end, tooLarge](const QString &why) {
                *tooLarge = true;
                end(why);
            });
        if (abort)
            abort->onAbort([end] { end(QStringLiteral("request aborted")); });

        co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
        if (!reply)
            throw TransportError(QStringLiteral("request abandoned"));
        reply->deleteLater();
        if (!endedBy->isEmpty()) {
            if (*tooLarge)
                throw ReplyTooLarge(*endedBy);
            throw TransportError(*endedBy);
        }

        // Errors below 100 are the connection's: a reply cut short is no reply.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        if (!status.isValid() || (error != QNetworkReply::NoError && error < 100))
            throw TransportError(reply->errorString());

        HttpResponse response;
        response.status = status.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append(pair);
        response.body = taken ? taken->join(reply->readAll()) : reply->readAll();
        co_return response;
    }

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
    QObject _directExchanges; // the requests with a large body, on connections of their own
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
