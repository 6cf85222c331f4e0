#pragma once

#include "notify/local_notify.h"
#include "social_fixture.h"

namespace tavro::test {

// Records what the controller asks of the notification backend; a test sets the launch tap
// and delivers clicks through `tap`.
class RecordingLocalNotify final : public LocalNotify {
public:
    QList<NotifyRequest> shown;
    QStringList cancelled;
    int permissionRequests = 0;
    std::optional<NotifyTap> launchTap;
    NotifyTapHandler listener;
    quint64 listenerToken = 0;

    QCoro::Task<void> show(NotifyRequest request) override
    {
        shown.append(std::move(request));
        co_return;
    }
    QCoro::Task<void> cancel(QString id) override
    {
        cancelled.append(std::move(id));
        co_return;
    }
    QCoro::Task<bool> requestPermission() override
    {
        ++permissionRequests;
        co_return true;
    }
    QCoro::Task<std::optional<NotifyTap>> takeOpened() override { co_return std::exchange(launchTap, std::nullopt); }
    quint64 listenOpened(NotifyTapHandler onTap) override
    {
        listener = std::move(onTap);
        return ++listenerToken;
    }
    void stopListening(quint64 token) override
    {
        if (token == listenerToken)
            listener = {};
    }

    void tap(const NotifyTap &t) const
    {
        QVERIFY(listener);
        listener(t);
    }
};

inline QJsonObject messageJson(const QString &id, qint64 seq, QJsonObject extra = {})
{
    extra.insert("id", id);
    extra.insert("seq", seq);
    if (!extra.contains("conversation_id"))
        extra.insert("conversation_id", "c1");
    extra.insert("created_at", "2024-03-01T10:00:00Z");
    return extra;
}

// Messages "m<seq>" with seqs first..last, oldest first, as the server pages them.
inline QJsonObject pageJson(qint64 first, qint64 last)
{
    QJsonArray items;
    for (qint64 seq = first; seq <= last; ++seq)
        items.append(messageJson(QStringLiteral("m%1").arg(seq), seq));
    return QJsonObject{{"messages", items}};
}

inline QJsonObject withPreferences(QJsonObject entry, bool pinned = false, bool muted = false)
{
    entry.insert("preferences", QJsonObject{{"is_pinned", pinned}, {"notifications_muted", muted},
                                            {"updated_at", "2024-03-01T10:00:00.000Z"}});
    return entry;
}

inline QString pageKey(const QString &conversationId, std::optional<qint64> before = std::nullopt)
{
    QString key = "GET /conversations/" + conversationId + "/messages?limit=30";
    if (before)
        key += QStringLiteral("&before_seq=%1").arg(*before);
    return key;
}

inline QStringList idsOf(const QList<ChatMessage> &messages)
{
    QStringList ids;
    for (const auto &m : messages)
        ids << m.id();
    return ids;
}

// A social controller with a recording notification backend, a chat list of two direct
// chats (c1, c2) with server preferences and one group (g1), and message routes that accept
// every read receipt and answer every send with the server's copy (seq 100 and up).
struct MessagesFixture : SocialFixture {
    RecordingLocalNotify notify;
    qint64 nextServerSeq = 100;

    MessagesFixture()
    {
        social = std::make_unique<SocialController>(
            *auth, &notify, SocialController::Dependencies{&clock, home.path() + "/drafts", temp.path(), &diagnostics});
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
        replyConversations({withPreferences(conversationJson("c1")), withPreferences(conversationJson("c2")),
                            QJsonObject{{"id", "g1"}, {"kind", "group"}, {"title", "Group"}}});
        for (const QString &id : QStringList{"c1", "c2", "g1"}) {
            reply("POST /conversations/" + id + "/read", 200, {});
            acceptSends(id);
        }
        reply("GET /groups/g1", 200, {{"id", "g1"}, {"title", "Group"}});
        reload();
    }
    ~MessagesFixture()
    {
        routes.clear();
        transport->failUntilIdle(); // held requests end while the controller lives
        social.reset();             // before the notification backend goes
    }

    void acceptSends(const QString &conversationId)
    {
        routes["POST /conversations/" + conversationId + "/messages"] = [this, conversationId](const HttpRequest &r) {
            const QJsonObject body = bodyOf(r);
            const qint64 seq = nextServerSeq++;
            return FakeTransport::json(201, messageJson(QStringLiteral("s%1").arg(seq), seq,
                                                        {{"conversation_id", conversationId},
                                                         {"client_request_id", body["client_request_id"]},
                                                         {"body", body["body"]}}));
        };
    }

    // Opens a conversation whose first page holds seqs first..last (none: an empty page).
    void open(const QString &conversationId, qint64 first = 1, qint64 last = 0)
    {
        reply(pageKey(conversationId), 200, pageJson(first, last));
        auto done = observe(social->openConversation(conversationId, "title " + conversationId));
        QVERIFY(done->done && !done->error);
    }

    QList<QJsonObject> bodiesTo(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const auto &r : requestsTo(path))
            out.append(bodyOf(r));
        return out;
    }
};

} // namespace tavro::test
