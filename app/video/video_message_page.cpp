/*
 * Loads one video, holds its player and turns both into what the page shows. Opening fixes the
 * inputs and starts a load, which fetches the bytes, makes a resource from them, initialises its
 * player and only then holds it for display. Every load takes a new generation and compares it
 * after its waits, so a superseded load changes nothing on the page and disposes what it made.
 * Failures end in one place that chooses the text and whether a retry is offered.
 */
#include "video_message_page.h"

#include "api/api_exception.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "video_resource_io.h"

#include <fenra/app_context.h>

namespace tavro {

namespace {

const QString kTooLargeDeclared = QStringLiteral("此视频超过64 MiB内嵌播放上限，请使用原文件下载功能");
const QString kEmpty = QStringLiteral("视频内容为空或超过内嵌播放上限");
const QString kTooLargeLoaded = QStringLiteral("视频超过内嵌播放上限");
const QString kUnavailable = QStringLiteral("附件已过期或不可用，无法播放");
const QString kSignedOut = QStringLiteral("登录已失效，请重新登录");
const QString kForbidden = QStringLiteral("无权播放，或消息已撤回");
const QString kGeneral = QStringLiteral("无法加载视频，请检查网络或视频格式后重试");
const QString kCannotPlay = QStringLiteral("此设备无法播放该视频格式");

// The attachment says it is above the limit: nothing is fetched, and a retry cannot help.
class VideoTooLarge : public StateError {
public:
    VideoTooLarge() : StateError(kTooLargeDeclared) {}
};

// The attachment is expired: the page says so and offers no retry.
class VideoExpired : public StateError {
public:
    VideoExpired() : StateError(kUnavailable) {}
};

// Shared by the pages whose inputs bring no clock; being static, it outlives the load that keeps a
// pointer to it.
Clock *systemClock()
{
    static SystemClock clock;
    return &clock;
}

// The HTTP status of a server's refusal. A stored exception can only be told apart by throwing it
// again and catching it by type.
std::optional<int> apiStatus(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.status();
    } catch (...) {
        return std::nullopt; // not a server's answer
    }
}

// The sentence of a state error: the page's own limits and empty content.
QString stateMessage(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StateError &e) {
        return e.message();
    } catch (...) {
        // Null, not merely empty: _fail tests isNull() to fall through to the general sentence.
        return QString(); // not a state error
    }
}

// A free coroutine taking its arguments by value, so its frame owns them during the download. A
// coroutine lambda would keep its captures in the lambda object, which may be gone by then.
QCoro::Task<QByteArray> loadFromSource(QPointer<VideoBytesSource> source, ChatAttachment attachment,
                                       VideoProgress progress)
{
    if (!source)
        throw StateError(QStringLiteral("视频来源已不可用"));
    co_return co_await source->load(std::move(attachment), std::move(progress));
}

} // namespace

VideoMessagePageState::VideoMessagePageState(QObject *parent)
    : QObject(parent)
{
}

VideoMessagePageState::~VideoMessagePageState()
{
    close();
}

void VideoMessagePageState::setAttachment(const ChatAttachment &attachment)
{
    // Once the page is open its inputs are fixed; later writes are ignored without a signal.
    if (_opened || attachment == _inputs.attachment)
        return;
    _inputs.attachment = attachment;
    Q_EMIT attachmentChanged();
}

void VideoMessagePageState::setSource(QObject *source)
{
    if (_opened || source == _source)
        return;
    _source = source;
    Q_EMIT sourceChanged();
}

QObject *VideoMessagePageState::lifecycle() const
{
    return _lifecycle.data();
}

void VideoMessagePageState::setLifecycle(QObject *lifecycle)
{
    // An object of another type casts to null and so clears the lifecycle.
    auto *typed = qobject_cast<fenra::AppLifecycle *>(lifecycle);
    if (_opened || typed == _lifecycle)
        return;
    _lifecycle = typed;
    Q_EMIT lifecycleChanged();
}

void VideoMessagePageState::open()
{
    Inputs inputs;
    inputs.attachment = _inputs.attachment;
    QPointer<VideoBytesSource> source = qobject_cast<VideoBytesSource *>(_source.data());
    const ChatAttachment attachment = _inputs.attachment;
    // The source is held weakly: if QML destroys it before the load or a retry starts,
    // loadFromSource reports that instead of using a dead pointer.
    inputs.loadBytes = [source, attachment](VideoProgress progress) {
        return loadFromSource(source, attachment, std::move(progress));
    };
    inputs.createResource = [](QByteArray bytes, QString mime) {
        return createVideoResource(std::move(bytes), std::move(mime));
    };
    inputs.lifecycle = _lifecycle;
    open(std::move(inputs));
}

void VideoMessagePageState::open(Inputs inputs)
{
    // A closed page cannot be opened again, and a second open is ignored.
    if (_opened || _closed)
        return;
    _opened = true;
    // Compared before the move below overwrites the old attachment; the QML path passes the same
    // one, so no change is announced there.
    const bool newAttachment = !(inputs.attachment == _inputs.attachment);
    _inputs = std::move(inputs);
    if (!_inputs.clock)
        _inputs.clock = systemClock();
    if (newAttachment)
        Q_EMIT attachmentChanged();
    _lifecycle = _inputs.lifecycle;
    if (_lifecycle)
        _lifecycleConnection = connect(_lifecycle, &fenra::AppLifecycle::stateChanged, this,
                                       &VideoMessagePageState::_onLifecycle);
    spawn(_load());
}

void VideoMessagePageState::retry()
{
    // A load that is still running needs no stopping here: the new one takes the next generation
    // and makes it stale.
    if (_opened && !_closed)
        spawn(_load());
}

void VideoMessagePageState::close()
{
    if (_closed)
        return;
    // Set before _release emits its signals, so a slot that calls close() again returns at once.
    _closed = true;
    ++_generation;
    disconnect(_lifecycleConnection);
    // The running load's resource goes now too, not when its player answers.
    for (VideoResourcePtr held : {_release(), std::exchange(_making, nullptr)}) {
        // Either may be null. Disposing the one still being made rejects its waiting initialize(),
        // so _load wakes, finds the page closed and its own dispose does nothing more.
        if (held) {
            spawn(held->dispose(), [](std::exception_ptr) {
                // The page is gone; a player that failed to release has nobody to tell.
            });
        }
    }
}

void VideoMessagePageState::_onLifecycle(fenra::AppLifecycleState state)
{
    // Each state but Resumed pauses; coming back does not start playback again.
    if (state == fenra::AppLifecycleState::Resumed || !_resource || !_resource->controller())
        return;
    _resource->controller()->pause(); // a player that cannot pause is not playing either
}

void VideoMessagePageState::_hold(VideoResourcePtr resource)
{
    _resource = std::move(resource);
    if (auto *player = _resource ? _resource->controller() : nullptr)
        _playerConnection = connect(player, &video_player::VideoPlayer::valueChanged, this,
                                    &VideoMessagePageState::playerChanged);
    Q_EMIT playerChanged();
}

VideoResourcePtr VideoMessagePageState::_release()
{
    disconnect(_playerConnection);
    // The member is emptied before the signals go out, so slots that read the player find none
    // rather than one about to be disposed.
    VideoResourcePtr held = std::exchange(_resource, nullptr);
    if (held) {
        Q_EMIT changed();
        Q_EMIT playerChanged();
    }
    return held;
}

QCoro::Task<void> VideoMessagePageState::_load()
{
    // Taken before anything is awaited, so an older load is stale at once: with load 1 running, a
    // retry sets the generation to 2 and _current(1) is false.
    const quint64 g = ++_generation;
    // The page may be destroyed during any wait. After each one, self is tested before a member is
    // touched, since _current itself reads members.
    QPointer<VideoMessagePageState> self(this);
    if (VideoResourcePtr held = _release()) {
        try {
            co_await held->dispose();
        } catch (...) {
            // The old player failed to release; its folder is gone all the same and the new
            // load goes on.
        }
    }
    if (!self || !_current(g))
        co_return;

    _loading = true;
    _errorText = QString();
    _progress = 0;
    _canRetry = true;
    Q_EMIT changed();

    VideoResourcePtr made;
    std::exception_ptr failure;
    try {
        if (_inputs.attachment.expired()) {
            // Set here because this failure carries no server status from which _fail could tell
            // it.
            _unavailable = true;
            throw VideoExpired();
        }
        // A size exactly at the limit still passes.
        if (_inputs.attachment.sizeBytes() > kVideoMemoryLimit)
            throw VideoTooLarge();

        VideoProgress onProgress = [self, g](int percent) {
            if (!self || !self->_current(g))
                return;
            // Reports outside the range are clamped: 120 becomes 100 and -5 becomes 0.
            self->_progress = qBound(0, percent, 100);
            Q_EMIT self->changed();
        };
        // The copy lives in the coroutine's frame, so the loader outlasts the page if that goes
        // during the wait.
        const VideoBytesLoader loader = _inputs.loadBytes;
        QByteArray bytes = co_await loader(onProgress);
        if (!self || !_current(g))
            co_return; // superseded or gone: the bytes are dropped
        if (bytes.isEmpty())
            throw StateError(kEmpty);
        // The declared size was checked above; this checks what actually arrived.
        if (bytes.size() > kVideoMemoryLimit)
            throw StateError(kTooLargeLoaded);

        const VideoResourceFactory factory = _inputs.createResource;
        const QString mime = _inputs.attachment.videoMime();
        Clock *clock = _inputs.clock;
        made = co_await factory(std::move(bytes), mime);
        if (self && _current(g)) {
            // Published before the wait so that close() can dispose it while the player is still
            // initialising.
            _making = made;
            co_await withTimeout(clock, kInitTimeoutMs, made->initialize());
        }
        // A newer load may have put its own resource here by now; only this load's is cleared.
        if (self && _making == made)
            _making = nullptr;
        if (!self || !_current(g)) {
            spawn(made->dispose(), [](std::exception_ptr) {
                // Nobody shows this video any more; its folder is gone either way.
            });
            co_return;
        }
        // Held before loading ends, so the body turns to the video with its player already there.
        _hold(std::move(made));
        _loading = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the failure is kept and the disposal
        // follows outside it.
        failure = std::current_exception();
    }

    if (self && made && _making == made)
        _making = nullptr;
    if (made) {
        try {
            co_await made->dispose();
        } catch (...) {
            // The load failed already; that failure is the one to show.
        }
    }
    // Checked again because a retry or close may have come while the resource was being disposed.
    if (!self || !_current(g))
        co_return;
    _fail(failure);
}

void VideoMessagePageState::_fail(std::exception_ptr failure)
{
    const std::optional<int> status = apiStatus(failure);
    // Nothing resets this flag, and it outranks the other texts and hides the retry button.
    if (status == 404 || status == 410)
        _unavailable = true;
    // Another attempt would meet the same refusal or the same declared size.
    if (status == 401 || status == 403 || errorIs<VideoTooLarge>(failure))
        _canRetry = false;
    _loading = false;
    if (_unavailable)
        _errorText = kUnavailable;
    else if (status == 401)
        _errorText = kSignedOut;
    else if (status == 403)
        _errorText = kForbidden;
    else if (const QString state = stateMessage(failure); !state.isNull())
        _errorText = state;
    else
        _errorText = kGeneral;
    Q_EMIT changed();
}

void VideoMessagePageState::toggle()
{
    video_player::VideoPlayer *player = _resource ? _resource->controller() : nullptr;
    if (!player || _closed)
        return;
    const video_player::PlayerValue value = player->value();
    bool ok = true;
    if (value.playing) {
        ok = player->pause();
    } else {
        // At the end, say 5000 of 5000 ms, play would have nothing left, so it rewinds first; if
        // that fails, play is not tried.
        if (value.positionMs >= value.durationMs)
            ok = player->seekTo(0);
        ok = ok && player->play();
    }
    if (!ok) {
        // A non-null error text switches the body to the failed view, though the resource stays
        // held.
        _errorText = kCannotPlay;
        Q_EMIT changed();
    }
}

void VideoMessagePageState::seek(qreal positionMs)
{
    if (auto *player = _resource ? _resource->controller() : nullptr)
        player->seekTo(qRound64(positionMs));
}

void VideoMessagePageState::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    Q_EMIT expandedChanged();
}

QString VideoMessagePageState::expandTip() const
{
    return _expanded ? QStringLiteral("适配窗口") : QStringLiteral("展开视频");
}

VideoMessagePageState::Body VideoMessagePageState::body() const
{
    // The order decides: loading hides everything else, and a load error comes before the player's
    // own.
    if (_loading)
        return Body::LoadingBody;
    if (!_errorText.isNull())
        return Body::FailedBody;
    if (!playerValue().errorDescription.isNull())
        return Body::PlayerErrorBody;
    return Body::VideoBody;
}

bool VideoMessagePageState::retryShown() const
{
    switch (body()) {
    case Body::FailedBody:
        return !_unavailable && _canRetry;
    case Body::PlayerErrorBody:
        // Always offered, as a retry disposes the broken player and builds a new one.
        return true;
    default:
        return false;
    }
}

QString VideoMessagePageState::statusTitle() const
{
    switch (body()) {
    case Body::LoadingBody:
        return QStringLiteral("正在加载视频");
    case Body::FailedBody:
        return QStringLiteral("暂时无法播放");
    case Body::PlayerErrorBody:
        return QStringLiteral("无法播放此格式");
    case Body::VideoBody:
        break;
    }
    return QString();
}

QString VideoMessagePageState::statusSubtitle() const
{
    switch (body()) {
    case Body::LoadingBody:
        return QString::number(_progress) + QLatin1Char('%');
    case Body::FailedBody:
        return _errorText;
    case Body::PlayerErrorBody:
        return QStringLiteral("当前系统或浏览器不支持该视频，或视频内容已损坏。");
    case Body::VideoBody:
        break;
    }
    return QString();
}

QObject *VideoMessagePageState::player() const
{
    return _resource ? _resource->controller() : nullptr;
}

video_player::PlayerValue VideoMessagePageState::playerValue() const
{
    auto *player = _resource ? _resource->controller() : nullptr;
    // Without a player a default value stands in, so the getters built on this need no null check.
    return player ? player->value() : video_player::PlayerValue();
}

qreal VideoMessagePageState::sliderMaximum() const
{
    const qint64 duration = playerValue().durationMs;
    // At least 1, so the slider's range is never empty while the duration is unknown.
    return duration >= 1 ? qreal(duration) : 1.0;
}

qreal VideoMessagePageState::sliderValue() const
{
    const auto value = playerValue();
    // The inner qMax keeps the upper bound from falling below 0; position 5200 of 5000 shows as
    // 5000.
    return qreal(qBound<qint64>(0, value.positionMs, qMax<qint64>(0, value.durationMs)));
}

QString VideoMessagePageState::timeText() const
{
    const auto value = playerValue();
    return clockText(value.positionMs) + QStringLiteral(" / ") + clockText(value.durationMs);
}

QString VideoMessagePageState::playPauseTip() const
{
    return playing() ? QStringLiteral("暂停") : QStringLiteral("播放");
}

QString VideoMessagePageState::clockText(qint64 durationMs)
{
    // Part seconds are cut off and negatives count as 0: 3725000 ms gives 3725 s, shown as
    // "62:05".
    const qint64 seconds = qMax<qint64>(0, durationMs) / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qreal VideoMessagePageState::displayAspectRatio(double reported)
{
    // NaN also fails the comparison and gets 16:9.
    return reported > 0 ? reported : 16.0 / 9.0;
}

} // namespace tavro
