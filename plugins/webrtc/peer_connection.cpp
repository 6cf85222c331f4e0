/*
 * Keeps the track lists of streams and relays a stream's first video track to whoever listens to
 * the renderer. Connections to the renderer's frame signal are counted, and that count together
 * with the attached track decides whether the track is asked for frames. The registered platform
 * is a plain pointer, not owned here.
 */
#include "peer_connection.h"

#include <QMetaMethod>

namespace tavro::webrtc {

MediaStreamTrack::~MediaStreamTrack() = default;
MediaStream::~MediaStream() = default;
RtpSender::~RtpSender() = default;
PeerConnection::~PeerConnection() = default;
MediaPlatform::~MediaPlatform() = default;

void MediaStream::addTrack(const TrackPtr &track)
{
    if (track && !_tracks.contains(track))
        _tracks.append(track);
}

void MediaStream::removeTrack(const TrackPtr &track)
{
    _tracks.removeAll(track);
}

QList<TrackPtr> MediaStream::ofKind(TrackKind kind) const
{
    QList<TrackPtr> out;
    for (const TrackPtr &t : _tracks) {
        if (t->kind() == kind)
            out.append(t);
    }
    return out;
}

VideoRenderer::~VideoRenderer()
{
    detach();
}

void VideoRenderer::detach()
{
    if (_track)
        disconnect(_connection);
    // Must come before the reset, because it withdraws this renderer's request through _track.
    setWanted(false);
    _track.reset();
}

void VideoRenderer::setWanted(bool wanted)
{
    // Without a track nothing is wanted, so _wanted is true only while _track is set. Repeats stop
    // below because the track counts calls.
    wanted = wanted && _track;
    if (wanted == _wanted)
        return;
    _wanted = wanted;
    _track->setFramesWanted(wanted);
}

void VideoRenderer::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&VideoRenderer::frame)) {
        ++_viewers;
        setWanted(true);
    }
}

void VideoRenderer::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: everything was disconnected at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&VideoRenderer::frame)) {
        // With two viewers, one leaving gives 1 and frames keep coming; an invalid signal gives 0
        // at once.
        _viewers = signal.isValid() ? std::max(0, _viewers - 1) : 0;
        if (_viewers == 0)
            setWanted(false);
    }
}

void VideoRenderer::setSrcObject(const StreamPtr &stream)
{
    const QList<TrackPtr> video = stream ? stream->videoTracks() : QList<TrackPtr>();
    const TrackPtr track = video.isEmpty() ? nullptr : video.first();
    _stream = stream;
    // The same track in another stream keeps its connection and last picture.
    if (track == _track)
        return;
    detach();
    _current = QVideoFrame();
    Q_EMIT frame(_current);
    _track = track;
    if (_track) {
        _connection = connect(_track.get(), &MediaStreamTrack::frame, this,
                              [this](const QVideoFrame &f) {
                                  _current = f;
                                  Q_EMIT frame(f);
                              });
        // Viewers may have connected before there was a source.
        setWanted(_viewers > 0);
    }
}

namespace {
MediaPlatform *g_platform = nullptr;
}

MediaPlatform *registeredPlatform()
{
    return g_platform;
}

void setRegisteredPlatform(MediaPlatform *platform)
{
    g_platform = platform;
}

} // namespace tavro::webrtc
