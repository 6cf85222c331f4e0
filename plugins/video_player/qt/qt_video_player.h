#pragma once

#include "video_player/video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoSink>

#include <memory>

namespace tavro::video_player {

// A player over QMediaPlayer: frames arrive through a video sink (the application paints them
// itself), sound goes to the default output. The value is recomputed from the player on every
// change it announces and re-announced only when it differs.
class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    explicit QtVideoPlayer(QString localPath);
    ~QtVideoPlayer() override;

    PlayerValue value() const override { return _value; }
    void initialize(std::function<void(QString error)> done) override;
    bool play() override;
    bool pause() override;
    bool seekTo(qint64 positionMs) override;
    bool dispose() override;
    QVideoFrame currentFrame() const override { return _frame; }

private:
    void _update();
    void _onStatus(QMediaPlayer::MediaStatus status);
    void _onError(QMediaPlayer::Error error, const QString &text);
    void _finishInit(QString error);
    bool _usable() const { return _player && _value.initialized; }

    QString _path;
    std::unique_ptr<QMediaPlayer> _player;
    std::unique_ptr<QVideoSink> _sink;
    std::unique_ptr<QAudioOutput> _audio;
    std::function<void(QString)> _initDone;
    PlayerValue _value;
    QString _error;
    QVideoFrame _frame;
    QSize _pictureSize;
};

} // namespace tavro::video_player
