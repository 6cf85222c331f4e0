/*
 * Builds HTTP requests against one API base and turns the replies into JSON or exceptions. A JSON
 * call runs from send through sendForJson, which adds the headers and the time limit, to sendOnce,
 * which sorts replies by status; replyObject then parses the body. Failures other than a timeout
 * reach the caller as ApiException, with connection trouble and broken replies sharing the code
 * "network_error". putBytes and getBytes go straight to the transport and return the reply as it
 * is, leaving status and time limit to their callers.
 */
#include "api_client.h"

#include "user_texts.h"
#include "config.h"
#include "core/async.h"
#include "core/json.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace tavro {

namespace {

const QString kRequestFailed = QStringLiteral("Request failed");

// The reply body as UTF-8 JSON text, decoded by the charset of its Content-Type: JSON
// without a charset is UTF-8, a known charset is used as given, anything else (or no
// Content-Type) is Latin-1. UTF-8 bodies, the usual case, are passed on as they are.
QByteArray bodyAsUtf8(const HttpResponse &response)
{
    const QByteArray contentType = response.header("Content-Type").value_or(QByteArray()).trimmed();
    // For `application/json; charset="GBK"` the type becomes "application/json" and the charset
    // "gbk", unquoted and in lower case. If several charset parameters are given, the last one
    // counts.
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray value = param.mid(8).trimmed();
            // The length test keeps a lone quote from being taken as both the opening and the
            // closing one.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            charset = value.toLower();
        }
    }
    if (charset) {
        if (*charset == "utf-8" || *charset == "utf8")
            return response.body; // malformed UTF-8 fails in the parser, like any broken body
        QStringDecoder decoder(charset->constData());
        // An unknown charset name falls through to Latin-1 even for JSON, because the branch for
        // JSON without a charset is then skipped. Latin-1 gives every byte a character, so that
        // step cannot fail.
        if (decoder.isValid())
            return QString(decoder.decode(response.body)).toUtf8();
    } else if (mime == "application/json") {
        return response.body;
    }
    return QString::fromLatin1(response.body).toUtf8();
}

// The reply's JSON object; empty for an empty body or any other JSON value. Objects, the
// usual case, go straight to the document parser.
std::optional<QJsonObject> parseReply(const QByteArray &utf8)
{
    if (utf8.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isObject() ? doc.object() : QJsonObject();
    if (const auto value = json::parseAny(utf8)) // bare values such as null or 42
        return value->isObject() ? value->toObject() : QJsonObject();
    return std::nullopt;
}

// A reply value of the wrong type is a broken reply, which the caller reports like a
// connection failure.
struct MalformedReply {};

// Absent and null both mean no value, while a number or an object throws, which sendOnce turns
// into a network failure.
std::optional<QString> optionalText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw MalformedReply{};
    return value.toString();
}

} // namespace

QByteArray httpVerb(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get: return QByteArrayLiteral("GET");
    case HttpMethod::Post: return QByteArrayLiteral("POST");
    case HttpMethod::Put: return QByteArrayLiteral("PUT");
    case HttpMethod::Patch: return QByteArrayLiteral("PATCH");
    }
    Q_UNREACHABLE();
    return QByteArray();
}

QString pathSegment(const QString &value)
{
    // Percent-encoding leaves "." and ".." as they are, and in a path they would step to another
    // level; an empty id would address the parent path. A slash inside an id is encoded, so "a/b"
    // becomes "a%2Fb" and stays one segment.
    if (value.isEmpty() || value == u"." || value == u"..")
        throw StateError(QStringLiteral("标识无效。"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The transport is owned, but the clock is a plain pointer used by the time limit, so it must
// outlive the client.
ApiClient::ApiClient(QString apiBase, std::unique_ptr<HttpTransport> transport, Clock *clock)
    : _apiBase(std::move(apiBase))
    , _transport(std::move(transport))
    , _clock(clock)
{
}

HttpHeaders ApiClient::clientHeaders()
{
    HttpHeaders headers;
    headers.emplaceBack("X-Tavro-Platform", AppConfig::appPlatform().toUtf8());
    headers.emplaceBack("X-Tavro-Version", AppConfig::appVersion().toUtf8());
    return headers;
}

QUrl ApiClient::urlFor(const QString &path) const
{
    // Strict parsing does not repair a bad path: an unencoded space makes the URL invalid, which
    // sendOnce reports. Callers encode their segments and queries beforehand.
    return QUrl(_apiBase + path, QUrl::StrictMode);
}

QCoro::Task<QJsonObject> ApiClient::send(HttpMethod method, QString path, QString accessToken,
                                         std::optional<JsonBody> body)
{
    co_return replyObject(co_await sendForJson(method, std::move(path), std::move(accessToken),
                                               std::move(body)));
}

QCoro::Task<QByteArray> ApiClient::sendForJson(HttpMethod method, QString path, QString accessToken,
                                               std::optional<JsonBody> body)
{
    HttpRequest request;
    request.method = httpVerb(method);
    request.url = urlFor(path);
    request.headers.emplaceBack("Accept", "application/json");
    request.headers.append(clientHeaders());
    // A body passed along with GET is not sent.
    if (method != HttpMethod::Get) {
        if (body) {
            request.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
            request.body = body->compact();
        } else {
            request.body = QByteArray();
        }
    }
    // An empty token means a request without an account, so the header is left out rather than
    // sent with a blank value.
    if (!accessToken.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + accessToken.toUtf8());

    // The time limit ends the request itself, so a late reply never arrives.
    auto abort = AbortHandle::create();
    co_return co_await withTimeout(_clock, kRequestTimeoutMs, sendOnce(std::move(request), abort), abort);
}

// An empty reply body is accepted and gives an empty object; text that is not JSON counts as a
// failed connection although the server did answer.
QJsonObject ApiClient::replyObject(const QByteArray &utf8) const
{
    auto parsed = parseReply(utf8);
    if (!parsed)
        throw networkFailure();
    return std::move(*parsed);
}

// Carries no HTTP status, so callers recognise this case by its code.
ApiException ApiClient::networkFailure() const
{
    return ApiException(user_texts::serverUnreachable(_apiBase), std::nullopt,
                        QStringLiteral("network_error"));
}

QCoro::Task<QByteArray> ApiClient::sendOnce(HttpRequest request, AbortPtr abort)
{
    try {
        if (!request.url.isValid())
            throw TransportError(QStringLiteral("invalid url"));
        request.maxReplyBytes = kMaxReplyBytes;
        const HttpResponse response = co_await _transport->send(std::move(request), abort);
        // Checked again on what arrived, so the limit holds even if the transport did not stop at
        // it. A body of exactly the limit passes.
        if (response.body.size() > kMaxReplyBytes)
            throw TransportError(QStringLiteral("reply too large"));

        QByteArray utf8 = bodyAsUtf8(response);
        // Redirect statuses pass here too, and the text is returned unparsed; a body that is not
        // JSON is noticed later, in replyObject.
        if (response.status < 400)
            co_return utf8;

        const auto parsed = parseReply(utf8);
        // A 502 with an HTML page ends here and loses its status, becoming a network failure. A
        // 502 with an empty body parses as {} and keeps its status, with the general message.
        if (!parsed)
            throw MalformedReply{};
        const QJsonObject &result = *parsed;

        const QJsonValue error = result.value(QStringLiteral("error"));
        // Used when the reply has no "error" object; if both are present, the object wins. An
        // "error" that is plain text is ignored and leaves the general message without a code.
        const bool detailed = response.status == 422 && result.contains(QStringLiteral("detail"));
        std::optional<QString> code;
        QString raw = kRequestFailed;
        if (error.isObject()) {
            const QJsonObject errorObject = error.toObject();
            code = optionalText(errorObject, QStringLiteral("code"));
            raw = optionalText(errorObject, QStringLiteral("message")).value_or(kRequestFailed);
        } else if (detailed) {
            code = QStringLiteral("invalid_request");
            raw = user_texts::malformedInput();
        }
        throw ApiException(user_texts::forFailedReply(response.status, code, raw), response.status, code);
    } catch (const ApiException &) {
        throw;
    } catch (const TimeoutError &) {
        throw;
    } catch (...) {
        throw networkFailure();
    }
}

// Error statuses do not throw here, and no time limit is set; the caller inspects the reply and
// can end the upload through `abort`.
QCoro::Task<HttpResponse> ApiClient::putBytes(QString path, QByteArray bytes, QString accessToken, AbortPtr abort)
{
    HttpRequest request;
    request.method = httpVerb(HttpMethod::Put);
    request.url = urlFor(path);
    request.headers.emplaceBack("Accept", "application/json");
    request.headers.emplaceBack("Content-Type", "application/octet-stream");
    request.headers.append(clientHeaders());
    if (!accessToken.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + accessToken.toUtf8());
    request.body = std::move(bytes);
    request.maxReplyBytes = kMaxReplyBytes; // an upload answers with a few fields of JSON
    co_return co_await _transport->send(std::move(request), std::move(abort));
}

QCoro::Task<HttpResponse> ApiClient::getBytes(QString path, QString accessToken,
                                              std::optional<QString> range, AbortPtr abort,
                                              std::optional<qint64> maxReplyBytes)
{
    HttpRequest request;
    request.method = httpVerb(HttpMethod::Get);
    request.url = urlFor(path);
    request.headers.append(clientHeaders());
    if (!accessToken.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + accessToken.toUtf8());
    if (range)
        request.headers.emplaceBack("Range", range->toUtf8());
    // Passed on as given, without the limit used for JSON replies, since a file may be far larger;
    // fetchRecordAttachment, for one, asks for 64 MiB.
    request.maxReplyBytes = maxReplyBytes;
    co_return co_await _transport->send(std::move(request), std::move(abort));
}

} // namespace tavro
