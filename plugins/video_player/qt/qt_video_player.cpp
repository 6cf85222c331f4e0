/*
 * Plays one local file through QMediaPlayer and mirrors the player's state into a PlayerValue.
 * initialize() checks the file and sets the source; the outcome comes back through the status and
 * error handlers, which answer the waiting callback by way of _finishInit(). Player and sink
 * signals lead to _update(), which announces the value only when it has changed. Playback calls
 * work only between a completed initialisation and dispose(), which destroys the Qt objects and
 * leaves the player unusable.
 */
#include "qt_video_player.h"

#include <QFileInfo>
#include <QUrl>

namespace tavro::video_player {

namespace {

// Qt Multimedia chooses its backend once, at the first player of the process, from
// QT_MEDIA_BACKEND; ours is GStreamer unless the environment asks for another.
void chooseBackend()
{
    // A local static is initialised once, however many players are made, so the environment is
    // examined a single time.
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        return true;
    }();
    Q_UNUSED(chosen);
}

class QtPlatform final : public VideoPlayerPlatform {
public:
    std::unique_ptr<VideoPlayer> create(const QString &localPath) override
    {
        return std::make_unique<QtVideoPlayer>(localPath);
    }
};

} // namespace

std::unique_ptr<VideoPlayerPlatform> createQtPlatform()
{
    chooseBackend();
    return std::make_unique<QtPlatform>();
}

QtVideoPlayer::QtVideoPlayer(QString localPath)
    : _path(std::move(localPath))
{
    // Must precede the first QMediaPlayer. Repeated here because a player can also be constructed
    // without going through createQtPlatform().
    chooseBackend();
    _player = std::make_unique<QMediaPlayer>();
    _sink = std::make_unique<QVideoSink>();
    _audio = std::make_unique<QAudioOutput>();
    _player->setVideoSink(_sink.get());
    _player->setAudioOutput(_audio.get());

    // Connected before any source is set, so no status or error of the loading is missed.
    connect(_player.get(), &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::_onStatus);
    connect(_player.get(), &QMediaPlayer::errorOccurred, this, &QtVideoPlayer::_onError);
    connect(_player.get(), &QMediaPlayer::playbackStateChanged, this, &QtVideoPlayer::_update);
    connect(_player.get(), &QMediaPlayer::positionChanged, this, &QtVideoPlayer::_update);
    connect(_player.get(), &QMediaPlayer::durationChanged, this, &QtVideoPlayer::_update);
    // The sink announces frames while it holds its own lock: nothing here calls back into it.
    connect(_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // An invalid frame replaces the current one too, but the last known picture size stays, so
        // the aspect ratio does not drop back to 0.
        _frame = frame;
        if (frame.isValid())
            _pictureSize = frame.size();
        Q_EMIT this->frame(frame);
        _update(); // the first frame brings the picture's size
    });
}

QtVideoPlayer::~QtVideoPlayer()
{
    dispose();
}

void QtVideoPlayer::initialize(std::function<void(QString error)> done)
{
    if (_initDone || _value.initialized) {
        // Once only; a second call is answered at once, later.
        QMetaObject::invokeMethod(this, [done] { done(QStringLiteral("player already initialised")); },
                                  Qt::QueuedConnection);
        return;
    }
    _initDone = std::move(done);
    if (!_player) {
        _finishInit(QStringLiteral("player disposed"));
        return;
    }
    // This check and the file check below fail through the callback and leave `initialized` false,
    // unlike content that opens but cannot be played.
    if (!_player->isAvailable()) {
        _finishInit(QStringLiteral("no media backend available"));
        return;
    }
    const QFileInfo file(_path);
    if (!file.isFile() || !file.isReadable()) {
        _finishInit(QStringLiteral("cannot read ") + _path);
        return;
    }
    // The answer comes later from _onStatus() or _onError(), whichever first finds _initDone still
    // set.
    _player->setSource(QUrl::fromLocalFile(_path));
}

void QtVideoPlayer::_finishInit(QString error)
{
    // Emptying the member first means the callback is answered once, even when an error and an
    // invalid status both report the same failure.
    auto done = std::exchange(_initDone, {});
    if (!done)
        return;
    // Never from inside initialize() or a call of the caller's.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), error = std::move(error)] { done(error); }, Qt::QueuedConnection);
}

void QtVideoPlayer::_onStatus(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        // These states can be reported again during playback; only the first one with a waiting
        // callback completes the initialisation.
        if (!_value.initialized && _initDone) {
            // Set before the callback is queued, so the caller can already use play() and seekTo()
            // inside it.
            _value.initialized = true;
            _finishInit(QString());
        }
        break;
    // A text already stored by _onError() is kept, and a fallback makes sure the error is not left
    // blank.
    case QMediaPlayer::InvalidMedia:
        // Content the player cannot play: initialised, with the error in its value.
        if (_error.isNull())
            _error = _player->errorString().isEmpty() ? QStringLiteral("invalid media") : _player->errorString();
        if (!_value.initialized && _initDone) {
            _value.initialized = true;
            _finishInit(QString());
        }
        break;
    default:
        break;
    }
    _update();
}

void QtVideoPlayer::_onError(QMediaPlayer::Error error, const QString &text)
{
    if (error == QMediaPlayer::NoError)
        return;
    _error = text.isEmpty() ? QStringLiteral("playback error") : text;
    // A readable file the player cannot play: initialised, with the error in its value.
    if (!_value.initialized && _initDone) {
        _value.initialized = true;
        _finishInit(QString());
    }
    _update();
}

void QtVideoPlayer::_update()
{
    // The Qt objects are gone after dispose(), and the last value stands.
    if (!_player)
        return;
    // Starting from the old value carries over `initialized`, which the handlers set and the
    // player itself does not report.
    PlayerValue next = _value;
    next.playing = _player->playbackState() == QMediaPlayer::PlayingState;
    const auto status = _player->mediaStatus();
    next.buffering = status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia;
    next.positionMs = _player->position();
    next.durationMs = _player->duration();
    // A 1920x1080 picture gives about 1.78. An empty size gives 0, which also avoids dividing by
    // zero.
    next.aspectRatio = _pictureSize.isEmpty() ? 0.0 : double(_pictureSize.width()) / _pictureSize.height();
    next.errorDescription = _error;
    if (next == _value)
        return;
    // Stored before the signal, so a slot that reads value() sees the new state.
    _value = next;
    Q_EMIT valueChanged();
}

bool QtVideoPlayer::play()
{
    if (!_usable())
        return false;
    _player->play();
    return true;
}

bool QtVideoPlayer::pause()
{
    if (!_usable())
        return false;
    _player->pause();
    return true;
}

bool QtVideoPlayer::seekTo(qint64 positionMs)
{
    if (!_usable())
        return false;
    // A negative target such as -250 becomes 0; the upper end is not limited here.
    _player->setPosition(qMax<qint64>(0, positionMs));
    return true;
}

bool QtVideoPlayer::dispose()
{
    if (!_player)
        return true;
    // Stop first: the pipeline lets go of the file before the objects go.
    _player->disconnect(this);
    // With both disconnected, the stop and the source change below cannot re-enter the handlers
    // during teardown.
    _sink->disconnect(this);
    _player->stop();
    _player->setSource(QUrl());
    // The player goes first because it still points at the sink and the audio output.
    _player.reset();
    _sink.reset();
    _audio.reset();
    _frame = QVideoFrame();
    if (_initDone) {
        _value.initialized = false;
        _finishInit(QStringLiteral("player disposed"));
    }
    // Position, duration and error keep their last values; _usable() fails from now on because the
    // player is null.
    const bool wasPlaying = _value.playing;
    _value.playing = false;
    _value.buffering = false;
    if (wasPlaying)
        Q_EMIT valueChanged();
    return true;
}

} // namespace tavro::video_player
