#pragma once

#include "fake_server.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tavro::test {

// A tiny stateful chat service on a FakeServer: accounts that sign in with any password,
// direct conversations held in memory, the event log that /sync reads, and a
// "message_created" frame to every live socket session when a message is posted. The lists
// of the home screen answer with what is stored (conversations) or empty.
class FakeChatStore {
public:
    explicit FakeChatStore(FakeServer &server);

    // An account that signs in as `publicId`; its access token is "token-<publicId>".
    void addUser(const QString &publicId);
    // A direct conversation between two accounts.
    void addConversation(const QString &id, const QString &firstPublicId, const QString &secondPublicId);

    const QList<QJsonObject> &messages(const QString &conversationId) const;
    const QList<QJsonObject> &events() const { return _events; }

private:
    std::optional<QString> userOf(const RecordedRequest &request) const;
    FakeReply postMessage(const QString &conversationId, const RecordedRequest &request);
    FakeReply conversationsOf(const RecordedRequest &request) const;

    FakeServer &_server;
    QSet<QString> _users;
    struct Conversation {
        QStringList members;
        QList<QJsonObject> messages;
    };
    QHash<QString, Conversation> _conversations;
    QList<QJsonObject> _events;
    qint64 _nextSeq = 1;
};

} // namespace tavro::test
