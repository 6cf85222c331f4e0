#pragma once

#include "core/sha256.h"
#include "fake_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tavro {
class Clock;
}

namespace tavro::test {

struct ChatStoreOptions {
    // Time of messages, token expiry and code expiry; null: the system clock.
    const Clock *clock = nullptr;
    // Tests: access token "token-<public id>", refresh token "refresh-<public id>", never
    // expiring. Otherwise every sign-in gets random tokens.
    bool fixedTokens = true;
    // Lifetime of an access token in milliseconds (random tokens only); 0: no expiry.
    qint64 accessLifetimeMs = 0;
    // A sign-in from a device the account does not know asks for an emailed code first.
    bool verifyNewDevices = false;
    // Where the codes of registration, device verification and reset go (the console of the
    // development server); they are also kept in lastCode().
    std::function<void(const QString &line)> log;
    // Sees every event as it goes to one user's realtime sessions (tests that carry the
    // sessions themselves); the FakeServer's sessions get it as well.
    std::function<void(const QString &publicId, const QJsonObject &event)> onEvent;
    // The "chunk_size" an upload is created with; 0: none given (the client's default).
    qint64 uploadChunkSize = 0;
};

// An in-memory chat service on a FakeServer, for tests of one or two clients and for the
// development server: accounts with passwords and devices, the code steps of sign-in,
// registration and reset, token refresh and expiry, profile, friends and requests, blocks,
// direct chats and groups, messages (a repeated client_request_id returns the stored message),
// read marks, hidden and retracted messages, conversation preferences, the event log that
// /sync reads, and realtime frames to the sessions of the users an event concerns.
class FakeChatStore {
public:
    explicit FakeChatStore(FakeServer &server, ChatStoreOptions options = {});

    // An account that signs in as `publicId` with any password; with fixed tokens its access
    // token is "token-<publicId>", good without signing in first.
    void addUser(const QString &publicId);
    // An account with a password and a display name (the public id when empty).
    void addUser(const QString &publicId, const QString &password, const QString &displayName = {});
    // A direct conversation between two accounts.
    void addConversation(const QString &id, const QString &firstPublicId, const QString &secondPublicId);
    // A group owned by the first of `members`.
    void addGroup(const QString &id, const QString &title, const QStringList &members);
    // Gives an account an administrator role ("super", "admin", "ops"; "" takes it away): it
    // shows in /auth/me and opens the console routes, which refuse everyone else with 403.
    void setAdminRole(const QString &publicId, const QString &role);
    // Stores a message with an attachment of these bytes, as addMessage does; the message.
    QJsonObject addAttachmentMessage(const QString &conversationId, const QString &senderPublicId,
                                     const QJsonObject &card, const QByteArray &bytes, qint64 minutesAgo = 0);
    // How many records one page of the console's record lists holds (50 at first).
    void setConsolePageSize(int size) { _consolePageSize = size; }
    // Marks an account as official (the badge) or not.
    void setOfficial(const QString &publicId, bool official);
    // A banned account cannot sign in and its tokens are refused.
    bool isBanned(const QString &publicId);
    // Makes two accounts friends (each sees the other in /friends).
    void addFriendship(const QString &firstPublicId, const QString &secondPublicId);
    // Stores a text message as `senderPublicId` had posted it, `minutesAgo` minutes ago: history
    // that no event announces.
    QJsonObject addMessage(const QString &conversationId, const QString &senderPublicId, const QString &body,
                           qint64 minutesAgo = 0);

    const QList<QJsonObject> &messages(const QString &conversationId) const;
    const QList<QJsonObject> &events() const { return _events; }
    // Every access token of the account has expired from now on; its refresh tokens still work.
    void expireAccess(const QString &publicId);
    // The newest code of a code step (registration, device verification, reset).
    QString lastCode() const { return _lastCode; }

    // The stored bytes of an attachment; empty when there is none.
    QByteArray attachmentBytes(const QString &attachmentId) const { return _attachments.value(attachmentId).bytes; }

    // Answers a request as the service does; a test's own route may wrap it.
    FakeReply handle(const RecordedRequest &request);

private:
    struct Device {
        QString id;
        QString displayName;
        QString platform;
        QString reloginSecret;
        qint64 createdAt = 0;
        bool revoked = false;
    };
    struct Account {
        QString id;
        QString publicId;
        std::optional<QString> password; // none: any password
        QString displayName;
        QString revision;
        std::optional<QString> avatarPng;
        QString email;
        QString phone;
        QList<Device> devices;
        QList<QJsonObject> notices;
        QSet<QString> friends;
        QSet<QString> blocked;
        QString adminRole; // "" for none
        bool banned = false;
        bool official = false;
    };
    struct Session {
        QString user;
        QString deviceId;
        QString access;
        QString refresh;
        qint64 expiresAt = 0; // 0: never
    };
    struct Challenge {
        enum class Kind { Register, Device, Reset } kind;
        QString code;
        qint64 expiresAt = 0;
        int attempts = 0;
        QJsonObject body;  // the registration or sign-in request
        QString user;      // device verification and reset
    };
    struct FriendRequest {
        QString id;
        QString from;
        QString to;
        qint64 createdAt = 0;
    };
    struct Conversation {
        QString kind = QStringLiteral("direct");
        QStringList members;
        QList<QJsonObject> messages;
        QString title;
        QString owner;
        QString notice;
        QString inviteCode;
        QHash<QString, qint64> mutedUntil;
        QHash<QString, qint64> readSeq;
        QHash<QString, qint64> clearedSeq; // a deleted chat hides what came before
        QHash<QString, QJsonObject> preferences;
        QHash<QString, QSet<QString>> hidden;
    };
    // A one-to-one call and the signals its two sides posted, numbered across both.
    struct CallRecord {
        QString id;
        QString conversationId;
        QString caller;
        QString callee;
        QString media;
        QString status;   // "ringing", "active", then "rejected", "timeout" or "ended"
        bool joined = false; // the callee answered
        QList<QJsonObject> signals_; // {"id", "from", "type", "payload"}
    };
    // One request as a handler sees it: the path's wildcards, the body, the signed-in user.
    struct Call {
        const RecordedRequest &http;
        QStringList args;
        QJsonObject body;
        Account *user = nullptr;
        const Session *session = nullptr;
    };
    using Handler = std::function<FakeReply(Call &)>;
    enum class Access { Public, User };
    struct Route {
        QByteArray method;
        QStringList pattern; // path segments, "*" for any one
        Access access;
        Handler handler;
    };

    void on(const QByteArray &method, const QString &pattern, Access access, Handler handler);
    void addAuthRoutes();
    void addAccountRoutes();
    void addSocialRoutes();
    void addGroupRoutes();
    void addConversationRoutes();
    void addMessageRoutes();
    void addCallRoutes();
    void addUploadRoutes();
    // The administrator console under /admin-api/r3w8n/: `onConsole` adds a route there that
    // only an account with an administrator role reaches.
    void addAdminRoutes();
    void onConsole(const QByteArray &method, const QString &pattern, Handler handler);
    QJsonObject consoleRecord(const QString &conversationId, const Conversation &conversation,
                              const QJsonObject &stored) const;
    // The console's users, administrators and official accounts.
    void addAdminUserRoutes();
    QJsonObject consoleUser(const Account &account) const;
    QJsonArray searchUsers(const QString &text) const;
    bool isOnline(const Account &account) const;

    qint64 now() const;
    QString nowText() const;
    QString randomToken() const;
    QString startChallenge(Challenge::Kind kind, QJsonObject body, const QString &user, const QString &label);
    std::optional<Challenge> takeChallenge(const QJsonObject &body, FakeReply &refusal);
    FakeReply signIn(Account &account, const QJsonObject &request, bool trustDevice);
    const Session *sessionOf(const RecordedRequest &request, FakeReply &refusal);
    Account *account(const QString &publicId);
    QJsonObject userCard(const Account &account) const;
    bool blockedBetween(const QString &a, const QString &b) const;
    void endSessions(const QString &user, const QString &deviceId = {});

    Conversation *memberConversation(Call &call, const QString &id, FakeReply &refusal);
    QString directBetween(const QString &a, const QString &b);
    QString newConversationId(const QString &prefix);
    QJsonObject messageFor(const Conversation &conversation, const QJsonObject &stored) const;
    QJsonObject summaryFor(const QString &id, const Conversation &conversation, const Account &user) const;
    QJsonObject storeMessage(const QString &conversationId, const QString &sender, QJsonObject fields,
                             qint64 createdAt, bool announce = true);
    FakeReply postMessage(Call &call);
    // The attachment of a message posted with an "upload_id": false with the refusal when the
    // upload is not this sender's completed one.
    bool attachUpload(Call &call, const QString &conversationId, QJsonObject &fields, FakeReply &refusal);
    std::pair<QString, QJsonObject *> findMessage(const QString &messageId);
    void publish(const QJsonObject &event, const QSet<QString> &audience);

    FakeServer &_server;
    ChatStoreOptions _options;
    QList<Route> _routes;
    QHash<QString, Account> _accounts; // by lower-cased public id
    QList<Session> _sessions;
    QHash<QString, Challenge> _challenges;
    QList<FriendRequest> _requests;
    QHash<QString, Conversation> _conversations;
    QList<CallRecord> _calls; // oldest first
    qint64 _nextSignalId = 1;
    QList<QJsonObject> _events;
    QHash<QString, QList<QJsonObject>> _feeds; // each user's events, numbered from 1
    struct Upload {
        QString owner;
        QJsonObject request; // filename, mime, kind, size, sha256
        qint64 chunkSize = 0;
        QHash<qint64, QByteArray> chunks;
        QString attachmentId; // set by completion
        // The hash of chunks 0..hashedChunks-1 as they arrived in order; none once a chunk
        // came again, and completion hashes the whole content.
        std::shared_ptr<Sha256> runningHash = std::make_shared<Sha256>();
        qint64 hashedChunks = 0;
    };
    struct Attachment {
        QByteArray bytes;
        QJsonObject card; // as messages carry it
        QSet<QString> readers; // public ids
    };
    QHash<QString, Upload> _uploads;
    QHash<QString, Attachment> _attachments;
    QString _lastCode;
    int _consolePageSize = 50;
    qint64 _nextSeq = 1;
    int _nextId = 1;
};

} // namespace tavro::test
