#pragma once

// The video-player interface of the plug-in: a player opened on one local file, as the video
// message page uses it, and nothing of how it decodes. Every signal and callback arrives on
// the thread that created the player (the UI thread), never from inside the call that caused it.

#include "video_player_export.h"

#include <QObject>
#include <QString>
#include <QVideoFrame>

#include <functional>
#include <memory>

namespace tavro::video_player {

// What a player shows at one moment. Every change is announced by valueChanged().
struct PlayerValue {
    bool initialized = false;
    bool playing = false;
    bool buffering = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    double aspectRatio = 0;   // width / height of the picture; 0 while unknown
    QString errorDescription; // null while the player reports no error

    friend bool operator==(const PlayerValue &, const PlayerValue &) = default;
};

class TAVRO_VIDEO_PLAYER_EXPORT VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoPlayer() override;

    virtual PlayerValue value() const = 0;

    // Opens the file. `done` is called once, later, with a null text when the player knows
    // what it holds (a playable video, or content it reports as an error in its value), or
    // with what went wrong when it cannot open the file at all. Call it once.
    virtual void initialize(std::function<void(QString error)> done) = 0;

    // Each returns false when the player cannot do it now (not initialised, or disposed).
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool seekTo(qint64 positionMs) = 0;

    // Releases the file and the decoder for good; a pending initialisation is answered with an
    // error. False when releasing failed; the player is unusable either way. Idempotent.
    virtual bool dispose() = 0;

    // The picture to show now; invalid before the first one.
    virtual QVideoFrame currentFrame() const = 0;

Q_SIGNALS:
    void valueChanged();
    void frame(const QVideoFrame &frame);
};

// Makes players. The host registers one for as long as the engine keeps the plug-in.
class TAVRO_VIDEO_PLAYER_EXPORT VideoPlayerPlatform {
public:
    virtual ~VideoPlayerPlatform();
    // A player for the file at `localPath`, not initialised yet.
    virtual std::unique_ptr<VideoPlayer> create(const QString &localPath) = 0;
};

// The platform the host registered; null when none is.
TAVRO_VIDEO_PLAYER_EXPORT VideoPlayerPlatform *registeredPlatform();
TAVRO_VIDEO_PLAYER_EXPORT void setRegisteredPlatform(VideoPlayerPlatform *platform);

// The player over Qt Multimedia (its GStreamer backend).
TAVRO_VIDEO_PLAYER_EXPORT std::unique_ptr<VideoPlayerPlatform> createQtPlatform();

} // namespace tavro::video_player
