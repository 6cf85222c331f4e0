/*
 * Fetches an attachment's bytes through the social controller under the page's memory limit;
 * without a controller it fails with a state error, whose text the page shows.
 */
#include "social_video_source.h"

#include "core/errors.h"

namespace tavro {

QCoro::Task<QByteArray> SocialVideoSource::load(ChatAttachment attachment, VideoProgress progress)
{
    QPointer<SocialController> social = _social;
    if (!social)
        throw StateError(QStringLiteral("视频暂时无法加载"));
    DownloadOptions options;
    options.maxMemoryBytes = kVideoMemoryLimit;
    options.onProgress = std::move(progress);
    const QString id = attachment.id();
    co_return co_await social->downloadAttachment(id, options);
}

} // namespace tavro
