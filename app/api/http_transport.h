#pragma once

#include "core/abort.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

namespace tavro {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Looks a header up by name, ignoring case.
std::optional<QByteArray> findHeader(const HttpHeaders &headers, QByteArrayView name);

struct HttpRequest {
    QByteArray method;
    QUrl url;
    HttpHeaders headers; // in the order they are sent
    std::optional<QByteArray> body;
    // The largest reply body taken; a larger one ends the request as a TransportError as soon
    // as its Content-Length or its received bytes pass the limit. None: no limit.
    std::optional<qint64> maxReplyBytes;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
};

// Moves one request over the network and gives back the raw reply, whatever its status.
// A request that gets no HTTP reply at all fails with TransportError, and so does one ended
// through `abort` (its connection is closed at once) or refused by its reply limit.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // `abort` may be null: the request then runs to its own end.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request, AbortPtr abort) = 0;
};

} // namespace tavro
