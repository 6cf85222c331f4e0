#pragma once

// A scriptable media platform for tests: it records what the engine asks for, fails where a
// test says so, and reports events when the test fires them. Callbacks arrive on the next
// turn of the event loop, or are held until the test releases them.

#include <webrtc/peer_connection.h>

#include <QStringList>

#include <deque>

namespace tavro::webrtc::fake {

class FakeTrack : public MediaStreamTrack {
    Q_OBJECT
public:
    FakeTrack(TrackKind kind, QString deviceId);

    QString id() const override { return _id; }
    TrackKind kind() const override { return _kind; }
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override { _enabled = enabled; }
    void stop() override { _stopped = true; }
    QVariantMap settings() const override;
    bool stopped() const { return _stopped; }
    QString deviceId() const { return _deviceId; }

private:
    QString _id;
    TrackKind _kind;
    QString _deviceId;
    bool _enabled = true;
    bool _stopped = false;
};

class FakeSender : public RtpSender {
public:
    explicit FakeSender(TrackPtr track) : _track(std::move(track)) {}
    TrackPtr track() const override { return _track; }
    void replaceTrack(TrackPtr track, Callback<Nothing> done) override;
    bool failReplace = false;

private:
    TrackPtr _track;
};

class FakePeer : public PeerConnection {
public:
    explicit FakePeer(QVariantMap configuration) : configuration(std::move(configuration)) {}

    void setEvents(PeerEvents e) override { events = std::move(e); }
    bool addTrack(const TrackPtr &track, const StreamPtr &stream) override;
    void createOffer(const QVariantMap &options, Callback<SessionDescription> done) override;
    void createAnswer(const QVariantMap &options, Callback<SessionDescription> done) override;
    void setLocalDescription(const SessionDescription &d, Callback<Nothing> done) override;
    void setRemoteDescription(const SessionDescription &d, Callback<Nothing> done) override;
    void addCandidate(const IceCandidate &candidate, Callback<Nothing> done) override;
    void restartIce() override { ++restarts; }
    void getStats(Callback<QList<StatsReport>> done) override;
    QList<SenderPtr> senders() const override;
    std::optional<IceConnectionState> iceConnectionState() const override { return iceState; }
    std::optional<SignalingState> signalingState() const override { return signaling; }
    void close() override { closed = true; }

    // What the engine did.
    QVariantMap configuration;
    QList<TrackPtr> addedTracks;
    QList<QVariantMap> offerOptions;
    QList<SessionDescription> localDescriptions;
    QList<SessionDescription> remoteDescriptions;
    QList<IceCandidate> candidates;
    int restarts = 0;
    bool closed = false;
    PeerEvents events;

    // What it gets back.
    QString offerSdp = QStringLiteral("v=0 fake-offer");
    QString answerSdp = QStringLiteral("v=0 fake-answer");
    QString failOffer;            // non-null: createOffer fails with this text
    QString failRemote;           // non-null: setRemoteDescription fails
    bool failAddTrack = false;
    bool refuseCandidates = false;
    QList<StatsReport> stats;
    QString failStats;
    std::optional<IceConnectionState> iceState = IceConnectionState::New;
    std::optional<SignalingState> signaling = SignalingState::Stable;

private:
    QList<std::shared_ptr<FakeSender>> _senders;
};

class FakePlatform : public MediaPlatform {
public:
    Outcome<PeerPtr> createPeerConnection(const QVariantMap &configuration) override;
    void getUserMedia(const QVariantMap &constraints, Callback<StreamPtr> done) override;
    void enumerateDevices(Callback<QList<MediaDeviceInfo>> done) override;

    // Scripted devices and refusals.
    QStringList cameras{QStringLiteral("cam-0")};
    bool microphone = true;
    bool denyCamera = false;
    bool denyMicrophone = false;
    bool cameraWithoutTrack = false; // a video request succeeds but gives no video track
    QString failPeer;                // non-null: createPeerConnection fails with this text
    std::function<void(FakePeer &)> scriptPeer; // runs on every new connection
    // While set, getUserMedia answers only when the test calls releaseUserMedia.
    bool holdUserMedia = false;
    void releaseUserMedia();

    // What was asked and made.
    QList<QVariantMap> constraintsAsked;
    QList<std::shared_ptr<FakeTrack>> tracksMade;
    QList<std::shared_ptr<FakePeer>> peers;
    std::shared_ptr<FakePeer> lastPeer() const { return peers.isEmpty() ? nullptr : peers.last(); }
    // Tracks opened and not stopped: devices still in use.
    int liveTracks() const;

private:
    Outcome<StreamPtr> open(const QVariantMap &constraints);
    std::deque<std::function<void()>> _held;
};

} // namespace tavro::webrtc::fake
