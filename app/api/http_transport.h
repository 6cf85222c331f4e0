#pragma once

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

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
};

// Moves one request over the network and gives back the raw reply, whatever its status.
// A request that gets no HTTP reply at all fails with TransportError.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
};

} // namespace tavro
