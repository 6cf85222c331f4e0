#pragma once

#include <QByteArray>
#include <QString>

namespace tavro {

// The prefix of the folders that hold record files, directly inside our private temporary
// folder; the cache clean-up deletes what is left of them.
inline constexpr char kRecordFolderPrefix[] = "tavro-record-";

// Writes an administrator's record file into a new folder "tavro-record-…" under our private
// temporary folder, as "record-<cleaned name>", created exclusively (0600, never through an
// existing file or link); the file's path. The folder is remembered until
// removeRecordFolders(). Failures (StateError with the reason) reach the caller.
QString saveRecordFile(const QByteArray &bytes, const QString &name);
// Deletes every folder saveRecordFile() made in this program that is still there (the
// console closes); how many went.
int removeRecordFolders();
// The name with every character but ASCII letters and digits, "_", ".", "-" and CJK unified
// ideographs (U+4E00 to U+9FFF) turned into "_".
QString cleanRecordName(const QString &name);

} // namespace tavro
