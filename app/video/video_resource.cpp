#include "video_resource.h"

#include "core/completion.h"
#include "core/errors.h"

namespace tavro {

namespace {
// The player could not be opened or went before it was ready. Not a state error: the page
// shows its general sentence for it.
class VideoPlayerFailure : public Error {
public:
    using Error::Error;
};
} // namespace

VideoResource::VideoResource(std::unique_ptr<video_player::VideoPlayer> controller, Cleanup cleanup)
    : _controller(std::move(controller))
    , _cleanup(std::move(cleanup))
{
}

VideoResource::~VideoResource()
{
    // A waiter never hangs on a resource that is gone.
    if (_init)
        _init->reject(std::make_exception_ptr(VideoPlayerFailure(QStringLiteral("视频资源已释放"))));
}

QCoro::Task<void> VideoResource::initialize()
{
    if (_disposed || !_controller)
        throw VideoPlayerFailure(QStringLiteral("视频资源已释放"));
    if (!_init) {
        _init = Completion<void>::create();
        std::weak_ptr<Completion<void>> weak = _init;
        _controller->initialize([weak](QString error) {
            if (auto init = weak.lock()) {
                if (error.isNull())
                    init->resolve();
                else
                    init->reject(std::make_exception_ptr(VideoPlayerFailure(error)));
            }
        });
    }
    const auto init = _init;
    co_await init->wait();
}

QCoro::Task<void> VideoResource::dispose()
{
    if (_disposed)
        co_return;
    _disposed = true;
    std::exception_ptr failure;
    try {
        if (_controller && !_controller->dispose())
            throw VideoPlayerFailure(QStringLiteral("释放视频播放器失败"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (_init)
        _init->reject(std::make_exception_ptr(VideoPlayerFailure(QStringLiteral("视频资源已释放"))));
    if (_cleanup) {
        const auto cleanup = std::exchange(_cleanup, {});
        co_await cleanup();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tavro
