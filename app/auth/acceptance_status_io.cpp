/*
 * Picks the path of the status file and replaces its content through writePrivateFile, turning a
 * failed write into a StateError whose text carries the reason it gave.
 */
#include "acceptance_status_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"


namespace tavro {

QString acceptanceStatusPath()
{
    const QString overridden = qEnvironmentVariable("TAVRO_STATUS_FILE");
    if (!overridden.isEmpty())
        return overridden;
    return stagingDir() + QStringLiteral("/acceptance-status.txt");
}

void writeAcceptanceStatusFile(const QString &path, const QByteArray &content)
{
    QString error;
    if (!writePrivateFile(path, content, &error))
        throw StateError(QStringLiteral("无法写入状态文件（%1）。").arg(error));
}

} // namespace tavro
