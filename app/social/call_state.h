#pragma once

#include "call_media_io.h"
#include "core/clock.h"
#include "social_parts.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavro {

// The stage's initial of a name: its first character (a whole code point), upper-cased; "?"
// for an empty name.
QString stageInitial(const QString &name);

// The current one-to-one call as the call screens see it: the server's call object, the status
// line and quality note, the local toggles, the call clock and what is known of the peer's
// video. The server's object is kept as it came ("call_id", "status", "media", "is_caller",
// "caller_public_id", "conversation_id", "peer_state", "turn"); its wire words are read here
// only. The bookkeeping of the signalling and of the quality watch sits beside it, unshown.
//
// generation() is raised by every call that begins and by every clean-up, so work that
// resumes after an await tells whether the call it was started for is still the one held.
class CallState : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its call state.")
    Q_PROPERTY(bool held READ held NOTIFY changed)
    Q_PROPERTY(bool videoCall READ videoCall NOTIFY changed)
    Q_PROPERTY(bool isCaller READ isCaller NOTIFY changed)
    Q_PROPERTY(bool hasIncomingRing READ hasIncomingRing NOTIFY changed)
    Q_PROPERTY(QString activeCallPeerName READ activeCallPeerName NOTIFY changed)
    Q_PROPERTY(QString peerInitial READ peerInitial NOTIFY changed)
    Q_PROPERTY(QString callStatusText READ callStatusText NOTIFY changed)
    Q_PROPERTY(QString callQualityText READ callQualityText NOTIFY changed)
    Q_PROPERTY(bool remoteMediaConnected READ remoteMediaConnected NOTIFY changed)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY changed)
    Q_PROPERTY(bool cameraOff READ cameraOff NOTIFY changed)
    Q_PROPERTY(bool speakerOn READ speakerOn NOTIFY changed)
    Q_PROPERTY(bool callMinimized READ callMinimized NOTIFY changed)
    Q_PROPERTY(int callSeconds READ callSeconds NOTIFY changed)
    Q_PROPERTY(QString formattedCallDuration READ formattedCallDuration NOTIFY changed)
    Q_PROPERTY(bool remoteVideoFlowing READ remoteVideoFlowing NOTIFY changed)
    Q_PROPERTY(bool remoteCameraOff READ remoteCameraOff NOTIFY changed)

public:
    // What the peer's name falls back on: the open conversation's title (none when no
    // conversation is open) and a chat-list entry's public id or title.
    struct PeerNameSources {
        std::function<std::optional<QString>()> openTitle;
        std::function<QString(const QString &conversationId)> conversationName;
    };

    explicit CallState(PeerNameSources sources = {}, QObject *parent = nullptr)
        : SocialPart(parent)
        , _sources(std::move(sources))
    {
    }

    // --- the call object ---
    bool held() const { return _call.has_value(); }
    const std::optional<QJsonObject> &activeCall() const { return _call; }
    QString callId() const; // null without a call or without a text id
    bool videoCall() const;
    bool isCaller() const;
    bool ringing() const; // held and "status" "ringing"
    bool hasIncomingRing() const;
    QString activeCallPeerName() const;
    // What the screens show for a peer without video: see stageInitial.
    QString peerInitial() const { return stageInitial(activeCallPeerName()); }

    void setActiveCall(std::optional<QJsonObject> call) { assign(_call, std::move(call)); }
    void setCallField(const QString &key, const QJsonValue &value);
    quint64 generation() const { return _generation; }
    quint64 nextGeneration() { return ++_generation; }

    // --- shown ---
    const QString &callStatusText() const { return _statusText; } // null: none
    const QString &callQualityText() const { return _qualityText; } // null: none
    const QString &callerPublicId() const { return _callerPublicId; } // null: none
    bool remoteMediaConnected() const { return _remoteMediaConnected; }
    bool micMuted() const { return _micMuted; }
    bool cameraOff() const { return _cameraOff; }
    bool speakerOn() const { return _speakerOn; }
    bool callMinimized() const { return _minimized; }
    int callSeconds() const { return _seconds; }
    // "mm:ss" of the call clock; minutes are not capped.
    QString formattedCallDuration() const;
    bool remoteVideoFlowing() const { return _remoteVideoFlowing; }
    bool remoteCameraOff() const { return _remoteCameraOff; }

    void setCallStatusText(const QString &text) { assign(_statusText, text); }
    void setCallQualityText(const QString &text) { assign(_qualityText, text); }
    void setCallerPublicId(const QString &id) { assign(_callerPublicId, id); }
    void setRemoteMediaConnected(bool on) { assign(_remoteMediaConnected, on); }
    void setMicMuted(bool on) { assign(_micMuted, on); }
    void setCameraOff(bool on) { assign(_cameraOff, on); }
    void setSpeakerOn(bool on) { assign(_speakerOn, on); }
    void setCallMinimized(bool on) { assign(_minimized, on); }
    void setCallSeconds(int seconds) { assign(_seconds, seconds); }
    void setRemoteVideoFlowing(bool on) { assign(_remoteVideoFlowing, on); }
    void setRemoteCameraOff(bool on) { assign(_remoteCameraOff, on); }

    // The video stage's view state, which the engine's handle keeps, changed: screens bound
    // here look at it again.
    void announceStage() { markChanged(); }

    // The toggles, the clock and the connection of a call that begins or ends.
    void resetForCall();

    // --- signalling bookkeeping ---
    std::optional<call::ConnectionState> connectionState() const { return _connectionState; }
    void setConnectionState(std::optional<call::ConnectionState> state) { _connectionState = state; }
    bool connectedPath() const
    {
        return _connectionState == call::ConnectionState::Connected
            || _connectionState == call::ConnectionState::Completed;
    }
    std::optional<qint64> mediaConnectedAt() const { return _mediaConnectedAt; } // monotonic µs
    void setMediaConnectedAt(std::optional<qint64> at) { _mediaConnectedAt = at; }
    qint64 lastSignalId = 0;
    qint64 lastOfferSignalId = 0;
    QStringList pendingLocalIce;
    bool pullingSignals = false;
    QSet<QString> notifiedCallIds;

    // --- quality bookkeeping ---
    int iceRestartCount = 0;
    qint64 framesDecoded = -1;
    qint64 videoBytesReceived = -1;
    int stallTicks = 0;
    bool statsPolling = false;
    // Everything of the quality watch back to the start of a call; the note goes too.
    void resetQuality();

private:
    PeerNameSources _sources;
    std::optional<QJsonObject> _call;
    quint64 _generation = 0;
    QString _statusText;
    QString _qualityText;
    QString _callerPublicId;
    bool _remoteMediaConnected = false;
    bool _micMuted = false;
    bool _cameraOff = false;
    bool _speakerOn = true;
    bool _minimized = false;
    int _seconds = 0;
    bool _remoteVideoFlowing = false;
    bool _remoteCameraOff = false;
    std::optional<call::ConnectionState> _connectionState;
    std::optional<qint64> _mediaConnectedAt;
};

// The timers of a call; each is replaced when armed again and cancelled by its reset.
struct CallTimers {
    TimerPtr signalPoll; // 700 ms, periodic
    TimerPtr ring;       // 45 s
    TimerPtr clock;      // 1 s, periodic
    TimerPtr stats;      // 1 s, periodic
    TimerPtr recovery;   // 10 s deadline
    TimerPtr restart;    // the next ICE restart

    void cancelAll()
    {
        for (TimerPtr *timer : {&signalPoll, &ring, &clock, &stats, &recovery, &restart})
            timer->reset();
    }
};


// The picture-in-picture offset kept inside a stage of `area`.
QPointF clampPipOffset(QPointF offset, QSizeF area);

} // namespace tavro
