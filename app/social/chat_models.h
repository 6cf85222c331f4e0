#pragma once

#include "core/instant.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavro {

class Clock;

// The closed sets of the messaging core, shared by C++ and QML ("Chat.Sent").
namespace Chat {
Q_NAMESPACE
QML_NAMED_ELEMENT(Chat)

// Delivery state of a held message. Screens switch on the order.
enum class MessageDelivery { Sending, Sent, Failed };
Q_ENUM_NS(MessageDelivery)

// State of the user lookup on the add-friend page.
enum class FriendSearchStatus { Idle, Invalid, Loading, Found, NotFound, Error };
Q_ENUM_NS(FriendSearchStatus)

// How a public id relates to the signed-in user.
enum class FriendRelation { None, Self, Friend, OutgoingPending, IncomingPending, Blocked };
Q_ENUM_NS(FriendRelation)

// What a sync event or realtime frame announces. The wire "type" is read in one place
// (syncEventKind); a type this client does not know is Unknown.
enum class SyncEventKind {
    Unknown,
    Hello,
    ProfileUpdated,
    ChatPurged,
    MessageCreated,
    MessageRetracted,
    Read,
    ConversationPreferencesChanged,
    CallInvite,
    CallAccepted,
    CallSignal,
    CallRejected,
    CallEnded,
};
Q_ENUM_NS(SyncEventKind)
} // namespace Chat

using Chat::FriendRelation;
using Chat::FriendSearchStatus;
using Chat::MessageDelivery;
using Chat::SyncEventKind;

// The kind of a wire "type" text.
SyncEventKind syncEventKind(QStringView type);

// One attachment of a message, as the server describes it.
class ChatAttachment {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString filename READ filename CONSTANT)
    Q_PROPERTY(QString mime READ mime CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(qint64 sizeBytes READ sizeBytes CONSTANT)
    Q_PROPERTY(bool expired READ expired CONSTANT)
    Q_PROPERTY(bool isVoice READ isVoice CONSTANT)
    Q_PROPERTY(bool isImage READ isImage CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)

public:
    ChatAttachment() = default;
    ChatAttachment(QString id, QString filename, QString mime, QString kind, qint64 sizeBytes,
                   std::optional<qint64> durationMs = std::nullopt, bool expired = false);

    // Fails with StateError when a text or number key holds another JSON type.
    static ChatAttachment fromMap(const QJsonObject &map);
    // The same conversion over another JSON object type with QJsonObject's reading interface.
    template <class Map>
    static ChatAttachment fromObject(const Map &map);

    const QString &id() const { return _id; }
    const QString &filename() const { return _filename; }
    const QString &mime() const { return _mime; }
    const QString &kind() const { return _kind; }
    qint64 sizeBytes() const { return _sizeBytes; }
    const std::optional<qint64> &durationMs() const { return _durationMs; }
    bool expired() const { return _expired; }

    bool isVoice() const { return _kind == u"voice"; }
    bool isImage() const { return _kind == u"image"; }
    bool isVideo() const;
    // The type handed to the video player: the mime when it names a video, else one guessed
    // from the file name's ending.
    QString videoMime() const;

    bool operator==(const ChatAttachment &) const = default;

private:
    QString _id;
    QString _filename = QStringLiteral("文件");
    QString _mime = QStringLiteral("application/octet-stream");
    QString _kind = QStringLiteral("file");
    qint64 _sizeBytes = 0;
    std::optional<qint64> _durationMs;
    bool _expired = false;
};

// What a local copy carries besides its text: a voice message its attachment and type "voice".
struct PendingMessageOptions {
    std::optional<ChatAttachment> attachment;
    QString replyToId; // null: not a reply
    QString type = QStringLiteral("text");
};

// One message. Server copies are `sent`; a local copy ("pending-<request id>") is `sending`
// until the server's copy replaces it or it becomes `failed`. Times are local.
class ChatMessage {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(QString senderId READ senderId CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(qint64 seq READ seq CONSTANT)
    Q_PROPERTY(bool retracted READ retracted CONSTANT)
    Q_PROPERTY(tavro::Chat::MessageDelivery delivery READ delivery CONSTANT)
    Q_PROPERTY(bool canRetry READ canRetry CONSTANT)

public:
    // Larger than any server seq, so a local copy sorts after every delivered message.
    static constexpr qint64 kPendingSeq = qint64(1) << 62;

    ChatMessage() = default;

    // Fails with StateError when a text or number key holds another JSON type. A missing or
    // unreadable "created_at" takes the clock's now (the system clock when none is given).
    static ChatMessage fromMap(const QJsonObject &map, const Clock *clock = nullptr);
    template <class Map>
    static ChatMessage fromObject(const Map &map, const Clock *clock);

    using PendingOptions = PendingMessageOptions;
    // The local copy of a message being sent.
    static ChatMessage pending(QString body, QString clientRequestId, QString conversationId,
                               QString senderId, Instant now, PendingOptions options = {});

    // The same message with another delivery state; the failure text is always replaced.
    ChatMessage copyWith(MessageDelivery delivery, const QString &errorText = {}) const;
    // The same message with other reply and forward references.
    ChatMessage withReferences(const QString &replyToId, const QString &forwardFromId) const;

    const QString &id() const { return _id; }
    const QString &conversationId() const { return _conversationId; }
    const QString &senderId() const { return _senderId; }
    const QString &clientRequestId() const { return _clientRequestId; }
    const QString &type() const { return _type; }
    const QString &body() const { return _body; }
    const Instant &createdAt() const { return _createdAt; }
    qint64 seq() const { return _seq; }
    bool retracted() const { return _retracted; }
    const std::optional<ChatAttachment> &attachment() const { return _attachment; }
    const QString &replyToId() const { return _replyToId; } // null: none
    const QString &forwardFromId() const { return _forwardFromId; } // null: none
    qint64 readCount() const { return _readCount; }
    qint64 memberCount() const { return _memberCount; }
    MessageDelivery delivery() const { return _delivery; }
    const QString &errorText() const { return _errorText; } // null: none

    bool isMine(const QString &userId) const;
    bool canRetry() const { return _delivery == MessageDelivery::Failed && !_clientRequestId.isEmpty(); }

    bool operator==(const ChatMessage &) const = default;

private:
    QString _id;
    QString _conversationId;
    QString _senderId;
    QString _clientRequestId;
    QString _type = QStringLiteral("text");
    QString _body;
    Instant _createdAt;
    qint64 _seq = 0;
    bool _retracted = false;
    std::optional<ChatAttachment> _attachment;
    QString _replyToId;
    QString _forwardFromId;
    qint64 _readCount = 0;
    qint64 _memberCount = 0;
    MessageDelivery _delivery = MessageDelivery::Sent;
    QString _errorText;
};

// One entry of the chat list, with the peer's identity and the per-conversation preferences
// the server sent for it.
class ConversationSummary {
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString publicId READ publicId CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(qint64 unread READ unread CONSTANT)
    Q_PROPERTY(bool isPinned READ isPinned CONSTANT)
    Q_PROPERTY(bool notificationsMuted READ notificationsMuted CONSTANT)
    Q_PROPERTY(bool official READ official CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(QString preview READ preview CONSTANT)

public:
    ConversationSummary() = default;

    // Fails with StateError when a text or number key holds another JSON type.
    static ConversationSummary fromMap(const QJsonObject &map, const Clock *clock = nullptr);
    template <class Map>
    static ConversationSummary fromObject(const Map &map, const Clock *clock);

    // One entry per id (a later one replaces an earlier one in its place), then pinned
    // first, newest `lastAt` first (none counts as 1970-01-01 local), id descending.
    static QList<ConversationSummary> normalized(QList<ConversationSummary> entries);

    // A copy with the preferences of `preferences` ("is_pinned", "notifications_muted",
    // "updated_at") and `hasPreferences` set.
    ConversationSummary withPreferences(const QJsonObject &preferences) const;
    // The preferences as the server names them; withPreferences() of it gives them back.
    QJsonObject preferences() const;
    // A copy without last message and last activity, and nothing unread.
    ConversationSummary withoutLastMessage() const;

    bool isPinned() const { return _isPinned; }
    bool notificationsMuted() const { return _notificationsMuted; }
    bool hasPreferences() const { return _hasPreferences; }
    const QString &avatarPng() const { return _avatarPng; } // null: none
    bool official() const { return _official; }
    const std::optional<Instant> &updatedAt() const { return _updatedAt; }
    const QString &id() const { return _id; }
    const QString &kind() const { return _kind; }
    const QString &publicId() const { return _publicId; }
    const QString &title() const { return _title; }
    qint64 unread() const { return _unread; }
    const std::optional<Instant> &lastAt() const { return _lastAt; }
    const std::optional<ChatMessage> &lastMessage() const { return _lastMessage; }

    bool isGroup() const { return _kind == u"group"; }
    // The one-line description of the last message in the chat list.
    QString preview() const;

    bool operator==(const ConversationSummary &) const = default;

private:
    bool _isPinned = false;
    bool _notificationsMuted = false;
    bool _hasPreferences = false;
    QString _avatarPng;
    bool _official = false;
    std::optional<Instant> _updatedAt;
    QString _id;
    QString _kind = QStringLiteral("direct");
    QString _publicId;
    QString _title = QStringLiteral("会话");
    qint64 _unread = 0;
    std::optional<Instant> _lastAt;
    std::optional<ChatMessage> _lastMessage;
};

// A /conversations reply, checked as JSON by a fast parser when it arrives and turned into
// chat-list entries later: with a long chat list, Qt's general JSON document is the largest
// cost of a reload.
class ConversationListReply {
public:
    // None when the fast parser does not take the text (malformed JSON, a top level that is
    // not an object); the caller then reads it the general way, which reports such replies.
    static std::optional<ConversationListReply> read(const QByteArray &utf8);
    // The entries of a reply decoded the general way.
    static QList<ConversationSummary> entriesOf(const QJsonObject &reply, const Clock *clock = nullptr);

    // Every object of "conversations" through ConversationSummary conversion, in reply order;
    // other items are skipped, a missing list is empty. Fails like ConversationSummary::fromMap.
    QList<ConversationSummary> entries(const Clock *clock = nullptr) const;

private:
    struct Document;
    std::shared_ptr<const Document> _document;
};

} // namespace tavro

Q_DECLARE_METATYPE(tavro::ChatAttachment)
Q_DECLARE_METATYPE(tavro::ChatMessage)
Q_DECLARE_METATYPE(tavro::ConversationSummary)
