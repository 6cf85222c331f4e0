#pragma once

#include "core/errors.h"

#include <webrtc/peer_connection.h>

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

namespace call {
Q_NAMESPACE

// What the engine reports through its connection hook: the ICE connection states, plus the
// peer connection's connected, failed and closed.
enum class ConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
Q_ENUM_NS(ConnectionState)

enum class MediaKind { Audio, Video };
Q_ENUM_NS(MediaKind)

} // namespace call

// The wire word of a connection state ("new", "checking", ...).
QString connectionStateWord(call::ConnectionState state);

// A preparation that a stopMedia overtook: what it opened is closed again, and the call it was
// made for is gone. Callers treat it as "nothing to do", not as a failure to show.
class CallMediaSuperseded : public StateError {
public:
    CallMediaSuperseded();
};

// One reading of the call's media counters.
struct MediaStats {
    bool active = false;
    std::optional<webrtc::IceConnectionState> iceConnectionState;
    std::optional<webrtc::SignalingState> signalingState;
    qint64 audioBytesReceived = 0;
    qint64 audioBytesSent = 0;
    qint64 videoBytesReceived = 0;
    qint64 videoBytesSent = 0;
    qint64 framesDecoded = 0;

    // {"active": false} without a call; otherwise every counter, and the two states as words
    // ("unknown" when there is none).
    QVariantMap toMap() const;
};

// Sums the reports of one statistics reading by type and kind.
MediaStats sumStatsReports(const QList<webrtc::StatsReport> &reports);

// What one pane of the video stage shows.
struct StagePane {
    enum class Source { None, Local, Remote };
    Source source = Source::None;
    bool showVideo = false; // false: the large pane shows the stage note, the box stays dark
    bool mirrored = false;
    bool cover = false; // fit: cover (crop) rather than contain
};

struct StageInputs {
    bool videoMode = false;
    bool hasLocalRenderer = false;
    bool hasRemoteRenderer = false;
    bool swapped = false;
    bool cameraOff = false;
    bool remoteVideoLive = false;
};

struct StageLayout {
    StagePane large;
    StagePane pip;
};

// Which video goes where: none when there is nothing to stage (no video and no renderer).
std::optional<StageLayout> layoutVideoStage(const StageInputs &in);

// The picture-in-picture box: 108 x 152, its right edge `offset.x` from the stage's right edge,
// its top `offset.y` from the stage's top.
inline constexpr qreal kPipWidth = 108;
inline constexpr qreal kPipHeight = 152;
QRectF pipBoxRect(const QSizeF &stage, const QPointF &offset);

// The video stage as the call screen shows it: the layout, the renderers of its panes, and the
// note shown instead of the remote video.
struct VideoStage {
    StageLayout layout;
    QPointer<webrtc::VideoRenderer> largeRenderer;
    QPointer<webrtc::VideoRenderer> pipRenderer;
    QPointF pipOffset;
    std::optional<QString> noteText;
    QString noteInitial;
};

// The media side of one call at a time: local media, the one peer connection, offer and
// answer, remote candidates held until the remote description is set, statistics, track
// toggles, camera switch and teardown. It keeps no call state of its own; the social
// controller drives it and hears back through the three hooks.
//
// Every preparation starts with stopMedia, which raises the generation: an operation that
// resumes after a stopMedia finds a newer generation, closes what it opened and gives up.
// Events of a connection other than the current one are ignored.
class CallEngine {
public:
    // `platform` null: the platform the host registered, looked up at each preparation.
    explicit CallEngine(webrtc::MediaPlatform *platform = nullptr);
    ~CallEngine();
    CallEngine(const CallEngine &) = delete;
    CallEngine &operator=(const CallEngine &) = delete;

    // The hooks; installed by the controller before each call's media starts, never cleared.
    std::function<void(const QString &candidateJson)> onLocalIce;
    std::function<void(call::MediaKind)> onRemoteMedia;
    std::function<void(call::ConnectionState)> onConnectionState;

    void applyTurnConfig(const QJsonValue &turn);
    QCoro::Task<void> prepareLocal(bool video);
    QCoro::Task<QString> startLocal(bool video);
    QCoro::Task<void> applyRemote(QString sdp);
    QCoro::Task<std::optional<QString>> acceptOfferAndCreateAnswer(QString sdp, bool video);
    QCoro::Task<void> addIceCandidate(QString candidateJson);
    QCoro::Task<std::optional<QString>> restartIce();
    QCoro::Task<MediaStats> getMediaStats();
    QCoro::Task<void> setMicEnabled(bool enabled);
    QCoro::Task<void> setCameraEnabled(bool enabled);
    QCoro::Task<bool> switchCamera();
    QCoro::Task<void> switchToAudioOnly();
    std::optional<VideoStage> buildVideoStage(QPointF pipOffset, bool swapped) const;
    void setStageStatus(const QString &initial, const std::optional<QString> &text, bool live);
    QCoro::Task<void> stopMedia();

    // Read-only views for the stage and for tests.
    QVariantList iceServers() const { return _iceServers; }
    bool hasPeer() const { return bool(_peer); }
    webrtc::StreamPtr localStream() const { return _localStream; }
    webrtc::StreamPtr remoteStream() const { return _remoteStream; }
    webrtc::VideoRenderer *localRenderer() const { return _localRenderer.get(); }
    webrtc::VideoRenderer *remoteRenderer() const { return _remoteRenderer.get(); }
    bool remoteDescriptionSet() const { return _remoteDescriptionSet; }
    int pendingIceCount() const { return int(_pendingIce.size()); }
    bool videoMode() const { return _videoMode; }
    bool cameraOff() const { return _cameraOff; }
    std::optional<QString> cameraId() const { return _cameraId; }
    bool remoteVideoLive() const { return _remoteVideoLive; }
    std::optional<QString> stageText() const { return _stageText; }
    QString stageInitial() const { return _stageInitial; }

private:
    webrtc::MediaPlatform *platform() const;
    QCoro::Task<void> prepare(bool video);
    QCoro::Task<void> applyRemoteDescription(QString sdp, webrtc::SdpType type);
    QCoro::Task<QString> createAndSetLocal(bool offer, QVariantMap options);
    QCoro::Task<void> addIceNow(QString candidateJson);
    QCoro::Task<void> flushPendingIce();
    void ensureRenderers();
    void installEvents(const webrtc::PeerPtr &peer);
    void stopNow();
    QVariantMap offerOptions(bool video) const;

    webrtc::MediaPlatform *_platform;
    QVariantList _iceServers;
    QStringList _pendingIce;
    webrtc::PeerPtr _peer;
    webrtc::StreamPtr _localStream;
    webrtc::StreamPtr _remoteStream;
    std::unique_ptr<webrtc::VideoRenderer> _localRenderer;
    std::unique_ptr<webrtc::VideoRenderer> _remoteRenderer;
    bool _remoteDescriptionSet = false;
    bool _videoMode = false;
    bool _cameraOff = false;
    std::optional<QString> _cameraId;
    std::optional<QString> _stageText;
    QString _stageInitial;
    bool _remoteVideoLive = false;
    quint64 _generation = 0;
};

// The program's one call engine, over the platform the host registered.
CallEngine &callEngine();

} // namespace tavro
