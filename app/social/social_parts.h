#pragma once

#include "chat_list_model.h"
#include "chat_models.h"
#include "core/instant.h"
#include "notify/local_notify_io.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace tavro {

// One concern of a social session's observable state. Writes mark the part changed when the
// value really differs; flush() announces changed() once for everything written since the
// last flush, so a screen bound to one part wakes up once per step of the session, and only
// when that part changed. The owner flushes; a part built alone in a test flushes itself.
class SocialPart : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    void flush()
    {
        if (std::exchange(_dirty, false))
            Q_EMIT changed();
    }
    bool pendingChange() const { return _dirty; }

Q_SIGNALS:
    void changed();

protected:
    template <class T, class U>
    void assign(T &field, U &&value)
    {
        if (field == value)
            return;
        field = std::forward<U>(value);
        _dirty = true;
    }
    void markChanged() { _dirty = true; }
    // Puts `key` into `set` (on) or takes it out.
    void assignMembership(QSet<QString> &set, const QString &key, bool on)
    {
        if (on == set.contains(key))
            return;
        if (on)
            set.insert(key);
        else
            set.remove(key);
        _dirty = true;
    }

private:
    bool _dirty = false;
};

// The chat list and the outcome of the last list reload.
class ChatLists : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its chat lists.")
    Q_PROPERTY(tavro::ChatListModel *chatList READ chatList CONSTANT)
    Q_PROPERTY(bool listsLoaded READ listsLoaded NOTIFY changed)
    Q_PROPERTY(bool listsFailed READ listsFailed NOTIFY changed)
    Q_PROPERTY(bool listsOk READ listsOk NOTIFY changed)

public:
    using SocialPart::SocialPart;

    ChatListModel *chatList() { return &_chatList; }
    const QList<ConversationSummary> &conversations() const { return _conversations; }
    const QList<QJsonObject> &announcements() const { return _announcements; }
    bool listsLoaded() const { return _listsLoaded; }
    bool listsFailed() const { return _listsFailed; }
    bool listsOk() const { return _listsOk; }
    // Set by an announced preference change until the next successful reload.
    bool preferencesStale() const { return _preferencesStale; }
    bool updatingPreferences(const QString &conversationId) const { return _updating.contains(conversationId); }

    std::optional<ConversationSummary> conversationById(const QString &id) const;

    // The entries in the order they are shown; the model follows by keyed differences.
    void setConversations(QList<ConversationSummary> conversations);
    void setAnnouncements(QList<QJsonObject> announcements) { assign(_announcements, std::move(announcements)); }
    void setListsLoaded(bool on) { assign(_listsLoaded, on); }
    void setListsFailed(bool on) { assign(_listsFailed, on); }
    void setListsOk(bool on) { assign(_listsOk, on); }
    void setPreferencesStale(bool on) { assign(_preferencesStale, on); }
    void setUpdatingPreferences(const QString &conversationId, bool on) { assignMembership(_updating, conversationId, on); }
    // Preferences confirmed by the server or announced by another device: the entry takes
    // them, unless it already holds a later change. True when an entry changed.
    bool applyPreferences(const QString &conversationId, const QJsonObject &preferences);

private:
    QList<ConversationSummary> _conversations; // in normalized order
    ChatListModel _chatList;
    QList<QJsonObject> _announcements;
    bool _listsLoaded = false;
    bool _listsFailed = false;
    bool _listsOk = false;
    bool _preferencesStale = false;
    QSet<QString> _updating;
};

// The conversation on screen: its messages, paging, reply target and highlight. Late
// results for a thread that was left are kept out by epoch(), raised by every open and by
// the screen closing or switching the thread.
class OpenThread : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its open thread.")
    Q_PROPERTY(QString openConversationId READ openConversationId NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
    Q_PROPERTY(bool openingConversation READ openingConversation NOTIFY changed)
    Q_PROPERTY(QString highlightedMessageId READ highlightedMessageId NOTIFY changed)
    Q_PROPERTY(int openGeneration READ openGeneration NOTIFY changed)

public:
    using SocialPart::SocialPart;

    bool isOpen() const { return !_openConversationId.isNull(); }
    const QString &openConversationId() const { return _openConversationId; } // null: none
    const QString &openTitle() const { return _openTitle; }
    bool peerOfficial() const { return _peerOfficial; }
    const QList<ChatMessage> &messages() const { return _messages; }
    bool hasMore() const { return _hasMore; }
    bool loadingOlder() const { return _loadingOlder; }
    bool openingConversation() const { return _openingConversation; }
    const std::optional<QJsonObject> &groupInfo() const { return _groupInfo; }
    const std::optional<ChatMessage> &replyTarget() const { return _replyTarget; }
    const QString &highlightedMessageId() const { return _highlightedMessageId; }
    int openGeneration() const { return _openGeneration; }
    quint64 epoch() const { return _epoch; }

    // Bookkeeping of the session, not shown: read receipts sent, ids of messages already
    // held (a realtime event for one of them is old news) and the client request ids whose
    // send failed in a way worth repeating.
    const QHash<QString, qint64> &readSeqs() const { return _readSeqs; }
    const QSet<QString> &knownMessageIds() const { return _knownMessageIds; }
    const QSet<QString> &retryQueue() const { return _retryQueue; }

    bool holds(const QString &messageId) const;
    // The held copy with this client request id; null when there is none.
    const ChatMessage *heldCopy(const QString &clientRequestId) const;

    // A fresh, empty thread whose earlier work no longer applies.
    void begin(const QString &conversationId, const QString &title);
    // The screen closing (null) or switching the thread: earlier work can no longer clear
    // the paging flags.
    void setOpenConversationId(const QString &conversationId);
    void setOpenTitle(const QString &title) { assign(_openTitle, title); }
    void setPeerOfficial(bool on) { assign(_peerOfficial, on); }
    void setMessages(QList<ChatMessage> messages) { assign(_messages, std::move(messages)); }
    void appendMessage(const ChatMessage &message)
    {
        _messages.append(message);
        markChanged();
    }
    // Replaces the local copy with the same client request id; copies without one (the
    // server's, from other clients) are never replaced.
    void replaceLocal(const ChatMessage &message);
    // The server's copy of a local copy takes its place: the copies of `requestId` go, the
    // delivered message joins, and the list is sorted by seq (local copies stay last).
    void acceptDelivered(const QString &requestId, const ChatMessage &delivered);
    void setHasMore(bool on) { assign(_hasMore, on); }
    void setLoadingOlder(bool on) { assign(_loadingOlder, on); }
    void setOpeningConversation(bool on) { assign(_openingConversation, on); }
    void setGroupInfo(std::optional<QJsonObject> info) { assign(_groupInfo, std::move(info)); }
    void setReplyTarget(std::optional<ChatMessage> message) { assign(_replyTarget, std::move(message)); }
    void setHighlightedMessageId(const QString &messageId) { assign(_highlightedMessageId, messageId); }
    // Tells the screen that the open thread was chosen anew (a tap, a new group).
    void bumpOpenGeneration()
    {
        ++_openGeneration;
        markChanged();
    }

    void setReadSeq(const QString &conversationId, qint64 seq) { _readSeqs.insert(conversationId, seq); }
    void addKnownMessageId(const QString &messageId) { _knownMessageIds.insert(messageId); }
    void queueRetry(const QString &clientRequestId) { _retryQueue.insert(clientRequestId); }
    void unqueueRetry(const QString &clientRequestId) { _retryQueue.remove(clientRequestId); }

private:
    QString _openConversationId;
    QString _openTitle;
    bool _peerOfficial = false;
    QList<ChatMessage> _messages;
    bool _hasMore = true;
    bool _loadingOlder = false;
    bool _openingConversation = false;
    std::optional<QJsonObject> _groupInfo;
    std::optional<ChatMessage> _replyTarget;
    QString _highlightedMessageId;
    int _openGeneration = 0;
    quint64 _epoch = 0;
    QHash<QString, qint64> _readSeqs;
    QSet<QString> _knownMessageIds;
    QSet<QString> _retryQueue;
};

// The sync cursor and the realtime socket session as the screens see it.
class RealtimeSession : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its realtime session.")
    Q_PROPERTY(bool socketConnected READ socketConnected NOTIFY changed)
    Q_PROPERTY(bool socketReconnecting READ socketReconnecting NOTIFY changed)
    Q_PROPERTY(bool showOfflineBanner READ showOfflineBanner NOTIFY changed)

public:
    using SocialPart::SocialPart;

    qint64 syncCursor() const { return _syncCursor; }
    bool socketConnected() const { return _socketConnected; }
    bool socketConnecting() const { return _socketConnecting; }
    bool socketReconnecting() const { return _socketReconnecting; }
    bool showOfflineBanner() const { return _showOfflineBanner; }
    int dropCount() const { return _dropCount; }
    int reconnectAttempt() const { return _reconnectAttempt; }
    bool inForeground() const { return _inForeground; }
    // The attempt whose socket callbacks still count, and when the oldest unanswered ping
    // went out (monotonic microseconds); bookkeeping, not shown.
    quint64 socketGeneration() const { return _socketGeneration; }
    const std::optional<qint64> &pingSentAt() const { return _pingSentAt; }

    void setSyncCursor(qint64 cursor) { _syncCursor = cursor; }
    void setSocketConnected(bool on) { assign(_socketConnected, on); }
    void setSocketConnecting(bool on) { assign(_socketConnecting, on); }
    void setSocketReconnecting(bool on) { assign(_socketReconnecting, on); }
    void setShowOfflineBanner(bool on) { assign(_showOfflineBanner, on); }
    void setDropCount(int count) { assign(_dropCount, count); }
    void setReconnectAttempt(int attempt) { assign(_reconnectAttempt, attempt); }
    void setInForeground(bool on) { assign(_inForeground, on); }
    quint64 nextSocketGeneration() { return ++_socketGeneration; }
    void setPingSentAt(std::optional<qint64> at) { _pingSentAt = at; }

private:
    qint64 _syncCursor = 0;
    bool _socketConnected = false;
    bool _socketConnecting = false;
    bool _socketReconnecting = false;
    bool _showOfflineBanner = false;
    int _dropCount = 0;
    int _reconnectAttempt = 0;
    bool _inForeground = true;
    quint64 _socketGeneration = 0;
    std::optional<qint64> _pingSentAt;
};

// Friends, requests and blocks as the last reload found them, the user lookup, the friend
// actions under way and the user's own friend code.
class Contacts : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its contacts.")
    Q_PROPERTY(qint64 unreadRequestCount READ unreadRequestCount NOTIFY changed)
    Q_PROPERTY(tavro::Chat::FriendSearchStatus searchStatus READ searchStatus NOTIFY changed)
    Q_PROPERTY(QString searchMessage READ searchMessage NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QString myQrPayload READ myQrPayload NOTIFY changed)

public:
    // `ownPublicId` answers the signed-in user's public id, which relations compare with.
    explicit Contacts(std::function<QString()> ownPublicId, QObject *parent = nullptr)
        : SocialPart(parent)
        , _ownPublicId(std::move(ownPublicId))
    {
    }

    const QList<QJsonObject> &friends() const { return _friends; }
    const QList<QJsonObject> &incomingRequests() const { return _incomingRequests; }
    const QList<QJsonObject> &outgoingRequests() const { return _outgoingRequests; }
    const QList<QJsonObject> &blocks() const { return _blocks; }
    qint64 unreadRequestCount() const { return _unreadRequestCount; }
    const std::optional<QJsonObject> &searchResult() const { return _searchResult; }
    FriendSearchStatus searchStatus() const { return _searchStatus; }
    const QString &searchMessage() const { return _searchMessage; }
    const QString &searchQuery() const { return _searchQuery; }
    bool searching() const { return _searching; }
    const QSet<QString> &pendingFriendActions() const { return _pendingFriendActions; }
    const QString &myQrPayload() const { return _myQrPayload; } // null: none

    // Blocked beats friend beats a pending request; ids compare without case and blanks.
    Q_INVOKABLE tavro::Chat::FriendRelation relationOf(const QString &publicId) const;
    // The id of the pending request with that user in the inbox or the outbox; null: none.
    Q_INVOKABLE QString pendingRequestId(const QString &publicId, bool incoming) const;

    void setFriends(QList<QJsonObject> list) { assign(_friends, std::move(list)); }
    void setIncomingRequests(QList<QJsonObject> list) { assign(_incomingRequests, std::move(list)); }
    void setOutgoingRequests(QList<QJsonObject> list) { assign(_outgoingRequests, std::move(list)); }
    void setBlocks(QList<QJsonObject> list) { assign(_blocks, std::move(list)); }
    void setUnreadRequestCount(qint64 count) { assign(_unreadRequestCount, count); }

    // A new lookup (or its clearing) takes over; the generation tells a late reply apart.
    int nextSearchGeneration() { return ++_searchGeneration; }
    int searchGeneration() const { return _searchGeneration; }
    void setSearchResult(std::optional<QJsonObject> result) { assign(_searchResult, std::move(result)); }
    void setSearchStatus(FriendSearchStatus status) { assign(_searchStatus, status); }
    void setSearchMessage(const QString &text) { assign(_searchMessage, text); }
    void setSearchQuery(const QString &query) { assign(_searchQuery, query); }
    void setSearching(bool on) { assign(_searching, on); }
    void setFriendActionPending(const QString &key, bool on) { assignMembership(_pendingFriendActions, key, on); }
    void setMyQrPayload(const QString &payload) { assign(_myQrPayload, payload); }

private:
    std::function<QString()> _ownPublicId;
    QList<QJsonObject> _friends;
    QList<QJsonObject> _incomingRequests;
    QList<QJsonObject> _outgoingRequests;
    QList<QJsonObject> _blocks;
    qint64 _unreadRequestCount = 0;
    std::optional<QJsonObject> _searchResult;
    FriendSearchStatus _searchStatus = FriendSearchStatus::Idle;
    QString _searchMessage;
    QString _searchQuery;
    bool _searching = false;
    int _searchGeneration = 0;
    QSet<QString> _pendingFriendActions;
    QString _myQrPayload;
};

// Notification settings, taps on notifications and the messages already notified.
class NotifyTaps : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its notification taps.")
    Q_PROPERTY(bool notifyPreview READ notifyPreview NOTIFY changed)
    Q_PROPERTY(bool notifySound READ notifySound NOTIFY changed)
    Q_PROPERTY(QString tapNotice READ tapNotice NOTIFY changed)

public:
    using SocialPart::SocialPart;

    bool notifyPreview() const { return _notifyPreview; }
    bool notifySound() const { return _notifySound; }
    const QString &tapNotice() const { return _tapNotice; } // null: none
    const std::optional<NotifyTap> &pendingTap() const { return _pendingTap; }
    bool drainingTap() const { return _drainingTap; }
    const QString &drainingTapEvent() const { return _drainingTapEvent; } // null: none
    const QSet<QString> &notifiedMessageIds() const { return _notifiedMessageIds; }
    const QSet<QString> &handledTapEvents() const { return _handledTapEvents; }

    void setNotifyPreview(bool on) { assign(_notifyPreview, on); }
    void setNotifySound(bool on) { assign(_notifySound, on); }
    void setTapNotice(const QString &text) { assign(_tapNotice, text); }
    void setPendingTap(std::optional<NotifyTap> tap) { assign(_pendingTap, std::move(tap)); }
    void setDraining(bool on, const QString &event = {})
    {
        _drainingTap = on;
        _drainingTapEvent = event;
    }
    void clearDrainingEvent() { _drainingTapEvent = QString(); }
    void addNotifiedMessageId(const QString &messageId) { _notifiedMessageIds.insert(messageId); }
    void addHandledTapEvent(const QString &event) { _handledTapEvents.insert(event); }

private:
    bool _notifyPreview = false;
    bool _notifySound = true;
    QString _tapNotice;
    std::optional<NotifyTap> _pendingTap;
    bool _drainingTap = false;
    QString _drainingTapEvent;
    QSet<QString> _notifiedMessageIds;
    QSet<QString> _handledTapEvents;
};

// The server's retention cutoff as last applied.
class Retention : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its retention state.")
    Q_PROPERTY(bool retentionChecked READ retentionChecked NOTIFY changed)

public:
    using SocialPart::SocialPart;

    const std::optional<Instant> &retentionCutoff() const { return _cutoff; }
    bool retentionChecked() const { return _checked; }

    void setRetentionCutoff(std::optional<Instant> cutoff) { assign(_cutoff, cutoff); }
    void setRetentionChecked(bool on) { assign(_checked, on); }

private:
    std::optional<Instant> _cutoff;
    bool _checked = false;
};

} // namespace tavro
