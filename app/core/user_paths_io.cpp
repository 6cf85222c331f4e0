/*
 * Creates the folders that hold one user's files and writes files there with owner-only modes.
 * Staging paths and file writes go through ensurePrivateDir, which fills in missing parents, while
 * the temporary folder gets a stricter ownership check because its parent is shared between users.
 * The one thing remembered between calls is the fallback temporary folder.
 */
#include "user_paths_io.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

namespace {

bool isOwnPrivateDir(const QString &path)
{
    struct stat st{};
    // lstat looks at a link itself, so a link to a directory fails the S_ISDIR test below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // Mode 0700 masked with 077 gives 0 and passes; 0750 gives 050 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool ensurePrivateDir(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // mkdir makes a single level, so parents come first; the root is its own parent, which ends
    // the recursion.
    if (parent != info.absoluteFilePath() && !QFileInfo(parent).isDir() && !ensurePrivateDir(parent))
        return false;
    // A failed mkdir still counts as success when another process made the folder meanwhile. The
    // new QFileInfo matters, since info caches its first answer.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && !QFileInfo(path).isDir())
        return false;
    return true;
}

QString stagingDir()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    QString base = !local.isEmpty()
        ? local
        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dir = QDir::cleanPath(QDir::fromNativeSeparators(base) + QStringLiteral("/TavroStaging"));
    ensurePrivateDir(dir);
    return dir;
}

QString stagingSubdir(const QString &name)
{
    const QString dir = stagingDir() + QLatin1Char('/') + name;
    ensurePrivateDir(dir);
    return dir;
}

QString privateTempDir()
{
    const QString wanted = QDir::tempPath() + QStringLiteral("/tavro-%1").arg(::geteuid());
    if (isOwnPrivateDir(wanted))
        return wanted;
    if (::mkdir(QFile::encodeName(wanted).constData(), 0700) == 0 && isOwnPrivateDir(wanted))
        return wanted;

    // Someone else holds the name: use a fresh folder of our own for the rest of the run.
    static const QString fallback = [] {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavro-XXXXXX"));
        // The folder has to outlive this local object, whose destructor would otherwise delete it.
        dir.setAutoRemove(false);
        return dir.isValid() ? dir.path() : QString();
    }();
    return fallback;
}

bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!ensurePrivateDir(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder");
        return false;
    }
    QSaveFile file(path);
    // Permissions are narrowed before the first byte is written, and a failure before commit
    // leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool isPlainName(QStringView name)
{
    // The size counts UTF-16 units, so a character outside the BMP uses two of the 200.
    if (name.isEmpty() || name.size() > 200 || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace tavro
