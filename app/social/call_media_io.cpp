/*
 * Runs one call at a time over a platform's WebRTC objects: opens microphone and camera, builds
 * the connection, exchanges session descriptions and ICE candidates, and describes the video
 * stage. prepare() comes first and fills the stream, connection and renderers; startLocal() then
 * makes an offer, acceptOfferAndCreateAnswer() an answer. Remote candidates wait in _pendingIce
 * until the remote description is set. stopNow() raises _generation, and a coroutine that resumes
 * to find another number throws CallMediaSuperseded or gives up, leaving the newer call alone.
 * Local copies of the connection keep it alive across such waits.
 */
#include "call_media_io.h"

#include "core/completion.h"
#include "ice_servers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>

#include <cmath>

namespace tavro {

using namespace webrtc;

namespace {

const QString kAudioDenied =
    QStringLiteral("无法获取麦克风，请检查 Windows 系统麦克风设备与隐私权限设置。");
const QString kVideoDenied =
    QStringLiteral("无法获取麦克风或摄像头，请检查 Windows 系统设备与隐私权限设置。");
const QString kEngineFailed = QStringLiteral("初始化 Windows WebRTC 引擎失败：");
const QString kSdpEmpty = QStringLiteral("生成通话 SDP 失败。");
const QString kSdpFailed = QStringLiteral("生成通话 SDP 失败：");
const QString kRemoteFailed = QStringLiteral("应用远端 SDP 失败：");
const QString kAnswerFailed = QStringLiteral("接听通话失败：");

// Awaits one callback of the platform. A plain function, so the lambda that starts the
// operation is never a temporary argument of a coroutine.
template <typename T, typename Start>
typename Completion<Outcome<T>>::Awaiter pending(Start start)
{
    // The callback holds the completion too, so it lives until the platform answers, now or later.
    // The start function runs before this returns, which is why the callers' lambdas may capture
    // by reference.
    auto completion = Completion<Outcome<T>>::create();
    start([completion](Outcome<T> outcome) { completion->resolve(std::move(outcome)); });
    return completion->wait();
}

// An operation's failure, as an exception whose text form is the platform's error text.
class PlatformError : public Error {
public:
    using Error::Error;
};

template <typename T>
T valueOr(Outcome<T> outcome)
{
    // The error becomes a PlatformError, which is not a StateError: startLocal() uses that
    // difference to decide whether to add its own prefix.
    if (!outcome.ok())
        throw PlatformError(outcome.error);
    return std::move(outcome.value);
}

QVariantMap videoConstraints()
{
    return {{QStringLiteral("width"), QVariantMap{{QStringLiteral("ideal"), 640}}},
            {QStringLiteral("height"), QVariantMap{{QStringLiteral("ideal"), 480}}}};
}

void stopStream(const StreamPtr &stream)
{
    // Null is allowed, so callers can pass the value of a failed outcome. The tracks are stopped
    // before the stream goes, which releases the devices.
    if (!stream)
        return;
    for (const TrackPtr &track : stream->tracks())
        track->stop();
    stream->dispose();
}

std::optional<call::ConnectionState> fromIce(IceConnectionState s)
{
    switch (s) {
    case IceConnectionState::New: return call::ConnectionState::New;
    case IceConnectionState::Checking: return call::ConnectionState::Checking;
    case IceConnectionState::Connected: return call::ConnectionState::Connected;
    case IceConnectionState::Completed: return call::ConnectionState::Completed;
    case IceConnectionState::Failed: return call::ConnectionState::Failed;
    case IceConnectionState::Disconnected: return call::ConnectionState::Disconnected;
    case IceConnectionState::Closed: return call::ConnectionState::Closed;
    }
    return std::nullopt;
}

QString iceWord(std::optional<IceConnectionState> s)
{
    const auto state = s ? fromIce(*s) : std::nullopt;
    return state ? connectionStateWord(*state) : QStringLiteral("unknown");
}

QString signalingWord(std::optional<SignalingState> s)
{
    if (!s)
        return QStringLiteral("unknown");
    switch (*s) {
    case SignalingState::Stable: return QStringLiteral("stable");
    case SignalingState::HaveLocalOffer: return QStringLiteral("have-local-offer");
    case SignalingState::HaveRemoteOffer: return QStringLiteral("have-remote-offer");
    case SignalingState::HaveLocalPranswer: return QStringLiteral("have-local-pranswer");
    case SignalingState::HaveRemotePranswer: return QStringLiteral("have-remote-pranswer");
    case SignalingState::Closed: return QStringLiteral("closed");
    }
    return QStringLiteral("unknown");
}

// A counter's value: its text form as a decimal integer; anything else counts 0.
qint64 counter(const QVariant &value)
{
    // 12 and "12" give 12; "12.5", words and a missing value give 0, so one odd report does not
    // spoil a sum.
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

QString connectionStateWord(call::ConnectionState state)
{
    switch (state) {
    case call::ConnectionState::New: return QStringLiteral("new");
    case call::ConnectionState::Checking: return QStringLiteral("checking");
    case call::ConnectionState::Connected: return QStringLiteral("connected");
    case call::ConnectionState::Completed: return QStringLiteral("completed");
    case call::ConnectionState::Failed: return QStringLiteral("failed");
    case call::ConnectionState::Disconnected: return QStringLiteral("disconnected");
    case call::ConnectionState::Closed: return QStringLiteral("closed");
    }
    return {};
}

CallMediaSuperseded::CallMediaSuperseded() : StateError(QStringLiteral("通话已结束。")) {}

QVariantMap MediaStats::toMap() const
{
    // An inactive reading has this one key, so readers look at active before the counters.
    if (!active)
        return {{QStringLiteral("active"), false}};
    return {{QStringLiteral("active"), true},
            {QStringLiteral("iceConnectionState"), iceWord(iceConnectionState)},
            {QStringLiteral("signalingState"), signalingWord(signalingState)},
            {QStringLiteral("audioBytesReceived"), audioBytesReceived},
            {QStringLiteral("audioBytesSent"), audioBytesSent},
            {QStringLiteral("videoBytesReceived"), videoBytesReceived},
            {QStringLiteral("videoBytesSent"), videoBytesSent},
            {QStringLiteral("framesDecoded"), framesDecoded}};
}

MediaStats sumStatsReports(const QList<StatsReport> &reports)
{
    MediaStats stats;
    stats.active = true;
    for (const StatsReport &report : reports) {
        // A report names its medium under kind or, failing that, mediaType; one with neither, such
        // as a transport report, is skipped.
        QString kind = report.value(QStringLiteral("kind")).toString();
        if (kind.isEmpty())
            kind = report.value(QStringLiteral("mediaType")).toString();
        const bool audio = kind == QLatin1String("audio");
        const bool video = kind == QLatin1String("video");
        if (!audio && !video)
            continue;
        // Several streams of one kind add up: inbound audio reports of 100 and 50 bytes give
        // audioBytesReceived 150.
        const QString type = report.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("inbound-rtp")) {
            const qint64 bytes = counter(report.value(QStringLiteral("bytesReceived")));
            (audio ? stats.audioBytesReceived : stats.videoBytesReceived) += bytes;
            if (video)
                stats.framesDecoded += counter(report.value(QStringLiteral("framesDecoded")));
        } else if (type == QLatin1String("outbound-rtp")) {
            const qint64 bytes = counter(report.value(QStringLiteral("bytesSent")));
            (audio ? stats.audioBytesSent : stats.videoBytesSent) += bytes;
        }
    }
    return stats;
}

std::optional<StageLayout> layoutVideoStage(const StageInputs &in)
{
    // There is no stage only when the call is without video and both renderers are missing. A
    // voice call that has its renderers still gets a layout.
    if (!in.videoMode && !in.hasLocalRenderer && !in.hasRemoteRenderer)
        return std::nullopt;
    using Source = StagePane::Source;
    const auto source = [&](bool local) {
        if (local)
            return in.hasLocalRenderer ? Source::Local : Source::None;
        return in.hasRemoteRenderer ? Source::Remote : Source::None;
    };
    StageLayout layout;
    // The local camera is always shown mirrored.
    layout.large.source = source(in.swapped);
    layout.large.mirrored = in.swapped;
    // The large pane holds the remote picture unless swapped. With swapped false it goes dark when
    // remoteVideoLive is false, while cameraOff matters only to the small pane; with swapped true
    // the two conditions change places.
    layout.large.showVideo = layout.large.source != Source::None
        && !(in.swapped && in.cameraOff) && !(!in.swapped && !in.remoteVideoLive);
    layout.pip.source = source(!in.swapped);
    layout.pip.mirrored = !in.swapped;
    layout.pip.cover = true;
    layout.pip.showVideo = layout.pip.source != Source::None
        && !(!in.swapped && in.cameraOff) && !(in.swapped && !in.remoteVideoLive);
    return layout;
}

QRectF pipBoxRect(const QSizeF &stage, const QPointF &offset)
{
    // The offset counts from the top right corner: on a stage 400 wide, offset (16, 16) puts the
    // right edge at 384 and the top at 16.
    return {stage.width() - offset.x() - kPipWidth, offset.y(), kPipWidth, kPipHeight};
}

// Starts with the servers iceServersFromTurn() gives for no configuration, until applyTurnConfig()
// replaces them.
CallEngine::CallEngine(MediaPlatform *platform)
    : _platform(platform), _iceServers(iceServersFromTurn(QJsonValue()))
{
}

CallEngine::~CallEngine()
{
    stopNow();
}

MediaPlatform *CallEngine::platform() const
{
    // Looked up on use, so a platform registered after the engine was made is still found.
    return _platform ? _platform : registeredPlatform();
}

void CallEngine::applyTurnConfig(const QJsonValue &turn)
{
    // Read when prepare() creates a connection; a running one keeps the servers it was created
    // with.
    _iceServers = iceServersFromTurn(turn);
}

QVariantMap CallEngine::offerOptions(bool video) const
{
    return {{QStringLiteral("offerToReceiveAudio"), 1},
            {QStringLiteral("offerToReceiveVideo"), video ? 1 : 0}};
}

void CallEngine::ensureRenderers()
{
    // Both are made even for a voice call: the other side may send video later, and the track
    // handler needs a renderer to give it to.
    if (!_localRenderer)
        _localRenderer = std::make_unique<VideoRenderer>();
    if (!_remoteRenderer)
        _remoteRenderer = std::make_unique<VideoRenderer>();
}

QCoro::Task<void> CallEngine::prepare(bool video)
{
    // The old call ends first, which raises _generation; the number is read only after that, or
    // this call would take itself for superseded.
    co_await stopMedia();
    const quint64 generation = _generation;
    _videoMode = video;
    _cameraOff = !video;
    _remoteDescriptionSet = false;
    _pendingIce.clear();
    ensureRenderers();

    const QString denied = video ? kVideoDenied : kAudioDenied;
    MediaPlatform *media = platform();
    if (!media)
        throw StateError(denied);

    QVariantMap constraints{{QStringLiteral("audio"), true},
                            {QStringLiteral("video"), video ? QVariant(videoConstraints())
                                                            : QVariant(false)}};
    Outcome<StreamPtr> opened = co_await pending<StreamPtr>(
        [&](Callback<StreamPtr> done) { media->getUserMedia(constraints, std::move(done)); });
    // The generation is checked before the second request too, so that an ended call does not open
    // the microphone.
    if (!opened.ok() && video) {
        // No usable camera: the call stays a video call, with audio only.
        if (generation != _generation)
            throw CallMediaSuperseded();
        const QVariantMap audioOnly{{QStringLiteral("audio"), true},
                                    {QStringLiteral("video"), false}};
        opened = co_await pending<StreamPtr>(
            [&](Callback<StreamPtr> done) { media->getUserMedia(audioOnly, std::move(done)); });
        if (opened.ok())
            _cameraOff = true;
    }
    // The call may have ended while the devices were being opened. The new stream is not yet in
    // _localStream, so stopNow() could not reach it: it is stopped here, and the members, which
    // may now belong to another call, are left alone.
    if (generation != _generation) {
        stopStream(opened.value);
        throw CallMediaSuperseded();
    }
    // Here the call is still the current one, so stopMedia() may clear its state.
    if (!opened.ok() || !opened.value) {
        co_await stopMedia();
        throw StateError(denied);
    }
    _localStream = opened.value;

    if (video) {
        const QList<TrackPtr> videoTracks = _localStream->videoTracks();
        if (!videoTracks.isEmpty()) {
            _localRenderer->setSrcObject(_localStream);
            const QVariant id = videoTracks.first()->settings().value(QStringLiteral("deviceId"));
            // switchCamera() looks for this id in the device list; without one it takes the second
            // camera.
            _cameraId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
        } else {
            _cameraOff = true;
        }
    }

    const QVariantMap configuration{{QStringLiteral("iceServers"), _iceServers},
                                    {QStringLiteral("sdpSemantics"),
                                     QStringLiteral("unified-plan")}};
    Outcome<PeerPtr> created = media->createPeerConnection(configuration);
    QString failure = created.error;
    if (created.ok() && created.value) {
        // Stored before the tracks are added, so that stopMedia() below can close it when a track
        // is refused.
        _peer = created.value;
        for (const TrackPtr &track : _localStream->tracks()) {
            if (!_peer->addTrack(track, _localStream)) {
                failure = QStringLiteral("无法发送本地%1轨道")
                              .arg(track->kind() == TrackKind::Audio ? QStringLiteral("音频")
                                                                     : QStringLiteral("视频"));
                break;
            }
        }
        if (failure.isNull())
            installEvents(_peer);
    } else if (failure.isNull()) {
        // Empty but not null, so the check below still ends the call when the platform gave
        // neither a connection nor a reason.
        failure = QStringLiteral("");
    }
    if (!failure.isNull()) {
        co_await stopMedia();
        throw StateError(kEngineFailed + failure);
    }
}

void CallEngine::installEvents(const PeerPtr &peer)
{
    // Each handler checks that its connection is still the current one: a connection that
    // was replaced or closed may still have events on their way.
    const std::weak_ptr<PeerConnection> weak = peer;
    // The pointer is weak because the connection keeps these handlers: a strong one would let it
    // keep itself alive. After stopNow() _peer is null, so the test fails for the old connection
    // even before it is freed.
    const auto current = [this, weak] {
        const PeerPtr p = weak.lock();
        return p && p == _peer;
    };
    PeerEvents events;
    events.iceCandidate = [this, current](const IceCandidate &c) {
        // WebRTC can mark the end of gathering with an empty candidate, which is not sent on.
        if (!current() || c.candidate.isEmpty() || !onLocalIce)
            return;
        // addIceNow() reads the same three keys. A field that is not given is written as null, so
        // a candidate without a mid carries "sdpMid":null.
        QJsonObject json{{QStringLiteral("candidate"), c.candidate},
                         {QStringLiteral("sdpMid"),
                          c.sdpMid ? QJsonValue(*c.sdpMid) : QJsonValue(QJsonValue::Null)},
                         {QStringLiteral("sdpMLineIndex"),
                          c.sdpMLineIndex ? QJsonValue(*c.sdpMLineIndex)
                                          : QJsonValue(QJsonValue::Null)}};
        onLocalIce(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    };
    events.iceConnectionState = [this, current](IceConnectionState s) {
        const auto state = fromIce(s);
        if (current() && state && onConnectionState)
            onConnectionState(*state);
    };
    // This event and the ICE one share a listener, so it can hear Connected, Failed or Closed
    // twice. The other values are left to the ICE event.
    events.connectionState = [this, current](PeerConnectionState s) {
        if (!current() || !onConnectionState)
            return;
        switch (s) {
        case PeerConnectionState::Connected:
            onConnectionState(call::ConnectionState::Connected);
            break;
        case PeerConnectionState::Failed:
            onConnectionState(call::ConnectionState::Failed);
            break;
        case PeerConnectionState::Closed:
            onConnectionState(call::ConnectionState::Closed);
            break;
        default:
            break;
        }
    };
    events.track = [this, current](const TrackPtr &track, const QList<StreamPtr> &streams) {
        if (!current() || !track)
            return;
        // A track may come without a stream; then the renderer keeps what it had, but the listener
        // still hears of the media.
        if (!streams.isEmpty()) {
            _remoteStream = streams.first();
            if (_remoteRenderer)
                _remoteRenderer->setSrcObject(_remoteStream);
        }
        const bool video = track->kind() == TrackKind::Video;
        // A call begun with voice becomes a video call when the other side sends video;
        // restartIce() then asks for video as well.
        if (video)
            _videoMode = true;
        if (onRemoteMedia)
            onRemoteMedia(video ? call::MediaKind::Video : call::MediaKind::Audio);
    };
    // The older, stream-based form of the event. A platform that sends both makes onRemoteMedia
    // run more than once for the same stream.
    events.addStream = [this, current](const StreamPtr &stream) {
        if (!current() || !stream)
            return;
        _remoteStream = stream;
        if (_remoteRenderer)
            _remoteRenderer->setSrcObject(stream);
        const bool video = !stream->videoTracks().isEmpty();
        if (video)
            _videoMode = true;
        if (onRemoteMedia)
            onRemoteMedia(video ? call::MediaKind::Video : call::MediaKind::Audio);
    };
    peer->setEvents(std::move(events));
}

QCoro::Task<void> CallEngine::prepareLocal(bool video)
{
    co_await prepare(video);
}

QCoro::Task<QString> CallEngine::createAndSetLocal(bool offer, QVariantMap options)
{
    const PeerPtr peer = _peer;
    const quint64 generation = _generation;
    if (!peer)
        throw StateError(QStringLiteral("没有进行中的通话。"));
    SessionDescription description = valueOr(co_await pending<SessionDescription>(
        [&](Callback<SessionDescription> done) {
            if (offer)
                peer->createOffer(options, std::move(done));
            else
                peer->createAnswer(options, std::move(done));
        }));
    if (generation != _generation)
        throw CallMediaSuperseded();
    valueOr(co_await pending<Nothing>([&](Callback<Nothing> done) {
        peer->setLocalDescription(description, std::move(done));
    }));
    if (generation != _generation)
        throw CallMediaSuperseded();
    // The text as it was created; candidates found later go out one by one through onLocalIce.
    co_return QString(description.sdp);
}

QCoro::Task<QString> CallEngine::startLocal(bool video)
{
    co_await prepare(video);
    const quint64 generation = _generation;
    try {
        QVariantMap options = offerOptions(video);
        QString sdp = co_await createAndSetLocal(true, options);
        if (sdp.isEmpty())
            throw StateError(kSdpEmpty);
        co_return sdp;
    } catch (const CallMediaSuperseded &) {
        // Caught first because it is a StateError as well, and the newer call must not be stopped.
        throw;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Closing a connection may make its pending operation fail with a platform error instead,
        // so the generation decides whether this call is still there to stop.
        if (generation == _generation)
            stopNow();
        // A StateError has its final text already, such as the one for an empty SDP. Other errors
        // get the prefix: the text "x" becomes 生成通话 SDP 失败：x.
        if (errorIs<StateError>(error))
            std::rethrow_exception(error);
        throw StateError(kSdpFailed + errorText(error));
    }
}

// Needs a connection: both callers see to that before they come here.
QCoro::Task<void> CallEngine::applyRemoteDescription(QString sdp, SdpType type)
{
    const PeerPtr peer = _peer;
    const quint64 generation = _generation;
    const SessionDescription description{sdp, type};
    valueOr(co_await pending<Nothing>([&](Callback<Nothing> done) {
        peer->setRemoteDescription(description, std::move(done));
    }));
    if (generation != _generation)
        throw CallMediaSuperseded();
    // Set before the flush, which does nothing without it; candidates that arrive during the flush
    // then go straight to the connection.
    _remoteDescriptionSet = true;
    co_await flushPendingIce();
}

QCoro::Task<void> CallEngine::applyRemote(QString sdp)
{
    if (!_peer)
        co_return;
    try {
        co_await applyRemoteDescription(sdp, SdpType::Answer);
    } catch (const CallMediaSuperseded &) {
        throw;
    } catch (...) {
        throw StateError(kRemoteFailed + errorText(std::current_exception()));
    }
}

QCoro::Task<std::optional<QString>> CallEngine::acceptOfferAndCreateAnswer(QString sdp,
                                                                            bool video)
{
    // A later offer in the same call reuses the connection and stream, so renegotiation does not
    // open the devices again. The errors of prepare() leave as they are, without the prefix used
    // below.
    if (!_peer || !_localStream)
        co_await prepare(video);
    try {
        co_await applyRemoteDescription(sdp, SdpType::Offer);
        QVariantMap options = offerOptions(video);
        QString answer = co_await createAndSetLocal(false, options);
        // An empty answer gives no value, where startLocal() throws for an empty offer.
        co_return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
    } catch (const CallMediaSuperseded &) {
        throw;
    } catch (...) {
        throw StateError(kAnswerFailed + errorText(std::current_exception()));
    }
}

QCoro::Task<void> CallEngine::addIceCandidate(QString candidateJson)
{
    // WebRTC refuses a candidate before the remote description is known, so early ones wait for
    // flushPendingIce().
    if (!_peer || !_remoteDescriptionSet) {
        _pendingIce.append(candidateJson);
        co_return;
    }
    co_await addIceNow(candidateJson);
}

QCoro::Task<void> CallEngine::addIceNow(QString candidateJson)
{
    const PeerPtr peer = _peer;
    if (!peer)
        co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(candidateJson.toUtf8());
    if (!doc.isObject())
        co_return;
    const QJsonObject json = doc.object();
    const QJsonValue line = json.value(QStringLiteral("candidate"));
    const QJsonValue mid = json.value(QStringLiteral("sdpMid"));
    const QJsonValue index = json.value(QStringLiteral("sdpMLineIndex"));
    // null stands for "not given", as our own candidates write it.
    const auto given = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    // A given mid must be a string and a given index a number: index "0" is refused, index null
    // passes as not given.
    if (!line.isString() || line.toString().isEmpty() || (given(mid) && !mid.isString())
        || (given(index) && !index.isDouble()))
        co_return;
    IceCandidate candidate;
    candidate.candidate = line.toString();
    if (given(mid))
        candidate.sdpMid = mid.toString();
    if (given(index))
        candidate.sdpMLineIndex = int(std::trunc(index.toDouble()));
    // A candidate the connection refuses is dropped: there is nothing the call can do.
    co_await pending<Nothing>([&](Callback<Nothing> done) {
        peer->addCandidate(candidate, std::move(done));
    });
}

QCoro::Task<void> CallEngine::flushPendingIce()
{
    if (!_peer || !_remoteDescriptionSet)
        co_return;
    const quint64 generation = _generation;
    // The queue is emptied before the first wait, so a second flush cannot apply the same
    // candidate again.
    const QStringList queued = std::exchange(_pendingIce, {});
    for (const QString &candidate : queued) {
        if (generation != _generation)
            co_return;
        co_await addIceNow(candidate);
    }
}

QCoro::Task<std::optional<QString>> CallEngine::restartIce()
{
    if (!_peer)
        co_return std::nullopt;
    // Where the platform cannot restart ICE, the offer below is a plain renegotiation.
    _peer->restartIce();
    try {
        QVariantMap options = offerOptions(_videoMode);
        options.insert(QStringLiteral("iceRestart"), true);
        QString sdp = co_await createAndSetLocal(true, options);
        co_return sdp.isEmpty() ? std::nullopt : std::optional<QString>(sdp);
    } catch (...) {
        // A superseded call ends here too: the caller gets no offer and no exception.
        co_return std::nullopt;
    }
}

QCoro::Task<MediaStats> CallEngine::getMediaStats()
{
    const PeerPtr peer = _peer;
    if (!peer)
        co_return MediaStats();
    Outcome<QList<StatsReport>> read = co_await pending<QList<StatsReport>>(
        [&](Callback<QList<StatsReport>> done) { peer->getStats(std::move(done)); });
    // A failed reading counts what it got, which is nothing.
    MediaStats stats = sumStatsReports(read.value);
    stats.iceConnectionState = peer->iceConnectionState();
    stats.signalingState = peer->signalingState();
    co_return stats;
}

QCoro::Task<void> CallEngine::setMicEnabled(bool enabled)
{
    // The tracks are only disabled, not stopped, so the microphone can be turned on again without
    // opening it anew.
    if (_localStream) {
        for (const TrackPtr &track : _localStream->audioTracks())
            track->setEnabled(enabled);
    }
    co_return;
}

QCoro::Task<void> CallEngine::setCameraEnabled(bool enabled)
{
    // Kept even without a stream: the layout hides the local picture by it, and switchCamera()
    // carries it over to the new track.
    _cameraOff = !enabled;
    if (_localStream) {
        for (const TrackPtr &track : _localStream->videoTracks())
            track->setEnabled(enabled);
    }
    co_return;
}

// The old camera keeps running until the sender has taken the new track, so a failure on the way
// leaves the call with its old picture. The result is true only after the swap is complete.
QCoro::Task<bool> CallEngine::switchCamera()
{
    const PeerPtr peer = _peer;
    const StreamPtr stream = _localStream;
    MediaPlatform *media = platform();
    if (!peer || !stream || !media)
        co_return false;
    const quint64 generation = _generation;

    Outcome<QList<MediaDeviceInfo>> listed = co_await pending<QList<MediaDeviceInfo>>(
        [&](Callback<QList<MediaDeviceInfo>> done) { media->enumerateDevices(std::move(done)); });
    if (generation != _generation || !listed.ok())
        co_return false;
    QList<MediaDeviceInfo> cameras;
    for (const MediaDeviceInfo &d : listed.value) {
        if (d.kind == QLatin1String("videoinput"))
            cameras.append(d);
    }
    if (cameras.size() < 2)
        co_return false;
    // With a known camera the next in the list is taken, going round at the end: of three, index 2
    // leads to (2 + 1) % 3 = 0. A known id that is gone from the list gives 0, and with no known
    // id the choice is 1.
    qsizetype next = 1;
    if (_cameraId) {
        next = 0;
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            if (cameras[i].deviceId == *_cameraId) {
                next = (i + 1) % cameras.size();
                break;
            }
        }
    }
    const QString id = cameras[next].deviceId;

    QVariantMap video = videoConstraints();
    video.insert(QStringLiteral("deviceId"), id);
    const QVariantMap constraints{{QStringLiteral("audio"), false},
                                  {QStringLiteral("video"), video}};
    Outcome<StreamPtr> opened = co_await pending<StreamPtr>(
        [&](Callback<StreamPtr> done) { media->getUserMedia(constraints, std::move(done)); });
    if (!opened.ok() || !opened.value)
        co_return false;
    const QList<TrackPtr> newTracks = opened.value->videoTracks();
    // Whatever goes wrong from here on, the new camera is closed again.
    const auto giveUp = [&] {
        stopStream(opened.value);
        return false;
    };
    if (newTracks.isEmpty() || generation != _generation)
        co_return giveUp();
    const TrackPtr track = newTracks.first();
    // The new camera keeps the off state: switching must not turn a muted camera on.
    track->setEnabled(!_cameraOff);

    // The sender is found by the kind of its track; a call that sends no video has none, and the
    // switch then ends without effect.
    SenderPtr sender;
    for (const SenderPtr &s : peer->senders()) {
        if (s->track() && s->track()->kind() == TrackKind::Video) {
            sender = s;
            break;
        }
    }
    if (!sender)
        co_return giveUp();
    // replaceTrack() changes the source in place, without a new offer and answer.
    Outcome<Nothing> replaced = co_await pending<Nothing>(
        [&](Callback<Nothing> done) { sender->replaceTrack(track, std::move(done)); });
    if (!replaced.ok() || generation != _generation)
        co_return giveUp();

    for (const TrackPtr &old : stream->videoTracks()) {
        stream->removeTrack(old);
        old->stop();
    }
    // The new track is taken out of its temporary stream before that is disposed. stopStream()
    // would not do here, because it would stop the track now in use; once in the call's stream,
    // the track is found there by stopNow().
    opened.value->removeTrack(track);
    opened.value->dispose();
    stream->addTrack(track);
    // The stream is the same object but has another video track, so the renderer is given it
    // again.
    if (_localRenderer)
        _localRenderer->setSrcObject(stream);
    _cameraId = id;
    co_return true;
}

QCoro::Task<void> CallEngine::switchToAudioOnly()
{
    // The connection and the microphone stay. Unlike setCameraEnabled(false), this also stops the
    // video tracks, which releases the camera.
    _videoMode = false;
    _cameraOff = true;
    if (_localStream) {
        for (const TrackPtr &track : _localStream->videoTracks()) {
            track->setEnabled(false);
            track->stop();
        }
    }
    if (_localRenderer)
        _localRenderer->setSrcObject(nullptr);
    co_return;
}

std::optional<VideoStage> CallEngine::buildVideoStage(QPointF pipOffset, bool swapped) const
{
    StageInputs in;
    in.videoMode = _videoMode;
    in.hasLocalRenderer = bool(_localRenderer);
    in.hasRemoteRenderer = bool(_remoteRenderer);
    in.swapped = swapped;
    in.cameraOff = _cameraOff;
    in.remoteVideoLive = _remoteVideoLive;
    const std::optional<StageLayout> layout = layoutVideoStage(in);
    if (!layout)
        return std::nullopt;
    const auto renderer = [this](StagePane::Source s) -> webrtc::VideoRenderer * {
        switch (s) {
        case StagePane::Source::Local: return _localRenderer.get();
        case StagePane::Source::Remote: return _remoteRenderer.get();
        case StagePane::Source::None: break;
        }
        return nullptr;
    };
    VideoStage stage;
    stage.layout = *layout;
    // The renderer pointers are borrowed: the engine owns the renderers until stopNow(), so a
    // stage must not be used past the end of its call.
    stage.largeRenderer = layout->large.showVideo ? renderer(layout->large.source) : nullptr;
    stage.pipRenderer = layout->pip.showVideo ? renderer(layout->pip.source) : nullptr;
    stage.pipOffset = pipOffset;
    stage.noteText = _stageText;
    stage.noteInitial = _stageInitial;
    return stage;
}

void CallEngine::setStageStatus(const QString &initial, const std::optional<QString> &text,
                                bool live)
{
    _stageText = text;
    _stageInitial = initial.isEmpty() ? QStringLiteral("?") : initial;
    _remoteVideoLive = live;
}

QCoro::Task<void> CallEngine::stopMedia()
{
    stopNow();
    co_return;
}

void CallEngine::stopNow()
{
    // This is what makes coroutines still waiting give up. The call's own settings below are then
    // reset, while the ICE servers and the listeners stay for the next call.
    ++_generation;
    _remoteDescriptionSet = false;
    _videoMode = false;
    _cameraOff = false;
    _cameraId.reset();
    _stageText.reset();
    _remoteVideoLive = false;
    _pendingIce.clear();

    // The members are emptied before the objects are closed, so a callback during closing finds no
    // current call, and a second stopNow() has nothing left to close.
    const StreamPtr local = std::exchange(_localStream, nullptr);
    const StreamPtr remote = std::exchange(_remoteStream, nullptr);
    const PeerPtr peer = std::exchange(_peer, nullptr);
    auto localRenderer = std::move(_localRenderer);
    auto remoteRenderer = std::move(_remoteRenderer);

    for (auto *renderer : {localRenderer.get(), remoteRenderer.get()}) {
        if (renderer)
            renderer->dispose();
    }
    stopStream(local);
    stopStream(remote);
    if (peer) {
        // No event of this connection may reach the next call.
        peer->setEvents({});
        peer->close();
    }
}

CallEngine &callEngine()
{
    // Never destroyed: at exit the media platform may already be gone.
    static CallEngine *engine = new CallEngine;
    return *engine;
}

} // namespace tavro
