#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tavro {

class VideoResource;

// The most a video message may hold in memory to play inline: checked on the attachment's
// declared size before anything is fetched, and again on the bytes received.
inline constexpr qint64 kVideoMemoryLimit = 67108864; // 64 MiB

// The prefix of the temporary folders that hold a video while it plays. The cache clean-up
// deletes left-over folders by it.
inline constexpr char kVideoFolderPrefix[] = "tavro-video-";

// Receives a load's progress in whole percent.
using VideoProgress = std::function<void(int percent)>;
// Fetches the whole video: a download through the social controller, or bytes already held.
using VideoBytesLoader = std::function<QCoro::Task<QByteArray>(VideoProgress)>;
// Makes a playable resource from the bytes and the video's MIME type.
using VideoResourceFactory =
    std::function<QCoro::Task<std::shared_ptr<VideoResource>>(QByteArray bytes, QString mime)>;

// The extension of the temporary file by the MIME type, compared in lower case: "webm",
// "mov", "avi", and "mp4" for anything else.
QString videoFileExtension(QStringView mime);

} // namespace tavro
