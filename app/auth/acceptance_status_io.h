#pragma once

#include <QByteArray>
#include <QString>

namespace tavro {

// TAVRO_STATUS_FILE when it is set and not empty, else <staging>/acceptance-status.txt.
QString acceptanceStatusPath();

// Replaces the file at `path` with `content` in one step, creating missing parent folders.
void writeAcceptanceStatusFile(const QString &path, const QByteArray &content);

} // namespace tavro
