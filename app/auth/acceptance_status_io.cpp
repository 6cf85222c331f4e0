#include "acceptance_status_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"

#include <QFileInfo>
#include <QSaveFile>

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
    if (!ensurePrivateDir(QFileInfo(path).absolutePath()))
        throw StateError(QStringLiteral("无法创建状态文件所在的文件夹。"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(content) != content.size() || !file.commit())
        throw StateError(QStringLiteral("无法写入状态文件（%1）。").arg(file.errorString()));
}

} // namespace tavro
