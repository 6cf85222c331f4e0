#pragma once

#include "api/api_client.h"
#include "chat_list_model.h"
#include "chat_models.h"
#include "core/async.h"
#include "core/clock.h"
#include "draft_store.h"
#include "notify/local_notify_io.h"
#include "realtime_socket_io.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavro {

class ApiClient;
class AuthController;
class CallMedia;
class LocalNotify;
class PushRegistrar;
class RemotePush;
class StartupDiagnostics;
class VoiceCapture;
class VoicePlayer;

// A voice message that is not yet on the server.
struct PendingUpload {
    QByteArray bytes;          // the WAV bytes of the recording
    QString filename;
    QString mime;
    QString kind = QStringLiteral("voice");
    QString localAttachmentId; // "local-" + the message's client request id
    qint64 durationMs = 0;
    std::optional<QString> uploadId; // set once the upload is complete; a retry only posts again
};

// Outcome of sending, answering or withdrawing a friend request: a sentence for the user and
// whether the action went through. These actions never fail to their caller.
struct FriendActionResult {
    QString message;
    bool ok = false;
};

// What a social controller is built with besides the account controller; tests pass their own.
struct SocialControllerDependencies {
    Clock *clock = nullptr;                     // the account controller's clock when null
    QString draftsFolder;                       // the staging folder's "drafts" when empty
    QString tempDir;                            // our private temporary folder when empty
    StartupDiagnostics *diagnostics = nullptr;  // the process-wide record when null
    std::unique_ptr<RealtimeConnector> realtime; // the platform WebSocket client when null
};

// The one observable state holder of a signed-in session: friends, requests, blocks, the chat
// list, the open conversation, the realtime session, transfers and caches, the user lookup,
// voice and call state, and notification taps. Every REST call goes through _api (one token
// refresh, one repeat); every change ends in changed(), which is emitted only while the
// controller is not disposed. Everything runs on the UI thread; work that was waiting when
// the controller was disposed finishes without notifying or starting new work.
class SocialController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home shell creates the social controller.")
    Q_PROPERTY(tavro::ChatListModel *chatList READ chatList CONSTANT)
    Q_PROPERTY(bool listsLoaded READ listsLoaded NOTIFY changed)
    Q_PROPERTY(bool listsFailed READ listsFailed NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    static inline const QString kNetworkFailure = QStringLiteral("网络连接异常，请稍后重试。");

    using Dependencies = SocialControllerDependencies;

    // What a failed request puts into errorText: the server's sentence of an ApiException,
    // the network sentence for anything else.
    static QString failureText(std::exception_ptr failure);

    // `auth` and `localNotify` must outlive the controller; `localNotify` may be null (no
    // notifications).
    SocialController(AuthController &auth, LocalNotify *localNotify, Dependencies deps = {},
                     QObject *parent = nullptr);
    ~SocialController() override;

    // Ends the session's background work: no timer keeps running, the socket is closed and
    // nothing is notified any more.
    void dispose();
    // Disposes the controller and deletes it once none of its operations is waiting any more:
    // a request or timer that ends after the session finishes against a live, disposed
    // controller. The home shell lets go of its controller this way; destroying one directly
    // is only safe while nothing of it runs.
    void release();

    // --- request path ---
    // The controller's only way to the server: on a 401 or "token_expired" it asks the
    // account controller for one token refresh and repeats the request once.
    QCoro::Task<QJsonObject> _api(HttpMethod method, QString path,
                                  std::optional<QJsonObject> body = std::nullopt, bool retried = false);
    // The same, answering with the reply's JSON text, for the replies read by a faster parser.
    QCoro::Task<QByteArray> _apiJson(HttpMethod method, QString path,
                                     std::optional<QJsonObject> body = std::nullopt, bool retried = false);
    std::optional<QString> _token();

    // --- lists ---
    // Reloads every list; a caller during a reload joins it. Never fails: the outcome is in
    // listsLoaded, listsFailed, listsOk and errorText.
    QCoro::Task<void> refreshLists();

    // --- retention and drafts ---
    // Applies the server's retention cutoff to what is held. Never fails; `force` purges
    // again with a cutoff that was already applied.
    QCoro::Task<void> syncRetention(bool force = false);
    // Drafts are read and written synchronously; saving and clearing fail with StateError
    // when the file cannot be written, after the cached text has been updated.
    QString loadDraft(const QString &conversationId) { return _drafts.load(conversationId); }
    void saveDraft(const QString &conversationId, const QString &text) { _drafts.save(conversationId, text); }
    void clearDraft(const QString &conversationId) { _drafts.clear(conversationId); }
    const DraftStore &drafts() const { return _drafts; }

    // --- conversations and messages (social_controller_messages.cpp) ---
    QCoro::Task<void> openConversation(QString conversationId, QString title);
    QCoro::Task<void> openDirect(QString publicId, std::optional<QString> conversationId = std::nullopt);
    QCoro::Task<void> loadGroup();
    bool openOfficial() const;
    std::optional<ConversationSummary> _conversationById(const QString &id) const;
    // Without `before` the first page; with it the page of messages older than that seq.
    QCoro::Task<void> loadMessages(std::optional<qint64> before = std::nullopt);
    QCoro::Task<void> send(QString text, std::optional<QString> replyToId = std::nullopt);
    QCoro::Task<void> _sendPending(ChatMessage local);
    void _replaceLocal(const ChatMessage &message);
    QCoro::Task<void> retryMessage(ChatMessage message);
    QCoro::Task<void> retract(QString messageId);
    QCoro::Task<void> hide(QString messageId);
    QCoro::Task<void> forward(QString messageId, QString publicId);
    void setReply(std::optional<ChatMessage> message);
    QCoro::Task<bool> updateConversationPreferences(QString conversationId, std::optional<bool> pinned,
                                                    std::optional<bool> muted, std::optional<QString> remark,
                                                    bool deleteChat = false);
    QCoro::Task<bool> ensureMessageLoaded(QString messageId);
    QCoro::Task<QList<QJsonObject>> searchMessages(QString query);

    // Fields the thread, search and settings screens write. Closing the thread (none) or
    // switching it drops the late results of work started for the previous one.
    void setOpenConversationId(std::optional<QString> conversationId);
    void setHighlightedMessageId(std::optional<QString> messageId);
    void setErrorText(std::optional<QString> text);

    bool peerOfficial() const { return _peerOfficial; }
    bool hasMore() const { return _hasMore; }
    bool loadingOlder() const { return _loadingOlder; }
    bool openingConversation() const { return _openingConversation; }
    const std::optional<QJsonObject> &groupInfo() const { return _groupInfo; }
    const std::optional<ChatMessage> &replyTarget() const { return _replyTarget; }
    const std::optional<QString> &highlightedMessageId() const { return _highlightedMessageId; }
    int openGeneration() const { return _openGeneration; }
    const QHash<QString, qint64> &readSeqs() const { return _readSeqs; }
    const QSet<QString> &knownMessageIds() const { return _knownMessageIds; }
    const QSet<QString> &retryQueue() const { return _retryQueue; }
    bool updatingPreferences(const QString &conversationId) const { return _updatingPreferences.contains(conversationId); }

    // --- notification glue (social_controller_notify.cpp) ---
    QCoro::Task<void> _notifyNewMessage(std::optional<QString> conversationId, std::optional<QString> messageId);
    void startNotifyTapHandling();
    QCoro::Task<void> _consumePendingNotifyTap();
    QCoro::Task<void> openFromNotification(NotifyTap tap);
    PushRegistrar &_push();
    QString remotePushMessage();
    QCoro::Task<void> enableNotifications();
    QCoro::Task<void> syncRemotePush();

    void setNotifyPreview(bool on);
    void setNotifySound(bool on);
    bool notifyPreview() const { return _notifyPreview; }
    bool notifySound() const { return _notifySound; }
    const std::optional<QString> &tapNotice() const { return _tapNotice; }
    const std::optional<NotifyTap> &pendingTap() const { return _pendingTap; }
    bool drainingTap() const { return _drainingTap; }
    const QSet<QString> &notifiedMessageIds() const { return _notifiedMessageIds; }
    const QSet<QString> &handledTapEvents() const { return _handledTapEvents; }

    // --- sync and realtime session (social_controller_realtime.cpp) ---
    // Starts the catch-up tick, runs a first sync and connects the socket.
    QCoro::Task<void> startRealtime();
    void handleAppPaused();
    // Syncs, and checks the socket (a ping answered within 3 s) or connects it at once.
    QCoro::Task<void> handleAppResumed();
    qint64 syncCursor() const { return _syncCursor; }
    bool socketConnected() const { return _socketConnected; }
    bool socketConnecting() const { return _socketConnecting; }
    bool socketReconnecting() const { return _socketReconnecting; }
    bool showOfflineBanner() const { return _showOfflineBanner; }
    int dropCount() const { return _dropCount; }
    int reconnectAttempt() const { return _reconnectAttempt; }
    bool inForeground() const { return _inForeground; }

    // --- friends, blocks, groups and account (social_controller_contacts.cpp) ---
    QCoro::Task<void> search(QString query);
    void clearSearch(bool notify = true);
    QCoro::Task<bool> previewFriendQr(QString text);
    QCoro::Task<void> loadQr();
    FriendRelation relationOf(const QString &publicId) const;
    std::optional<QString> pendingRequestId(const QString &publicId, bool incoming) const;
    QCoro::Task<FriendActionResult> sendFriendRequest(QString publicId);
    QCoro::Task<FriendActionResult> respondToFriendRequest(QString requestId, bool accept);
    QCoro::Task<FriendActionResult> cancelFriendRequest(QString requestId);
    QCoro::Task<void> removeFriend(QString publicId);
    QCoro::Task<void> blockUser(QString publicId);
    QCoro::Task<void> unblockUser(QString publicId);
    QCoro::Task<void> reportUser(QString publicId, QString reason);
    QCoro::Task<QString> closeCheck();
    QCoro::Task<bool> closeAccount(QString password);
    QCoro::Task<void> createGroup(QString title, QStringList memberPublicIds);
    QCoro::Task<void> joinGroup(QString code);
    QCoro::Task<std::optional<QString>> inviteLink();
    QCoro::Task<void> kickMember(QString publicId);
    QCoro::Task<void> transferOwner(QString publicId);
    QCoro::Task<void> muteMember(QString publicId);
    const std::optional<QJsonObject> &searchResult() const { return _searchResult; }
    FriendSearchStatus searchStatus() const { return _searchStatus; }
    const std::optional<QString> &searchMessage() const { return _searchMessage; }
    const QString &searchQuery() const { return _searchQuery; }
    bool searching() const { return _searching; }
    const QSet<QString> &pendingFriendActions() const { return _pendingFriendActions; }
    const std::optional<QString> &myQrPayload() const { return _myQrPayload; }

    // --- state read by the screens ---
    ChatListModel *chatList() { return &_chatList; }
    const QList<QJsonObject> &friends() const { return _friends; }
    const QList<QJsonObject> &incomingRequests() const { return _incomingRequests; }
    const QList<QJsonObject> &outgoingRequests() const { return _outgoingRequests; }
    const QList<QJsonObject> &blocks() const { return _blocks; }
    const QList<QJsonObject> &announcements() const { return _announcements; }
    const QList<ConversationSummary> &conversations() const { return _conversations; }
    qint64 unreadRequestCount() const { return _unreadRequestCount; }
    bool listsLoaded() const { return _listsLoaded; }
    bool listsFailed() const { return _listsFailed; }
    bool listsOk() const { return _listsOk; }
    bool preferencesStale() const { return _preferencesStale; }

    const std::optional<QString> &openConversationId() const { return _openConversationId; }
    const std::optional<QString> &openTitle() const { return _openTitle; }
    const QList<ChatMessage> &messages() const { return _messages; }

    const std::optional<QString> &errorText() const { return _errorText; }
    QString errorMessage() const { return _errorText.value_or(QString()); }

    const std::optional<Instant> &retentionCutoff() const { return _retentionCutoff; }
    bool retentionChecked() const { return _retentionChecked; }
    const QHash<QString, QByteArray> &attachmentBytes() const { return _attachmentBytes; }

    bool disposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

private:
    friend struct SocialControllerProbe; // tests seed state that later operations will fill
    friend struct MessagesProbe;
    friend struct RealtimeProbe;
    friend struct ContactsProbe;

    void _emit();

    // Held by every operation while it runs, so that a released controller outlives the work
    // that is still waiting for a reply or a timer.
    class Busy {
    public:
        explicit Busy(SocialController *controller) : _controller(controller) { ++_controller->_busyCount; }
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        SocialController *_controller;
    };
    int _busyCount = 0;
    bool _released = false;

    // Lists (social_controller_lists.cpp).
    QCoro::Task<void> _refreshListsRun();
    QCoro::Task<void> _refreshListsBody();
    void _setConversations(QList<ConversationSummary> conversations);

    // Retention (social_controller_retention.cpp).
    QCoro::Task<void> _syncRetentionBody(bool force);

    // Messages (social_controller_messages.cpp).
    bool _applyPreferences(const QString &conversationId, const QJsonObject &preferences);
    void _beginOpen(const QString &conversationId, const QString &title);
    bool _holdsMessage(const QString &messageId) const;
    QCoro::Task<void> _messageAction(QString messageId, QString action); // retract or hide
    // Raised by every open and by a screen closing or switching the thread; a page or group
    // reply requested under another epoch is dropped.
    quint64 _openEpoch = 0;

    // Notifications (social_controller_notify.cpp).
    QCoro::Task<void> _drainPendingMessageTap(); // opening a tapped message notification
    void _failMessageTap(const NotifyTap &tap, const QString &text);
    void _onAuthForNotifyTap();
    QCoro::Task<void> _openTappedConversation(NotifyTap tap); // steps between claim and clean-up

    // Sync and realtime (social_controller_realtime.cpp).
    QCoro::Task<void> _catchUp();
    QCoro::Task<void> _syncOnce();
    QCoro::Task<void> _runSyncLoop();
    QCoro::Task<int> _syncPage(); // the number of events read
    QCoro::Task<void> _retryQueuedMessages();
    QCoro::Task<void> _connectSocket();
    void _handleSocketDropped(quint64 generation);
    void _connectFailed(quint64 generation);
    void _scheduleReconnect(bool immediate = false);
    void _armBanner();
    void _clearBanner();
    // Frames, end and failure of the socket of attempt `generation`; `hello` is its pending
    // authentication answer.
    void _onSocketFrame(quint64 generation, const std::shared_ptr<Completion<bool>> &hello,
                        const std::optional<QString> &text);
    void _onSocketEnded(quint64 generation, const std::shared_ptr<Completion<bool>> &hello);
    void _dispatchFrame(const QJsonObject &frame, const std::shared_ptr<Completion<bool>> &hello);
    QCoro::Task<void> _syncPendingCallsThenNotify(); // a "call_invite" frame
    void _pingTick(quint64 generation);
    void _resumeProbeFired(quint64 generation);
    bool _sendPing(); // false when the frame did not go out

    // Friends, blocks, groups and account (social_controller_contacts.cpp).
    // Which refusals of a friend-request action mean that the held lists are out of date.
    enum class StaleWhen { requestCodes, missingOrConflict };
    // One friend-request action under its busy key. Never fails.
    QCoro::Task<FriendActionResult> _friendAction(QString key, QString busyText, QString path,
                                                  QJsonObject body, QString okText, StaleWhen stale);
    void _rejectFriendCode(const QString &text);
    // POST /groups/<open conversation>/<action>, then the group details again.
    QCoro::Task<void> _groupMemberAction(QString action, QJsonObject body);
    QCoro::Task<void> _openNewGroup(QString path, QJsonObject body, QString title);

    // Forwards into the call signalling that a later part of the controller provides. Until
    // then they fail with StateError("尚未支持") or, where nothing can be running yet, do nothing.
    QCoro::Task<void> _syncPendingCalls();           // GET /calls/pending and the incoming ring
    QCoro::Task<void> _pullSignals();                // the call's new signals
    void _cleanupCallLocal(const QString &text);     // ends the held call on this side
    void _evictCachedImage(const QString &attachmentId); // the image provider's cache
    void _stopVoiceEngine();                     // the active voice playback
    void _stopCallMedia();                       // the call engine's peer connection
    void _closeSocket();

    // --- collaborators ---
    AuthController *_auth;       // not owned
    ApiClient &_apiClient;       // the account controller's client, shared
    LocalNotify *_localNotify;   // not owned; may be null
    Clock *_clock;
    StartupDiagnostics *_diagnostics;
    QString _tempDir;
    DraftStore _drafts;
    // The call engine facade and the voice recorder and player: created here once the call
    // and voice engines exist; null until then, and every use checks.
    std::shared_ptr<CallMedia> _callMedia;
    std::shared_ptr<VoiceCapture> _voiceCapture;
    std::shared_ptr<VoicePlayer> _voicePlayer;
    std::shared_ptr<RemotePush> _remotePush;
    std::unique_ptr<PushRegistrar> _pushRegistrar; // created on first use

    // --- lists and chat list ---
    QList<QJsonObject> _friends;
    QList<QJsonObject> _incomingRequests;
    QList<QJsonObject> _outgoingRequests;
    QList<QJsonObject> _blocks;
    QList<QJsonObject> _announcements;
    QList<ConversationSummary> _conversations; // in normalized order after a reload
    ChatListModel _chatList;                   // follows _conversations
    qint64 _unreadRequestCount = 0;
    bool _listsLoaded = false;
    bool _listsFailed = false;
    bool _listsOk = false;
    SharedTask<void> _listsInFlight;
    QSet<QString> _updatingPreferences;
    bool _preferencesStale = false;

    // --- open conversation ---
    std::optional<QString> _openConversationId;
    std::optional<QString> _openTitle;
    bool _peerOfficial = false;
    QList<ChatMessage> _messages;
    bool _hasMore = true;
    bool _loadingOlder = false;
    bool _openingConversation = false;
    std::optional<QJsonObject> _groupInfo;
    std::optional<ChatMessage> _replyTarget;
    std::optional<QString> _highlightedMessageId;
    int _openGeneration = 0;
    QHash<QString, qint64> _readSeqs;
    QSet<QString> _knownMessageIds;
    QSet<QString> _retryQueue; // client request ids
    bool _retryingQueued = false;

    // --- status texts ---
    std::optional<QString> _errorText;
    QString _uploadStatus;
    int _uploadPercent = 0;
    std::optional<QString> _tapNotice;

    // --- sync and realtime ---
    qint64 _syncCursor = 0;
    SharedTask<void> _syncInFlight;
    bool _syncRerun = false;
    std::unique_ptr<RealtimeConnector> _realtime;
    RealtimeSocketPtr _socket;
    quint64 _socketGeneration = 0;
    bool _socketConnected = false;
    bool _socketConnecting = false;
    bool _socketReconnecting = false;
    bool _showOfflineBanner = false;
    std::optional<qint64> _pingSentAt; // monotonic microseconds
    int _dropCount = 0;
    int _reconnectAttempt = 0;
    TimerPtr _catchUpTimer;
    TimerPtr _pingTimer;
    TimerPtr _bannerTimer;
    TimerPtr _resumeProbeTimer;
    TimerPtr _reconnectTimer;
    bool _inForeground = true;
    bool _disposed = false;

    // --- retention ---
    std::optional<Instant> _retentionCutoff;
    bool _retentionChecked = false;
    SharedTask<void> _retentionInFlight;

    // --- notifications ---
    bool _notifyPreview = false;
    bool _notifySound = true;
    QSet<QString> _notifiedMessageIds;
    QSet<QString> _handledTapEvents;
    std::optional<NotifyTap> _pendingTap;
    bool _drainingTap = false;
    std::optional<QString> _drainingTapEvent;

    // --- user lookup and friend actions ---
    std::optional<QJsonObject> _searchResult;
    FriendSearchStatus _searchStatus = FriendSearchStatus::idle;
    std::optional<QString> _searchMessage;
    QString _searchQuery;
    bool _searching = false;
    int _searchGeneration = 0;
    QSet<QString> _pendingFriendActions;
    std::optional<QString> _myQrPayload;

    // --- transfers and caches (attachment bytes live only in memory) ---
    QHash<QString, PendingUpload> _pendingUploads; // by client request id
    QHash<QString, int> _uploadProgress;           // by client request id, percent
    QHash<QString, QByteArray> _attachmentBytes;   // by attachment id
    QHash<QString, QImage> _attachmentImages;      // by attachment id
    QSet<QString> _previewLoading;
    QHash<QString, QString> _previewErrors;
    QHash<QString, std::shared_ptr<Completion<void>>> _originalLoads; // running full-size loads

    // --- voice ---
    bool _recordingVoice = false;
    bool _voiceHoldActive = false;
    bool _voiceDiscarded = false;
    std::optional<QString> _voiceDiscardReason;
    std::optional<QString> _playingVoiceId;
    bool _voicePaused = false;
    qint64 _voicePositionMs = 0;
    qint64 _voiceDurationMs = 0;
    quint64 _voiceGeneration = 0;
    TimerPtr _voiceTickTimer;

    // --- calls ---
    std::optional<QJsonObject> _activeCall;
    std::optional<QString> _callStatusText;
    std::optional<QString> _callerPublicId;
    QString _connectionState;
    qint64 _lastSignalId = 0;
    qint64 _lastOfferSignalId = 0;
    QStringList _pendingLocalIce;
    bool _pullingSignals = false;
    QSet<QString> _notifiedCallIds;
    bool _remoteMediaConnected = false;
    std::optional<qint64> _mediaConnectedAt; // monotonic microseconds
    int _callSeconds = 0;
    bool _micMuted = false;
    bool _cameraOff = false;
    bool _speakerOn = true;
    bool _callMinimized = false;
    bool _remoteCameraOff = false;
    bool _remoteVideoFlowing = false;
    std::optional<QString> _callQualityText;
    int _stallTicks = 0;
    qint64 _framesDecoded = -1;
    qint64 _videoBytesReceived = -1;
    int _iceRestartCount = 0;
    bool _statsPolling = false;
    TimerPtr _signalPollTimer;
    TimerPtr _ringTimer;
    TimerPtr _callClockTimer;
    TimerPtr _iceRecoveryTimer;
    TimerPtr _callStatsTimer;
    TimerPtr _iceRestartTimer;
};

} // namespace tavro
