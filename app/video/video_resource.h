#pragma once

#include <video_player/video_player.h>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tavro {

template <typename T>
class Completion;

// A video ready to play from its temporary file: the player opened on the file and the
// clean-up that deletes the file's folder. Disposing releases both, once; the folder lives
// exactly as long as the resource.
class VideoResource {
public:
    using Cleanup = std::function<QCoro::Task<void>()>;

    VideoResource(std::unique_ptr<video_player::VideoPlayer> controller, Cleanup cleanup);
    ~VideoResource();
    VideoResource(const VideoResource &) = delete;
    VideoResource &operator=(const VideoResource &) = delete;

    video_player::VideoPlayer *controller() const { return _controller.get(); }
    bool disposed() const { return _disposed; }

    // Initialises the player. Fails when the player cannot open the file, or when the
    // resource is disposed first.
    QCoro::Task<void> initialize();

    // Disposes the player, then runs the clean-up, even when disposing the player failed (that
    // failure is passed on after the clean-up). Later calls do nothing.
    QCoro::Task<void> dispose();

private:
    std::unique_ptr<video_player::VideoPlayer> _controller;
    Cleanup _cleanup;
    std::shared_ptr<Completion<void>> _init;
    bool _disposed = false;
};

using VideoResourcePtr = std::shared_ptr<VideoResource>;

} // namespace tavro
