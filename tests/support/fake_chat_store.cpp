#include "fake_chat_store.h"

#include <QDateTime>
#include <QJsonArray>

namespace tavro::test {

namespace {

FakeReply refused(int status, const QString &code)
{
    return FakeReply::json(status, QJsonObject{{"error", QJsonObject{{"code", code}, {"message", code}}}});
}

FakeReply emptyList(const QString &key)
{
    return FakeReply::json(200, QJsonObject{{key, QJsonArray()}});
}

} // namespace

FakeChatStore::FakeChatStore(FakeServer &server)
    : _server(server)
{
    _server.enableRealtime();
    _server.route("POST", "/auth/login", [this](const RecordedRequest &r) {
        const QString publicId = r.json().toObject().value("public_id").toString();
        if (!_users.contains(publicId))
            return refused(401, "invalid_credentials");
        return FakeReply::json(200, QJsonObject{{"access_token", "token-" + publicId},
                                                {"refresh_token", "refresh-" + publicId},
                                                {"account", QJsonObject{{"id", "u-" + publicId}, {"public_id", publicId}}},
                                                {"device", QJsonObject{{"id", "dev-" + publicId}}}});
    });
    _server.route("GET", "/auth/profile", [this](const RecordedRequest &r) {
        const auto user = userOf(r);
        return user ? FakeReply::json(200, QJsonObject{{"display_name", *user}, {"revision", "r1"}})
                    : refused(401, "unauthenticated");
    });
    _server.route("GET", "/conversations", [this](const RecordedRequest &r) { return conversationsOf(r); });
    _server.route("GET", "/friends", [](const RecordedRequest &) { return emptyList("friends"); });
    _server.route("GET", "/friends/requests", [](const RecordedRequest &) { return emptyList("requests"); });
    _server.route("GET", "/blocks", [](const RecordedRequest &) { return emptyList("blocks"); });
    _server.route("GET", "/auth/announcements", [](const RecordedRequest &) { return emptyList("announcements"); });
    _server.route("GET", "/friends/requests/unread-count",
                  [](const RecordedRequest &) { return FakeReply::json(200, QJsonObject{{"unread", 0}}); });
    _server.route("GET", "/chat/retention",
                  [](const RecordedRequest &) { return FakeReply::json(200, QJsonObject{{"cutoff_at", QJsonValue()}}); });
    _server.route("GET", "/sync", [this](const RecordedRequest &r) {
        const auto user = userOf(r);
        if (!user)
            return refused(401, "unauthenticated");
        const qint64 after = r.query.queryItemValue("after").toLongLong();
        QJsonArray out;
        for (const QJsonObject &e : std::as_const(_events)) {
            const auto &members = _conversations[e.value("conversation_id").toString()].members;
            if (e.value("id").toInteger() > after && members.contains(*user))
                out.append(e);
        }
        return FakeReply::json(200, QJsonObject{{"events", out}});
    });
}

void FakeChatStore::addUser(const QString &publicId)
{
    _users.insert(publicId);
}

void FakeChatStore::addConversation(const QString &id, const QString &firstPublicId, const QString &secondPublicId)
{
    _conversations.insert(id, Conversation{{firstPublicId, secondPublicId}, {}});
    const QString path = "/conversations/" + id;
    _server.route("POST", path + "/messages", [this, id](const RecordedRequest &r) { return postMessage(id, r); });
    _server.route("GET", path + "/messages", [this, id](const RecordedRequest &r) {
        const auto user = userOf(r);
        if (!user || !_conversations[id].members.contains(*user))
            return refused(403, "forbidden");
        const QString before = r.query.queryItemValue("before_seq");
        QJsonArray page;
        for (const QJsonObject &m : std::as_const(_conversations[id].messages)) {
            if (before.isEmpty() || m.value("seq").toInteger() < before.toLongLong())
                page.append(m);
        }
        while (page.size() > 30)
            page.removeFirst();
        return FakeReply::json(200, QJsonObject{{"messages", page}});
    });
    _server.route("POST", path + "/read", [](const RecordedRequest &) { return FakeReply::json(200, QJsonObject()); });
}

const QList<QJsonObject> &FakeChatStore::messages(const QString &conversationId) const
{
    static const QList<QJsonObject> none;
    auto it = _conversations.constFind(conversationId);
    return it == _conversations.constEnd() ? none : it->messages;
}

std::optional<QString> FakeChatStore::userOf(const RecordedRequest &request) const
{
    const QByteArray auth = request.header("Authorization").value_or(QByteArray());
    if (!auth.startsWith("Bearer token-"))
        return std::nullopt;
    const QString user = QString::fromUtf8(auth.mid(13));
    return _users.contains(user) ? std::optional<QString>(user) : std::nullopt;
}

FakeReply FakeChatStore::postMessage(const QString &conversationId, const RecordedRequest &request)
{
    const auto user = userOf(request);
    Conversation &conversation = _conversations[conversationId];
    if (!user || !conversation.members.contains(*user))
        return refused(403, "forbidden");
    const QJsonObject body = request.json().toObject();
    const qint64 seq = _nextSeq++;
    const QJsonObject message{{"id", QStringLiteral("m%1").arg(seq)},
                              {"conversation_id", conversationId},
                              {"sender_id", "u-" + *user},
                              {"client_request_id", body.value("client_request_id").toString()},
                              {"type", "text"},
                              {"body", body.value("body").toString()},
                              {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                              {"seq", seq}};
    conversation.messages.append(message);
    const QJsonObject event{{"id", qint64(_events.size() + 1)},
                            {"type", "message_created"},
                            {"conversation_id", conversationId},
                            {"message_id", message.value("id")}};
    _events.append(event);
    _server.broadcast(event);
    return FakeReply::json(200, message);
}

FakeReply FakeChatStore::conversationsOf(const RecordedRequest &request) const
{
    const auto user = userOf(request);
    if (!user)
        return refused(401, "unauthenticated");
    QJsonArray out;
    for (auto it = _conversations.constBegin(); it != _conversations.constEnd(); ++it) {
        if (!it->members.contains(*user))
            continue;
        const QString peer = it->members.value(it->members.indexOf(*user) == 0 ? 1 : 0);
        out.append(QJsonObject{{"id", it.key()}, {"kind", "direct"}, {"title", peer}, {"public_id", peer}});
    }
    return FakeReply::json(200, QJsonObject{{"conversations", out}});
}

} // namespace tavro::test
