#pragma once

#include "core/errors.h"
#include "image_export_result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>

namespace tavro {

// A file could not be written; the message is the system's reason.
class FileWriteError : public Error {
public:
    using Error::Error;
};

// Where saved images go: <USERPROFILE, or HOME when USERPROFILE is not set>/Pictures/Tavro;
// our private temporary folder when that value is empty or neither is set.
QString picturesDir(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Writes `bytes` as `fileName` in `folder` (created with its parents), replacing a file of
// that name; the file's path. The name is often made of a server-given id: one that is not
// a plain file name is refused. File failures throw FileWriteError.
QString writeDesktop(const QByteArray &bytes, const QString &fileName, const QString &folder = picturesDir());

// Saves a PNG under picturesDir(); never fails, the result says what happened.
QCoro::Task<ImageExportResult> saveImagePng(QByteArray bytes, QString fileName);
// Saves it as above and opens its folder with the file selected, for sending it on from
// there. `text` (a caption) has no use on the desktop.
QCoro::Task<ImageExportResult> shareImagePng(QByteArray bytes, QString fileName, QString text = {});

} // namespace tavro
