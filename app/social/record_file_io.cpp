#include "record_file_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"

#include <QTemporaryDir>

namespace tavro {

QString cleanRecordName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'.' || u == u'-' || (u >= 0x4e00 && u <= 0x9fff);
        if (!keep)
            c = u'_';
    }
    return out;
}

QString saveRecordFile(const QByteArray &bytes, const QString &name)
{
    QTemporaryDir folder(privateTempDir() + QStringLiteral("/tavro-record-XXXXXX"));
    if (!folder.isValid())
        throw StateError(QStringLiteral("无法创建临时文件夹：") + folder.errorString());
    folder.setAutoRemove(false);
    const QString path = folder.path() + QStringLiteral("/record-") + cleanRecordName(name);
    QString error;
    if (!writePrivateFile(path, bytes, &error))
        throw StateError(QStringLiteral("无法写入文件：") + error);
    return path;
}

} // namespace tavro
