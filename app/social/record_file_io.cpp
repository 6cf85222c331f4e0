/*
 * Stores record files in fresh private folders and deletes those folders again on request.
 * saveRecordFile makes the folder, cleans the name, writes the file exclusively and only then
 * remembers the folder in a list shared by the whole process. removeRecordFolders empties that
 * list. A failed save leaves nothing in it.
 */
#include "record_file_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tavro {

namespace {

// A static inside the function is created on first use, so it does not depend on the order in
// which globals are set up.
QStringList &recordFolders()
{
    static QStringList folders;
    return folders;
}

// Creates `path` as a new file (never an existing one, never through a link) readable by us
// only, and writes all of `bytes`.
void writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when the name is taken, even by a link, so existing content is
    // never overwritten.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StateError(QStringLiteral("无法写入文件：") + QString::fromLocal8Bit(std::strerror(errno)));
    // write() may take only part of the data, so `done` moves on by what was accepted. An
    // interrupted call is simply tried again.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; otherwise the loop could go on for ever without progress.
        if (n <= 0) {
            // Kept first, because close() and unlink() may change errno.
            const int error = errno;
            ::close(fd);
            ::unlink(native.constData());
            throw StateError(QStringLiteral("无法写入文件：") + QString::fromLocal8Bit(std::strerror(error)));
        }
        done += n;
    }
    // Some file systems report a failed write only on close, so the file counts as complete only
    // after this succeeds.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        throw StateError(QStringLiteral("无法写入文件：") + QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

QString cleanRecordName(const QString &name)
{
    // Each bad character is replaced in place, so the length stays the same: "a/b 1.txt" becomes
    // "a_b_1.txt". Since "/" is replaced, the result cannot name another folder.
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
    const QString root = privateTempDir();
    if (!ensurePrivateDir(root))
        throw StateError(QStringLiteral("无法创建临时文件夹：") + root);
    // QTemporaryDir replaces the six X with random characters, so saves with the same name do not
    // collide.
    QTemporaryDir folder(root + QLatin1Char('/') + QLatin1String(kRecordFolderPrefix) + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        throw StateError(QStringLiteral("无法创建临时文件夹：") + folder.errorString());
    const QString path = folder.path() + QStringLiteral("/record-") + cleanRecordName(name);
    writeNewFile(path, bytes); // a failure lets the folder go again
    // Until here the folder deletes itself when this function is left by an exception; from now on
    // the list is in charge of it.
    folder.setAutoRemove(false);
    recordFolders().append(folder.path());
    return path;
}

int removeRecordFolders()
{
    int removed = 0;
    // The list is emptied before deleting starts, so a second call finds nothing to do and a
    // folder that could not be removed is not tried again here.
    for (const QString &path : std::exchange(recordFolders(), {})) {
        QDir folder(path);
        if (folder.exists() && folder.removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace tavro
