#include "fake_server.h"

#include "core/json.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavro::test {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

QByteArray encode(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: encode it inside an array and strip the brackets.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

} // namespace

QJsonValue RecordedRequest::json() const
{
    return json::parseAny(body).value_or(QJsonValue(QJsonValue::Undefined));
}

FakeReply FakeReply::json(int status, const QJsonValue &body)
{
    return FakeReply{status, "application/json", encode(body), {}};
}

FakeServer::FakeServer()
{
    _fallback = [](const RecordedRequest &) {
        return FakeReply::json(404, QJsonObject{{"error", QJsonObject{{"code", "not_found"}}}});
    };
    _port = listen(QHostAddress::LocalHost, 0);
}

QString FakeServer::apiBase() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(_port);
}

void FakeServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    _routes.insert(QString::fromLatin1(method) + QLatin1Char(' ') + path, std::move(handler));
}

QList<RecordedRequest> FakeServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : _requests) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

bool FakeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    QString path = request.url().path();
    if (path.startsWith(QLatin1String("/api")))
        path = path.mid(4);
    recorded.path = path;
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    _requests.append(recorded);

    const Handler handler = _routes.value(QString::fromLatin1(recorded.method) + QLatin1Char(' ') + path, _fallback);
    const FakeReply reply = handler(recorded);

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!reply.contentType.isEmpty())
        responder.writeHeader("Content-Type", reply.contentType);
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
    return true;
}

void FakeServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace tavro::test
