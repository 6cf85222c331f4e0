#pragma once

#include "api_exception.h"
#include "http_transport.h"
#include "json_body.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavro {

class Clock;

// The verbs the REST interface uses. The wire text is chosen in one place (httpVerb).
enum class HttpMethod { Get, Post, Put, Patch };
QByteArray httpVerb(HttpMethod method);

// `value` percent-encoded as one path segment, so that an id can never change which path a
// request goes to. Fails with StateError for "", "." and "..", which no encoding keeps apart
// from the path around them.
QString pathSegment(const QString &value);

// The one REST client of the application: JSON requests under the API base with the client
// headers, an optional bearer token and a 15 s limit, plus raw uploads and downloads.
// Failures of send() arrive as ApiException carrying a finished sentence for the user, except
// the time-out, which arrives as TimeoutError. A request whose limit passes is aborted.
// Keeps no per-request state.
class ApiClient {
public:
    static constexpr qint64 kRequestTimeoutMs = 15'000;
    // The largest reply body of send() and putBytes(), refused like a failed connection. The
    // largest reply we expect is the chat list, about 0.5 KB per conversation: this holds some
    // 60,000. Downloads (getBytes) are ranged and bounded by their callers.
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

    ApiClient(QString apiBase, std::unique_ptr<HttpTransport> transport, Clock *clock);

    const QString &apiBase() const { return _apiBase; }

    // path starts with "/" and carries any query already encoded; the token is sent only when
    // not empty; the body goes with every method but GET. Resolves to the reply's JSON object (empty for any other reply).
    QCoro::Task<QJsonObject> send(HttpMethod method, QString path, QString accessToken = {},
                                  std::optional<JsonBody> body = std::nullopt);

    // The same request, answering with the UTF-8 JSON text of a successful reply instead of
    // its object, for callers that read a large reply their own way. replyObject() turns
    // the text into what send() would have answered.
    QCoro::Task<QByteArray> sendForJson(HttpMethod method, QString path, QString accessToken = {},
                                        std::optional<JsonBody> body = std::nullopt);
    QJsonObject replyObject(const QByteArray &utf8) const;

    // Raw upload and download: the reply as it came, with no mapping of status or errors.
    // The caller limits the time through `abort` (none: the transfer runs to its own end).
    // Transport failures reach the caller unchanged; so does an upload reply above
    // kMaxReplyBytes or a download above `maxReplyBytes`, as ReplyTooLarge.
    QCoro::Task<HttpResponse> putBytes(QString path, QByteArray bytes, QString accessToken,
                                       AbortPtr abort = nullptr);
    QCoro::Task<HttpResponse> getBytes(QString path, QString accessToken,
                                       std::optional<QString> range = std::nullopt, AbortPtr abort = nullptr,
                                       std::optional<qint64> maxReplyBytes = std::nullopt);

    // The two headers that identify this client, in the order they are sent.
    static HttpHeaders clientHeaders();

private:
    QCoro::Task<QByteArray> sendOnce(HttpRequest request, AbortPtr abort);
    ApiException networkFailure() const;
    QUrl urlFor(const QString &path) const;

    QString _apiBase;
    std::unique_ptr<HttpTransport> _transport;
    Clock *_clock;
};

} // namespace tavro
