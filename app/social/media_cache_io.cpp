/*
 * Sweeps leftover video and record folders out of the temporary folder. One pass over the
 * directory picks real folders by name prefix, and nftw deletes each tree from the inside out
 * through removeEntry. The first error stops the sweep as a StateError.
 */
#include "media_cache_io.h"

#include "core/errors.h"
#include "record_file_io.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>

namespace tavro {

namespace {

const char kVideoPrefix[] = "tavro-video-";

[[noreturn]] void ioFailure(const QString &what, const QByteArray &path, int error)
{
    throw StateError(QStringLiteral("%1失败：%2（%3）")
                         .arg(what, QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error))));
}

// Called by nftw for each entry. A non-zero return stops the walk and becomes nftw's own result,
// so the errno travels back that way.
int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path) == 0 ? 0 : errno;
}

} // namespace

int clearPurgedMediaCache(const QString &tempDir)
{
    const QByteArray dirPath = QFile::encodeName(tempDir);
    struct stat dirStat{};
    // lstat looks at the entry itself, so a link standing in for the folder also ends here with 0.
    if (::lstat(dirPath.constData(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode))
        return 0;

    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(dirPath.constData()), ::closedir);
    if (!dir)
        ioFailure(QStringLiteral("读取临时文件夹"), dirPath, errno);

    int removed = 0;
    for (;;) {
        // readdir gives null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                ioFailure(QStringLiteral("读取临时文件夹"), dirPath, errno);
            break;
        }
        // sizeof counts the closing zero byte; taking 1 off compares the prefix alone.
        if (std::strncmp(entry->d_name, kVideoPrefix, sizeof(kVideoPrefix) - 1) != 0
            && std::strncmp(entry->d_name, kRecordFolderPrefix, sizeof(kRecordFolderPrefix) - 1) != 0)
            continue;
        const QByteArray path = dirPath + '/' + entry->d_name;
        struct stat st{};
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // Depth first, staying on this file system and never stepping through a link.
        const int result = ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
        // A positive result is the errno from removeEntry; -1 is nftw's own failure, with the
        // reason in errno.
        if (result != 0)
            ioFailure(QStringLiteral("删除临时文件夹"), path, result > 0 ? result : errno);
        ++removed;
    }
    return removed;
}

} // namespace tavro
