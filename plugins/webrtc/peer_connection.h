#pragma once

// The peer-connection interface of the WebRTC plug-in: what the call engine of the application
// uses, and nothing of how it is done. Every callback and event is delivered on the thread
// that owns the platform (the UI thread), never from inside the call that started it.

#include "webrtc_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVideoFrame>

#include <functional>
#include <memory>
#include <optional>

namespace tavro::webrtc {

enum class TrackKind { Audio, Video };
enum class SdpType { Offer, Answer };
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class SignalingState {
    Stable,
    HaveLocalOffer,
    HaveRemoteOffer,
    HaveLocalPranswer,
    HaveRemotePranswer,
    Closed
};

// The result of an asynchronous operation: a value, or the text of what went wrong.
template <typename T>
struct Outcome {
    T value{};
    QString error; // null on success
    bool ok() const { return error.isNull(); }
    static Outcome failure(QString text)
    {
        Outcome o;
        o.error = text.isNull() ? QStringLiteral("") : std::move(text);
        return o;
    }
};
struct Nothing {};
template <typename T>
using Callback = std::function<void(Outcome<T>)>;

// One source of audio or video: a camera, a microphone, or what the peer sends. A disabled
// track sends nothing; a stopped track has released its device for good.
class TAVRO_WEBRTC_EXPORT MediaStreamTrack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaStreamTrack() override;

    virtual QString id() const = 0;
    virtual TrackKind kind() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
    // "deviceId" of the capture device, when there is one.
    virtual QVariantMap settings() const = 0;
    // Counted: frames are converted and emitted while more calls said true than false.
    virtual void setFramesWanted(bool wanted) { Q_UNUSED(wanted); }

Q_SIGNALS:
    // A video frame to show (video tracks only, while frames are wanted).
    void frame(const QVideoFrame &frame);
};
using TrackPtr = std::shared_ptr<MediaStreamTrack>;

// A group of tracks, as getUserMedia returns them and the peer sends them.
class TAVRO_WEBRTC_EXPORT MediaStream {
public:
    explicit MediaStream(QString id) : _id(std::move(id)) {}
    virtual ~MediaStream();

    QString id() const { return _id; }
    QList<TrackPtr> tracks() const { return _tracks; }
    QList<TrackPtr> audioTracks() const { return ofKind(TrackKind::Audio); }
    QList<TrackPtr> videoTracks() const { return ofKind(TrackKind::Video); }
    void addTrack(const TrackPtr &track);
    void removeTrack(const TrackPtr &track);
    // Drops the tracks; it does not stop them.
    void dispose() { _tracks.clear(); }

private:
    QList<TrackPtr> ofKind(TrackKind kind) const;

    QString _id;
    QList<TrackPtr> _tracks;
};
using StreamPtr = std::shared_ptr<MediaStream>;

class TAVRO_WEBRTC_EXPORT RtpSender {
public:
    virtual ~RtpSender();
    virtual TrackPtr track() const = 0;
    // What goes out switches to `track` without renegotiation.
    virtual void replaceTrack(TrackPtr track, Callback<Nothing> done) = 0;
};
using SenderPtr = std::shared_ptr<RtpSender>;

struct SessionDescription {
    QString sdp;
    SdpType type = SdpType::Offer;
};

struct IceCandidate {
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};

struct MediaDeviceInfo {
    QString deviceId;
    QString kind; // "audioinput", "videoinput", "audiooutput"
    QString label;
};

// One statistics report: "type" and "kind" or "mediaType" as texts, counters under their
// usual names ("bytesReceived", "bytesSent", "framesDecoded").
using StatsReport = QVariantMap;

// What a peer connection reports. Handlers are replaced as a whole; an empty set stops all.
struct PeerEvents {
    std::function<void(const IceCandidate &)> iceCandidate;
    std::function<void(IceConnectionState)> iceConnectionState;
    std::function<void(PeerConnectionState)> connectionState;
    std::function<void(const TrackPtr &, const QList<StreamPtr> &)> track;
    std::function<void(const StreamPtr &)> addStream;
};

class TAVRO_WEBRTC_EXPORT PeerConnection {
public:
    virtual ~PeerConnection();

    virtual void setEvents(PeerEvents events) = 0;
    // Returns false when the track cannot be sent.
    virtual bool addTrack(const TrackPtr &track, const StreamPtr &stream) = 0;
    // Options: "offerToReceiveAudio", "offerToReceiveVideo" (0 or 1), "iceRestart" (bool).
    virtual void createOffer(const QVariantMap &options, Callback<SessionDescription> done) = 0;
    virtual void createAnswer(const QVariantMap &options, Callback<SessionDescription> done) = 0;
    virtual void setLocalDescription(const SessionDescription &description,
                                     Callback<Nothing> done) = 0;
    virtual void setRemoteDescription(const SessionDescription &description,
                                      Callback<Nothing> done) = 0;
    virtual void addCandidate(const IceCandidate &candidate, Callback<Nothing> done) = 0;
    virtual void restartIce() = 0;
    virtual void getStats(Callback<QList<StatsReport>> done) = 0;
    virtual QList<SenderPtr> senders() const = 0;
    virtual std::optional<IceConnectionState> iceConnectionState() const = 0;
    virtual std::optional<SignalingState> signalingState() const = 0;
    // Ends the connection; no event is reported afterwards.
    virtual void close() = 0;
};
using PeerPtr = std::shared_ptr<PeerConnection>;

// The platform: creates peer connections and opens local media.
class TAVRO_WEBRTC_EXPORT MediaPlatform {
public:
    virtual ~MediaPlatform();

    // Configuration: "iceServers" (list of {"urls", "username", "credential"}),
    // "sdpSemantics". Throws nothing: a connection that cannot be made is an error text.
    virtual Outcome<PeerPtr> createPeerConnection(
        const QVariantMap &configuration) = 0;
    // Constraints: {"audio": bool, "video": false | {"deviceId", "width": {"ideal"}, ...}}.
    virtual void getUserMedia(const QVariantMap &constraints, Callback<StreamPtr> done) = 0;
    virtual void enumerateDevices(Callback<QList<MediaDeviceInfo>> done) = 0;
};

// Shows the first video track of a stream: re-emits its frames until the source changes.
// The track converts pictures only while something is connected to `frame`.
class TAVRO_WEBRTC_EXPORT VideoRenderer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoRenderer() override;

    void setSrcObject(const StreamPtr &stream);
    StreamPtr srcObject() const { return _stream; }
    // The last frame shown; invalid when the source has none yet.
    QVideoFrame currentFrame() const { return _current; }
    void dispose() { setSrcObject(nullptr); }

Q_SIGNALS:
    void frame(const QVideoFrame &frame);

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void detach();
    void setWanted(bool wanted);

    StreamPtr _stream;
    TrackPtr _track;
    QMetaObject::Connection _connection;
    QVideoFrame _current;
    int _viewers = 0;
    bool _wanted = false;
};

// The platform the host registered, or null before registration and after the plug-in went.
TAVRO_WEBRTC_EXPORT MediaPlatform *registeredPlatform();
TAVRO_WEBRTC_EXPORT void setRegisteredPlatform(MediaPlatform *platform);

} // namespace tavro::webrtc
