#include "api_client.h"

#include "config.h"
#include "core/async.h"
#include "core/json.h"

#include <QHash>
#include <QJsonDocument>
#include <QStringDecoder>

namespace tavro {

namespace {

const QString kRequestFailed = QStringLiteral("Request failed");

// Server texts in English that have a Chinese counterpart; anything else passes unchanged.
QString localizeRaw(const QString &raw)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("Invalid registration details."), QStringLiteral("注册信息无效。")},
        {QStringLiteral("Invalid account or password."), QStringLiteral("账号或密码不正确。")},
        {QStringLiteral("Sign in required."), QStringLiteral("未登录。")},
        {QStringLiteral("Verification failed."), QStringLiteral("验证失败。")},
        {kRequestFailed, QStringLiteral("请求失败。")},
    };
    return table.value(raw, raw);
}

// A Chinese validation text from the server reaches the user as it is; anything else is
// replaced by a general sentence.
QString specificOr(const QString &raw)
{
    const QString trimmed = raw.trimmed();
    for (QChar c : trimmed) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return trimmed;
    }
    return QStringLiteral("输入内容不符合要求，请检查后重试。");
}

// The reply body as UTF-8 JSON text, decoded by the charset of its Content-Type: JSON
// without a charset is UTF-8, a known charset is used as given, anything else (or no
// Content-Type) is Latin-1. UTF-8 bodies, the usual case, are passed on as they are.
QByteArray bodyAsUtf8(const HttpResponse &response)
{
    const QByteArray contentType = response.header("Content-Type").value_or(QByteArray()).trimmed();
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray value = param.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            charset = value.toLower();
        }
    }
    if (charset) {
        if (*charset == "utf-8" || *charset == "utf8")
            return response.body; // malformed UTF-8 fails in the parser, like any broken body
        QStringDecoder decoder(charset->constData());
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
    if (value.isEmpty() || value == u"." || value == u"..")
        throw StateError(QStringLiteral("标识无效。"));
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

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
    return QUrl(_apiBase + path, QUrl::StrictMode);
}

QString ApiClient::friendlyMessage(std::optional<int> status, const std::optional<QString> &code,
                                   const QString &rawMessage)
{
    static const QHash<QString, QString> byCode{
        {QStringLiteral("unauthenticated"), QStringLiteral("未登录。")},
        {QStringLiteral("token_expired"), QStringLiteral("登录已过期，请重新登录。")},
        {QStringLiteral("token_revoked"), QStringLiteral("登录已失效。当前设备可能已退出。")},
        {QStringLiteral("invalid_token"), QStringLiteral("登录凭证无效。")},
        {QStringLiteral("account_unavailable"), QStringLiteral("账号不可用。")},
        {QStringLiteral("account_banned"), QStringLiteral("账号已封禁。")},
        {QStringLiteral("forbidden"), QStringLiteral("无权访问该资源。")},
        {QStringLiteral("invalid_credentials"), QStringLiteral("账号或密码不正确。")},
        {QStringLiteral("verification_failed"), QStringLiteral("验证码不正确或已过期，请检查后重试，必要时重新获取。")},
        {QStringLiteral("rate_limited"), QStringLiteral("请求过于频繁，请稍后再试。")},
        {QStringLiteral("register_conflict"), QStringLiteral("无法完成注册，请更换用户 ID 或邮箱后重试。")},
        {QStringLiteral("not_found"), QStringLiteral("未找到。")},
        {QStringLiteral("already_friends"), QStringLiteral("已经是好友。")},
        {QStringLiteral("request_exists"), QStringLiteral("已有待处理的好友申请。")},
        {QStringLiteral("retract_expired"), QStringLiteral("超过两分钟，无法撤回。")},
        {QStringLiteral("muted"), QStringLiteral("你已被禁言。")},
        {QStringLiteral("owner_transfer_required"), QStringLiteral("注销前必须先转让群主，群不会自动解散。")},
        {QStringLiteral("quota_exceeded"), QStringLiteral("存储额度不足。")},
        {QStringLiteral("checksum_mismatch"), QStringLiteral("文件校验失败。")},
        {QStringLiteral("retracted"), QStringLiteral("消息已撤回，无法下载。")},
        {QStringLiteral("chunk_conflict"), QStringLiteral("重复分片内容不一致。")},
        {QStringLiteral("blocked"), QStringLiteral("对方在黑名单中，无法继续。")},
        {QStringLiteral("update_required"), QStringLiteral("当前版本过低，请更新后再使用。")},
        {QStringLiteral("version_policy_unavailable"), QStringLiteral("暂时无法确认软件版本，请稍后重试。")},
    };
    if (code) {
        if (*code == u"invalid_request")
            return specificOr(rawMessage);
        if (const auto it = byCode.constFind(*code); it != byCode.constEnd())
            return *it;
    }
    switch (status.value_or(0)) {
    case 401:
        return QStringLiteral("登录已失效，请重新登录。");
    case 403:
        return QStringLiteral("无权访问该资源。");
    case 429:
        return QStringLiteral("请求过于频繁，请稍后再试。");
    default:
        return localizeRaw(rawMessage);
    }
}

QCoro::Task<QJsonObject> ApiClient::send(HttpMethod method, QString path, QString accessToken,
                                         std::optional<QJsonObject> body)
{
    co_return replyObject(co_await sendForJson(method, std::move(path), std::move(accessToken),
                                               std::move(body)));
}

QCoro::Task<QByteArray> ApiClient::sendForJson(HttpMethod method, QString path, QString accessToken,
                                               std::optional<QJsonObject> body)
{
    HttpRequest request;
    request.method = httpVerb(method);
    request.url = urlFor(path);
    request.headers.emplaceBack("Accept", "application/json");
    request.headers.append(clientHeaders());
    if (method != HttpMethod::Get) {
        if (body) {
            request.headers.emplaceBack("Content-Type", "application/json; charset=utf-8");
            request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        } else {
            request.body = QByteArray();
        }
    }
    if (!accessToken.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + accessToken.toUtf8());

    // The time limit ends the request itself, so a late reply never arrives.
    auto abort = AbortHandle::create();
    co_return co_await withTimeout(_clock, kRequestTimeoutMs, sendOnce(std::move(request), abort), abort);
}

QJsonObject ApiClient::replyObject(const QByteArray &utf8) const
{
    auto parsed = parseReply(utf8);
    if (!parsed)
        throw networkFailure();
    return std::move(*parsed);
}

ApiException ApiClient::networkFailure() const
{
    return ApiException(QStringLiteral("无法连接服务器（%1）").arg(_apiBase), std::nullopt,
                        QStringLiteral("network_error"));
}

QCoro::Task<QByteArray> ApiClient::sendOnce(HttpRequest request, AbortPtr abort)
{
    try {
        if (!request.url.isValid())
            throw TransportError(QStringLiteral("invalid url"));
        request.maxReplyBytes = kMaxReplyBytes;
        const HttpResponse response = co_await _transport->send(std::move(request), abort);
        if (response.body.size() > kMaxReplyBytes)
            throw TransportError(QStringLiteral("reply too large"));

        QByteArray utf8 = bodyAsUtf8(response);
        if (response.status < 400)
            co_return utf8;

        const auto parsed = parseReply(utf8);
        if (!parsed)
            throw MalformedReply{};
        const QJsonObject &result = *parsed;

        const QJsonValue error = result.value(QStringLiteral("error"));
        const bool detailed = response.status == 422 && result.contains(QStringLiteral("detail"));
        std::optional<QString> code;
        QString raw = kRequestFailed;
        if (error.isObject()) {
            const QJsonObject errorObject = error.toObject();
            code = optionalText(errorObject, QStringLiteral("code"));
            raw = optionalText(errorObject, QStringLiteral("message")).value_or(kRequestFailed);
        } else if (detailed) {
            code = QStringLiteral("invalid_request");
            raw = QStringLiteral("输入内容格式不正确，请检查后重试。");
        }
        throw ApiException(friendlyMessage(response.status, code, raw), response.status, code);
    } catch (const ApiException &) {
        throw;
    } catch (const TimeoutError &) {
        throw;
    } catch (...) {
        throw networkFailure();
    }
}

QCoro::Task<HttpResponse> ApiClient::putBytes(QString path, QByteArray bytes, QString accessToken)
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
    AbortPtr untimed; // no time limit ends a raw transfer
    co_return co_await _transport->send(std::move(request), untimed);
}

QCoro::Task<HttpResponse> ApiClient::getBytes(QString path, QString accessToken,
                                              std::optional<QString> range)
{
    HttpRequest request;
    request.method = httpVerb(HttpMethod::Get);
    request.url = urlFor(path);
    request.headers.append(clientHeaders());
    if (!accessToken.isEmpty())
        request.headers.emplaceBack("Authorization", "Bearer " + accessToken.toUtf8());
    if (range)
        request.headers.emplaceBack("Range", range->toUtf8());
    AbortPtr untimed; // no time limit ends a raw transfer
    co_return co_await _transport->send(std::move(request), untimed);
}

} // namespace tavro
