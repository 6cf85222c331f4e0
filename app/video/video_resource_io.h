#pragma once

#include "video_resource.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace tavro {

// Makes a playable resource from a video's bytes:
// 1. a fresh folder "tavro-video-<unique>" in `tempRoot` (our private temporary folder when
//    empty), 0700;
// 2. the bytes written to "<folder>/playback.<extension by mime>", 0600, and flushed to disk,
//    off the UI thread;
// 3. a player from `platform` (the registered one when null) opened on the file, not
//    initialised.
// The resource's clean-up deletes the folder when it still exists. When writing or creating
// fails, the folder goes and the failure is passed on.
QCoro::Task<VideoResourcePtr> createVideoResource(QByteArray bytes, QString mime,
                                                  video_player::VideoPlayerPlatform *platform = nullptr,
                                                  QString tempRoot = QString());

// Deletes `folder` with its contents when it exists; never follows a link out of it.
void removeVideoFolder(const QString &folder);

} // namespace tavro
