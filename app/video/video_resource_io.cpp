#include "video_resource_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"
#include "video_resource_types.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <QCoroFuture>

#include <unistd.h>

namespace tavro {

namespace {

// Writing or opening the temporary file failed: shown with the page's general sentence.
class VideoFileError : public Error {
public:
    using Error::Error;
};

// Runs on a worker thread: writes `bytes` to a new file at `path` and flushes it to disk.
// A null text on success, else what went wrong.
QString writeVideoFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    if (::fsync(file.handle()) != 0)
        return QStringLiteral("fsync failed");
    file.close();
    return QString();
}

QCoro::Task<void> removeVideoFolderLater(QString folder)
{
    removeVideoFolder(folder);
    co_return;
}

} // namespace

void removeVideoFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || info.isSymLink() || !info.isDir())
        return;
    // removeRecursively removes links inside as links, never their targets.
    QDir(folder).removeRecursively();
}

QCoro::Task<VideoResourcePtr> createVideoResource(QByteArray bytes, QString mime,
                                                  video_player::VideoPlayerPlatform *platform, QString tempRoot)
{
    const QString root = tempRoot.isEmpty() ? privateTempDir() : tempRoot;
    QTemporaryDir made(root + QLatin1Char('/') + QLatin1String(kVideoFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!made.isValid())
        throw VideoFileError(QStringLiteral("无法创建临时视频文件夹：") + made.errorString());
    made.setAutoRemove(false);
    const QString folder = made.path();
    const QString path = folder + QStringLiteral("/playback.") + videoFileExtension(mime);

    try {
        QFuture<QString> writing = QtConcurrent::run(writeVideoFile, path, bytes);
        const QString error = co_await writing;
        if (!error.isNull())
            throw VideoFileError(QStringLiteral("无法写入临时视频文件：") + error);
        auto *players = platform ? platform : video_player::registeredPlatform();
        if (!players)
            throw VideoFileError(QStringLiteral("没有可用的视频播放器"));
        std::unique_ptr<video_player::VideoPlayer> player = players->create(path);
        if (!player)
            throw VideoFileError(QStringLiteral("无法创建视频播放器"));
        auto cleanup = [folder] { return removeVideoFolderLater(folder); };
        co_return std::make_shared<VideoResource>(std::move(player), std::move(cleanup));
    } catch (...) {
        removeVideoFolder(folder);
        throw;
    }
}

} // namespace tavro
