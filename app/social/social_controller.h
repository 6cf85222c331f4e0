#pragma once

#include "api/api_client.h"
#include "call_media.h"
#include "call_state.h"
#include "chat_models.h"
#include "core/async.h"
#include "core/clock.h"
#include "draft_store.h"
#include "notify/local_notify_io.h"
#include "picked_file_io.h"
#include "realtime_socket_io.h"
#include "social_account.h"
#include "social_parts.h"
#include "voice_road.h"
#include "voice_state.h"
#include "transfers.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavro {

class AuthController;
class LocalNotify;
class FilePicker;
class PushRegistrar;
class RemotePush;
class StartupDiagnostics;
class CaptureTiming;

// Outcome of sending, answering or withdrawing a friend request: a sentence for the user and
// whether the action went through. These actions never fail to their caller.
struct FriendActionResult {
    QString message;
    bool ok = false;
};

// How an attachment is downloaded: the memory limit (none: 32 MiB for a preview, 4 MiB
// otherwise), progress in whole percent, and which rendition is asked for (the thumbnail wins
// over the preview).
struct DownloadOptions {
    std::optional<qint64> maxMemoryBytes;
    std::function<void(int)> onProgress;
    bool preview = false;
    bool thumbnail = false;
};

// What an upload announces in its first request.
struct UploadSpec {
    QString filename;
    QString mime;
    QString kind;
    qint64 size = 0;
    QString sha256;
};

// What a social controller is built with besides the account; tests pass their own.
struct SocialControllerDependencies {
    Clock *clock = nullptr;                     // the account's clock when null
    QString draftsFolder;                       // the staging folder's "drafts" when empty; each
                                                // account keeps its drafts in a folder of its own
    QString tempDir;                            // our private temporary folder when empty
    StartupDiagnostics *diagnostics = nullptr;  // the process-wide record when null
    std::unique_ptr<RealtimeConnector> realtime; // the platform WebSocket client when null
    CallEngine *callEngine = nullptr;            // the program's engine when null
    VoiceRoad *voiceRoad = nullptr;              // the session's own transfers when null
    CaptureTiming *captureTiming = nullptr;      // the system's steady time when null
    FilePicker *filePicker = nullptr;            // no file can be chosen when null
};

// The owner of a signed-in session: its operations (lists, messages, sync and the realtime
// socket, contacts, notification taps, retention), the one request path to the server (one
// token refresh, one repeat) and the lifetime rule of the session (Busy and release()). The
// observable state lives in parts, one per concern, each announcing only its own changes:
// lists(), thread(), session(), contacts(), taps(), retention(). Screens bind to the parts.
// Every step of an operation ends in one flush of the parts that changed and in changed(),
// and nothing is announced once the controller is disposed. Everything runs on the UI
// thread; work that was waiting when the controller was disposed finishes without notifying
// or starting new work.
class SocialController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home shell creates the social controller.")
    Q_PROPERTY(tavro::ChatLists *lists READ lists CONSTANT)
    Q_PROPERTY(tavro::OpenThread *thread READ thread CONSTANT)
    Q_PROPERTY(tavro::RealtimeSession *session READ session CONSTANT)
    Q_PROPERTY(tavro::Contacts *contacts READ contacts CONSTANT)
    Q_PROPERTY(tavro::NotifyTaps *taps READ taps CONSTANT)
    Q_PROPERTY(tavro::Retention *retention READ retention CONSTANT)
    Q_PROPERTY(tavro::CallState *call READ call CONSTANT)
    Q_PROPERTY(tavro::VoiceState *voice READ voice CONSTANT)
    Q_PROPERTY(tavro::Transfers *transfers READ transfers CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    static inline const QString kNetworkFailure = QStringLiteral("网络连接异常，请稍后重试。");

    using Dependencies = SocialControllerDependencies;

    // What a failed request puts into errorText: the server's sentence of an ApiException,
    // the network sentence for anything else.
    static QString failureText(std::exception_ptr failure);
    // Whether a failed send goes to the retry queue: anything but a refusal below 500.
    static bool worthResending(std::exception_ptr failure);

    // `localNotify` must outlive the controller and may be null (no notifications). The
    // account may go before the controller: see SocialAccount.
    SocialController(std::unique_ptr<SocialAccount> account, LocalNotify *localNotify, Dependencies deps = {},
                     QObject *parent = nullptr);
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
    bool disposed() const { return _disposed; }

    // --- the parts ---
    ChatLists *lists() { return &_lists; }
    const ChatLists &lists() const { return _lists; }
    OpenThread *thread() { return &_thread; }
    const OpenThread &thread() const { return _thread; }
    RealtimeSession *session() { return &_session; }
    const RealtimeSession &session() const { return _session; }
    Contacts *contacts() { return &_contacts; }
    const Contacts &contacts() const { return _contacts; }
    NotifyTaps *taps() { return &_taps; }
    const NotifyTaps &taps() const { return _taps; }
    Retention *retention() { return &_retention; }
    const Retention &retention() const { return _retention; }
    CallState *call() { return &_call; }
    const CallState &call() const { return _call; }
    const CallMedia &callMedia() const { return _callMedia; }
    VoiceState *voice() { return &_voice; }
    const VoiceState &voice() const { return _voice; }
    Transfers *transfers() { return &_transfers; }
    const Transfers &transfers() const { return _transfers; }

    // The session's clock: "now" for what the screens show.
    Clock &clock() const { return *_clock; }
    // The signed-in user's id (whose messages are "own"); empty when nobody is signed in.
    QString userId() const { return _account->userId(); }
    // The signed-in user's public id; empty when nobody is signed in.
    QString publicId() const { return _account->publicId(); }

    // The last failure shown to the user; null when there is none.
    const QString &errorText() const { return _errorText; }
    void setErrorText(const QString &text);

    // The request path for callers outside the controller's own operations: one token
    // refresh and one repeat on an expired token.
    QCoro::Task<QJsonObject> request(HttpMethod method, QString path, std::optional<JsonBody> body = std::nullopt)
    {
        return _api(method, std::move(path), std::move(body));
    }

    // --- lists ---
    // Reloads every list; a caller during a reload joins it. Never fails: the outcome is in
    // the lists' loaded, failed and ok flags and in errorText.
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
    // Without a conversation id the direct conversation is asked of the server first.
    QCoro::Task<void> openDirect(QString publicId, QString conversationId = {});
    QCoro::Task<void> loadGroup();
    bool openOfficial() const;
    // Without `before` the first page; with it the page of messages older than that seq.
    QCoro::Task<void> loadMessages(std::optional<qint64> before = std::nullopt);
    QCoro::Task<void> send(QString text, QString replyToId = {});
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

    // Written by the thread, search and settings screens. Closing the thread (null) or
    // switching it drops the late results of work started for the previous one.
    void setOpenConversationId(const QString &conversationId);
    void setHighlightedMessageId(const QString &messageId);

    // --- attachments (social_controller_transfers.cpp) ---
    // Uploads the file and posts it into the conversation open at the call. Never fails: the
    // outcome is in the transfer status and errorText.
    // `onProgress` follows this file alone; true when the file was sent.
    QCoro::Task<bool> sendLocalFile(QString path, QString filename, QString kind, QString mime,
                                    std::function<void(int)> onProgress = {});
    // The host's open-file dialog (the image dialog when `image`); none when cancelled.
    // Failures of the host call reach the caller.
    QCoro::Task<std::optional<PickedUpload>> pickUpload(bool image, bool gallery = false);
    // A file card's download into the byte cache, with the transfer line written as it goes:
    // what really happened (a file above the memory limit is not downloaded). Never fails.
    QCoro::Task<Transfers::CardDownload> downloadFileCard(QString attachmentId, QString fileName);
    // Shows a recorded voice message at once as a local copy, uploads and posts it. Never fails.
    QCoro::Task<void> sendPickedBytes(QByteArray bytes, qint64 durationMs, QString filename, QString mime);
    // GET /storage/quota; a failure goes to errorText.
    QCoro::Task<void> refreshQuota();
    // The attachment's bytes in 1 MiB ranges within the memory limit; a file above the limit
    // gives an empty buffer (a preview fails with 413 instead). Full downloads are cached.
    QCoro::Task<QByteArray> downloadAttachment(QString attachmentId, DownloadOptions options = {});
    QByteArray cacheAttachmentBytes(const QString &attachmentId, QByteArray bytes);
    // Loads the preview of an attachment card or image bubble once; never fails, a failure
    // goes to the attachment's preview error.
    QCoro::Task<void> loadAttachmentPreview(ChatAttachment attachment, bool force = false);
    // The full-size image, shared by every caller; the four newest loads are held.
    QCoro::Task<QByteArray> loadOriginalImage(ChatAttachment attachment);
    static QString attachmentErrorText(std::exception_ptr failure);
    // Frees every cached attachment but the voice messages still waiting; the bytes freed.
    qint64 clearCaches();

    // --- notifications (social_controller_notify.cpp) ---
    void startNotifyTapHandling();
    QCoro::Task<void> openFromNotification(NotifyTap tap);
    QString remotePushMessage();
    QString remotePushStatus();
    // What a "message_created" event leads to: a notification unless the message is already
    // held or notified, muted, or the preferences are not known yet.
    QCoro::Task<void> notifyNewMessage(QString conversationId, QString messageId)
    {
        return _notifyNewMessage(std::move(conversationId), std::move(messageId));
    }
    QCoro::Task<void> enableNotifications();
    QCoro::Task<void> syncRemotePush();
    void setNotifyPreview(bool on);
    void setNotifySound(bool on);

    // --- sync and realtime session (social_controller_realtime.cpp) ---
    // Starts the catch-up tick, runs a first sync and connects the socket.
    QCoro::Task<void> startRealtime();
    void handleAppPaused();
    // Syncs, and checks the socket (a ping answered within 3 s) or connects it at once.
    QCoro::Task<void> handleAppResumed();
    // One sync now (joined by a running one, which then reads once more) and one socket
    // connection attempt now; the catch-up tick and the reconnect timer call the same.
    QCoro::Task<void> syncOnce() { return _syncOnce(); }
    QCoro::Task<void> connectSocket() { return _connectSocket(); }
    bool reconnectPending() const { return _reconnectTimer && _reconnectTimer->isActive(); }

    // --- friends, blocks, groups and account (social_controller_contacts.cpp) ---
    QCoro::Task<void> search(QString query);
    void clearSearch(bool notify = true);
    QCoro::Task<bool> previewFriendQr(QString text);
    QCoro::Task<void> loadQr();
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
    // The invitation code of the open group; null when no conversation is open or the server
    // gave none.
    QCoro::Task<QString> inviteLink();
    QCoro::Task<void> kickMember(QString publicId);
    QCoro::Task<void> transferOwner(QString publicId);
    QCoro::Task<void> muteMember(QString publicId);

    // --- calls (social_controller_calls.cpp) ---
    QCoro::Task<void> startCall(bool video);
    QCoro::Task<void> answerCall(bool accept);
    // "ended", "cancel", "timeout", "fail" or "ice_failed" (sent as "ended").
    QCoro::Task<void> hangupCall(QString reason = QStringLiteral("ended"));
    QCoro::Task<void> toggleCallMute();
    QCoro::Task<void> toggleCallCamera();
    QCoro::Task<void> switchCallToAudio();
    QCoro::Task<void> switchCallCamera();
    QCoro::Task<void> toggleCallSpeaker();
    void minimizeCall();
    void restoreCallFullscreen();
    void toggleSwapCallVideo();
    void updateCallPipOffset(QPointF offset, QSizeF area);
    std::optional<VideoStage> buildCallVideoStage() const { return _callMedia.buildVideoStage(); }
    void syncCallStageLayout();
    QPointF callPipOffset() const { return _callMedia.pipOffset(); }
    bool callVideoSwapped() const { return _callMedia.swapped(); }
    // The engine's connection states and one reading of its statistics, as its hook and the
    // statistics tick hand them over.
    void handleCallConnectionState(call::ConnectionState state);
    void debugIngestCallStats(const QVariantMap &stats);

    // --- voice messages (social_controller_voice.cpp) ---
    // The hold-to-talk press: records in the open conversation (at most 60 s) and sends the
    // recording, unless the hold is released without sending. Never fails: a failure goes to
    // errorText.
    QCoro::Task<void> beginVoiceHold();
    // The release: ends a running recording; `send` false throws it away and shows `reason`.
    void endVoiceHold(bool send, QString reason = QString());
    QCoro::Task<void> recordAndSendVoice(int milliseconds = 1800);
    // Starts, pauses or resumes a voice message; completes when its playback ends or another
    // one replaces it. Never fails: a failure goes to errorText.
    QCoro::Task<void> playVoiceAttachment(ChatAttachment attachment);
    // `deferNotify`: announce right after the current work (a thread page that is closing).
    void stopVoicePlayback(bool deferNotify = false);
    // The composer's hold-to-talk button drives recording through this.
    VoiceHoldRecorder &voiceRecorder() { return *_voiceHold; }

Q_SIGNALS:
    // Once per step of any operation while not disposed, after the parts have announced
    // their own changes: for code that follows the whole session (tests, diagnostics).
    // Screens bind to the parts instead.
    void changed();
    void errorTextChanged();

private:
    // Flushes every part, announces the error text when it changed, then changed().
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
    bool _disposed = false;

    // The request path: on a 401 or "token_expired" the account refreshes the token once and
    // the request is repeated once.
    QCoro::Task<QJsonObject> _api(HttpMethod method, QString path,
                                  std::optional<JsonBody> body = std::nullopt, bool retried = false);
    // The same, answering with the reply's JSON text, for the replies read by a faster parser.
    QCoro::Task<QByteArray> _apiJson(HttpMethod method, QString path,
                                     std::optional<JsonBody> body = std::nullopt, bool retried = false);

    // Lists (social_controller_lists.cpp).
    QCoro::Task<void> _refreshListsRun();
    QCoro::Task<void> _refreshListsBody();

    // Retention (social_controller_retention.cpp).
    QCoro::Task<void> _syncRetentionBody(bool force);

    // Messages (social_controller_messages.cpp).
    QCoro::Task<void> _sendPending(ChatMessage local);
    QCoro::Task<bool> _loadMessages(std::optional<qint64> before); // false when the page failed
    void _clearResentDraft(const ChatMessage &message);
    QCoro::Task<void> _messageAction(QString messageId, QString action); // retract or hide

    // Attachments (social_controller_transfers.cpp).
    QCoro::Task<void> _deliverAttachment(ChatMessage local);
    QCoro::Task<QString> _uploadBytes(QByteArray bytes, QString filename, QString mime,
                                      std::function<void(int)> onProgress);
    // Steps 1 to 3 of an upload under `resumeKey`: a later attempt with the same key and
    // content goes on from the chunk that failed. `read` gives the bytes at an offset,
    // `progress` hears of each chunk before its PUT (answered false) and after it.
    QCoro::Task<QString> _upload(QString resumeKey, UploadSpec spec,
                                 std::function<QCoro::Task<QByteArray>(qint64, qint64)> read,
                                 std::function<void(qint64, qint64, bool)> progress, QString chunkFailure);

    // Notifications (social_controller_notify.cpp).
    QCoro::Task<void> _notifyNewMessage(QString conversationId, QString messageId);
    QCoro::Task<void> _consumePendingNotifyTap();
    QCoro::Task<void> _drainPendingMessageTap(); // opening a tapped message notification
    void _failMessageTap(const NotifyTap &tap, const QString &text);
    void _onAccountChanged();
    QCoro::Task<void> _openTappedConversation(NotifyTap tap); // steps between claim and clean-up
    PushRegistrar &_push();
    static QCoro::Task<void> _disablePush(QPointer<SocialController> controller);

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
    bool _socketOpen() const;
    void _closeSocket();

    // Friends, blocks, groups and account (social_controller_contacts.cpp).
    // Which refusals of a friend-request action mean that the held lists are out of date.
    enum class StaleWhen { RequestCodes, MissingOrConflict };
    // One friend-request action under its busy key. Never fails.
    QCoro::Task<FriendActionResult> _friendAction(QString key, QString busyText, QString path,
                                                  QJsonObject body, QString okText, StaleWhen stale);
    void _rejectFriendCode(const QString &text);
    // POST /groups/<open conversation>/<action>, then the group details again.
    QCoro::Task<void> _groupMemberAction(QString action, QJsonObject body);
    QCoro::Task<void> _openNewGroup(QString path, QJsonObject body, QString title);

    // Calls (social_controller_calls.cpp).
    QCoro::Task<void> _syncPendingCalls(); // failures reach the caller
    QCoro::Task<void> _pullSignals();
    // How a pull went: the failure of the engine taking an offer or answer, which ends the
    // call (null when there was none).
    struct SignalPull {
        std::exception_ptr sdpFailure;
    };
    QCoro::Task<SignalPull> _pullSignalsBody(quint64 generation);
    QCoro::Task<void> _cleanupCallLocal(QString text);
    QCoro::Task<void> _failCall(quint64 generation, QString prefix, std::exception_ptr failure);
    QCoro::Task<void> _postSignal(QString callId, QJsonObject body); // failures ignored
    QCoro::Task<void> _switchToVoiceReceived(quint64 generation);
    QCoro::Task<void> _sendCallControl(QString text);
    QCoro::Task<void> _onCallAccepted();                   // the "call_accepted" frame
    QCoro::Task<void> _onCallEndedEvent(QJsonObject frame); // "call_rejected", "call_ended"
    void _armCallMedia();
    void _detachCallMedia();
    void _armRingTimeout(const QString &callId);
    void _pollSignals();
    void _notifyIncomingCallIfNeeded();
    void _markRemoteMediaConnected(const QString &text);
    void _armIceRestart(bool immediate);
    QCoro::Task<void> _restartIceNow();
    void _armCallStats();
    QCoro::Task<void> _pollCallStats();
    void _resetCallQuality();

    // Voice (social_controller_voice.cpp).
    static bool _mentionsPermission(std::exception_ptr failure);
    bool _consumeVoiceDiscard();
    void _clearVoiceUi();
    void _stopVoiceEngine();
    void _applyVoiceError(std::exception_ptr failure);
    void _failVoice(std::exception_ptr failure);
    void _armVoiceTick();
    void _disposeVoice(); // the engine stopped, the tick cancelled, a running recording ended
    std::unique_ptr<VoiceRoad> _makeOwnVoiceRoad();
    std::unique_ptr<VoiceHoldRecorder> _makeVoiceHold();

    // --- collaborators ---
    std::unique_ptr<SocialAccount> _account;
    ApiClient &_apiClient;     // the account's client, kept alive by _account
    LocalNotify *_localNotify; // not owned; may be null
    quint64 _notifyListenToken = 0; // our tap listener, removed only by us
    Clock *_clock;
    StartupDiagnostics *_diagnostics;
    QString _tempDir;
    FilePicker *_filePicker = nullptr;
    DraftStore _drafts;
    std::shared_ptr<RemotePush> _remotePush;
    std::unique_ptr<PushRegistrar> _pushRegistrar; // created on first use
    std::unique_ptr<RealtimeConnector> _realtime;

    // --- the parts ---
    ChatLists _lists;
    OpenThread _thread;
    RealtimeSession _session;
    Contacts _contacts;
    NotifyTaps _taps;
    Retention _retention;
    CallState _call;
    Transfers _transfers;
    QString _errorText;
    QString _announcedErrorText;

    // --- work in flight ---
    SharedTask<void> _listsInFlight;
    bool _listsAgain = false;      // a caller came while the running reload was reading
    bool _listsReloadOwed = false; // a sync page's list reload failed
    bool _threadReloadOwed = false; // a first page of the open thread failed to load
    SharedTask<void> _syncInFlight;
    bool _syncRerun = false;
    SharedTask<void> _retentionInFlight;
    bool _retryingQueued = false;
    RealtimeSocketPtr _socket;
    // The connection attempt's wait for the server's hello; ended by the disposal.
    std::shared_ptr<Completion<bool>> _helloWait;
    TimerPtr _catchUpTimer;
    TimerPtr _pingTimer;
    TimerPtr _bannerTimer;
    TimerPtr _resumeProbeTimer;
    TimerPtr _reconnectTimer;
    CallMedia _callMedia;
    CallTimers _callTimers;
    VoiceState _voice;
    TimerPtr _voiceTickTimer;
    std::unique_ptr<VoiceRoad> _ownVoiceRoad;
    VoiceRoad *_voiceRoad;
    CaptureTiming *_captureTiming;
    std::unique_ptr<VoiceHoldRecorder> _voiceHold;
};

} // namespace tavro
