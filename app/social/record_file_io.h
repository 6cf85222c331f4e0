#pragma once

#include <QByteArray>
#include <QString>

namespace tavro {

// Writes an administrator's record file into a new folder "tavro-record-…" under our private
// temporary folder, as "record-<cleaned name>"; the file's path. Failures (StateError with
// the reason) reach the caller.
QString saveRecordFile(const QByteArray &bytes, const QString &name);
// The name with every character but ASCII letters and digits, "_", ".", "-" and CJK unified
// ideographs (U+4E00 to U+9FFF) turned into "_".
QString cleanRecordName(const QString &name);

} // namespace tavro
