#include "profile_bytes_io.h"

#include "core/errors.h"

#include <QFile>

namespace tavro {

QCoro::Task<QByteArray> profileBytes(PickedImage picked)
{
    QFile file(picked.path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("无法打开所选文件"));
    if (file.size() > kMaxAvatarFileBytes)
        throw StateError(QStringLiteral("头像图片不能超过 5 MB"));
    // Read at most one byte past the limit: a file that grew meanwhile is refused too.
    QByteArray bytes = file.read(kMaxAvatarFileBytes + 1);
    if (bytes.size() > kMaxAvatarFileBytes)
        throw StateError(QStringLiteral("头像图片不能超过 5 MB"));
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("无法读取所选文件"));
    co_return bytes;
}

} // namespace tavro
