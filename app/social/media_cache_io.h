#pragma once

#include <QString>

namespace tavro {

// Deletes the temporary video and record folders ("tavro-video-" or "tavro-record-" followed
// by anything) directly inside `tempDir`, our private temporary folder, with their contents,
// and returns how many went.
// Links are never followed: a link with that name is left alone and a link inside such a
// folder is removed, not its target. 0 when `tempDir` does not exist. Fails with StateError
// when listing or deleting fails; folders deleted before stay deleted.
int clearPurgedMediaCache(const QString &tempDir);

} // namespace tavro
