/*
 * Stands in for a media platform without any devices or network. Each call records what it was
 * given, consults the public switches a test has set, and hands its outcome to later(), so callers
 * see the asynchronous order they must cope with. FakePlatform makes peers and tracks and keeps
 * shared pointers to them, which lets a test inspect or script them afterwards. User media
 * requests can instead be held in a queue until the test releases them.
 */
#include "fake_webrtc.h"

#include <QTimer>

namespace tavro::webrtc::fake {

namespace {
// Delivers on the next turn of the event loop, as the real platform does.
template <typename T>
void later(Callback<T> done, Outcome<T> outcome)
{
    // The outcome is fixed when the call is made; only its delivery waits. No context object is
    // given, so the callback runs even if the fake that queued it is gone by then, but it needs a
    // running event loop.
    QTimer::singleShot(0, [done = std::move(done), outcome = std::move(outcome)] {
        done(outcome);
    });
}

Outcome<Nothing> okOr(const QString &failure)
{
    return failure.isNull() ? Outcome<Nothing>{} : Outcome<Nothing>::failure(failure);
}

// Shared by all tracks of the process and not reset, so ids stay distinct but a test should not
// count on a particular number.
int g_trackCount = 0;
} // namespace

FakeTrack::FakeTrack(TrackKind kind, QString deviceId)
    : _id(QStringLiteral("track-%1").arg(++g_trackCount)), _kind(kind),
      _deviceId(std::move(deviceId))
{
}

QVariantMap FakeTrack::settings() const
{
    if (_deviceId.isEmpty())
        return {};
    return {{QStringLiteral("deviceId"), _deviceId}};
}

void FakeSender::replaceTrack(TrackPtr track, Callback<Nothing> done)
{
    // A refused replacement leaves the old track in place.
    if (failReplace) {
        later(std::move(done), Outcome<Nothing>::failure(QStringLiteral("replace refused")));
        return;
    }
    // track() returns the new track at once, before the callback has run.
    _track = std::move(track);
    later(std::move(done), Outcome<Nothing>{});
}

bool FakePeer::addTrack(const TrackPtr &track, const StreamPtr &)
{
    if (failAddTrack)
        return false;
    // This list keeps the track as first added, while the sender's own track can change through
    // replaceTrack().
    addedTracks.append(track);
    _senders.append(std::make_shared<FakeSender>(track));
    return true;
}

void FakePeer::createOffer(const QVariantMap &options, Callback<SessionDescription> done)
{
    // Recorded before the failure check, so a failed attempt counts as asked too.
    offerOptions.append(options);
    if (!failOffer.isNull()) {
        later(std::move(done), Outcome<SessionDescription>::failure(failOffer));
        return;
    }
    later(std::move(done), Outcome<SessionDescription>{{offerSdp, SdpType::Offer}, {}});
}

void FakePeer::createAnswer(const QVariantMap &options, Callback<SessionDescription> done)
{
    // Answer options go into the same list as offer options, in call order.
    offerOptions.append(options);
    later(std::move(done), Outcome<SessionDescription>{{answerSdp, SdpType::Answer}, {}});
}

void FakePeer::setLocalDescription(const SessionDescription &d, Callback<Nothing> done)
{
    // The signalling state does not follow from this; it stays whatever the test put in
    // `signaling`.
    localDescriptions.append(d);
    later(std::move(done), Outcome<Nothing>{});
}

void FakePeer::setRemoteDescription(const SessionDescription &d, Callback<Nothing> done)
{
    // Only accepted descriptions are recorded, so a scripted failure leaves the list unchanged.
    if (failRemote.isNull())
        remoteDescriptions.append(d);
    later(std::move(done), okOr(failRemote));
}

void FakePeer::addCandidate(const IceCandidate &candidate, Callback<Nothing> done)
{
    if (refuseCandidates) {
        later(std::move(done), Outcome<Nothing>::failure(QStringLiteral("refused")));
        return;
    }
    candidates.append(candidate);
    later(std::move(done), Outcome<Nothing>{});
}

void FakePeer::getStats(Callback<QList<StatsReport>> done)
{
    if (!failStats.isNull()) {
        later(std::move(done), Outcome<QList<StatsReport>>::failure(failStats));
        return;
    }
    later(std::move(done), Outcome<QList<StatsReport>>{stats, {}});
}

QList<SenderPtr> FakePeer::senders() const
{
    // The list is new but the senders are shared, so replacing a track through one of them changes
    // this peer's sender.
    QList<SenderPtr> out;
    for (const auto &s : _senders)
        out.append(s);
    return out;
}

Outcome<PeerPtr> FakePlatform::createPeerConnection(const QVariantMap &configuration)
{
    if (!failPeer.isNull())
        return Outcome<PeerPtr>::failure(failPeer);
    auto peer = std::make_shared<FakePeer>(configuration);
    // Runs before the caller gets the peer, so failures can be set up for its very first call. The
    // peer is not in `peers` yet, so lastPeer() would still give the previous one.
    if (scriptPeer)
        scriptPeer(*peer);
    peers.append(peer);
    return {peer, {}};
}

Outcome<StreamPtr> FakePlatform::open(const QVariantMap &constraints)
{
    const bool audio = constraints.value(QStringLiteral("audio")).toBool();
    const QVariant videoValue = constraints.value(QStringLiteral("video"));
    // Video may be asked for with true or with a map of constraints. A map converts to false,
    // hence the type check; even an empty map counts as a request.
    const bool video = videoValue.typeId() == QMetaType::QVariantMap || videoValue.toBool();
    // One refused kind fails the whole request: asking for both with denyCamera set gives no
    // stream and makes no microphone track.
    if ((audio && (denyMicrophone || !microphone))
        || (video && (denyCamera || cameras.isEmpty())))
        return Outcome<StreamPtr>::failure(QStringLiteral("NotAllowedError"));
    auto stream = std::make_shared<MediaStream>(QStringLiteral("stream"));
    if (audio) {
        auto track = std::make_shared<FakeTrack>(TrackKind::Audio, QStringLiteral("mic-0"));
        tracksMade.append(track);
        stream->addTrack(track);
    }
    // The permission check above has already passed, so here the stream succeeds without a
    // picture.
    if (video && !cameraWithoutTrack) {
        QString device = videoValue.toMap().value(QStringLiteral("deviceId")).toString();
        // The check above guarantees at least one camera for this default. An id given by the
        // caller is taken as it is, without looking it up in `cameras`.
        if (device.isEmpty())
            device = cameras.first();
        auto track = std::make_shared<FakeTrack>(TrackKind::Video, device);
        tracksMade.append(track);
        stream->addTrack(track);
    }
    return {stream, {}};
}

void FakePlatform::getUserMedia(const QVariantMap &constraints, Callback<StreamPtr> done)
{
    constraintsAsked.append(constraints);
    if (holdUserMedia) {
        // A held request is opened only on release, so it follows the refusals and devices set at
        // that moment, not those at the time of asking.
        _held.push_back([this, constraints, done = std::move(done)] {
            done(open(constraints));
        });
        return;
    }
    later(std::move(done), open(constraints));
}

void FakePlatform::releaseUserMedia()
{
    while (!_held.empty()) {
        // Taken off the queue before it runs, because the callback may ask for media again. If
        // requests are still being held, the new one joins the end and is answered in this same
        // loop.
        auto next = std::move(_held.front());
        _held.pop_front();
        next();
    }
}

void FakePlatform::enumerateDevices(Callback<QList<MediaDeviceInfo>> done)
{
    QList<MediaDeviceInfo> devices;
    // Refusals do not hide devices: a denied microphone or camera is still listed.
    if (microphone)
        devices.append({QStringLiteral("mic-0"), QStringLiteral("audioinput"), {}});
    for (const QString &id : cameras)
        devices.append({id, QStringLiteral("videoinput"), {}});
    later(std::move(done), Outcome<QList<MediaDeviceInfo>>{devices, {}});
}

int FakePlatform::liveTracks() const
{
    int n = 0;
    for (const auto &t : tracksMade)
        n += t->stopped() ? 0 : 1;
    return n;
}

} // namespace tavro::webrtc::fake
