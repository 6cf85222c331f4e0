/*
 * Writes image bytes into the user's picture folder and turns the outcome into a result with a
 * sentence to show. Both coroutines take the same path: the folder is chosen first, writeDesktop
 * does the writing through offThread, and an exception from these steps ends in failed(), which
 * makes a result of it. Sharing adds one step after the write, opening the folder.
 */
#include "image_export_io.h"

#include "core/off_thread.h"
#include "core/user_paths_io.h"
#include "notify/host_channel_io.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace tavro {

namespace {

// Opens the folder of `path` with the file selected where the desktop can; false when
// nothing could be started.
bool revealInFolder(const QString &path)
{
#ifdef Q_OS_WIN
    const QStringList arguments{QStringLiteral("/select,"), QDir::toNativeSeparators(path)};
    return QProcess::startDetached(QStringLiteral("explorer.exe"), arguments);
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
#endif
}

// Rethrows the stored exception so that the catch clauses can sort it by type. A host call error
// shows its own message after `prefix`, a file error does so only with `fileErrorsNamed`, and
// anything else gives `otherwise`.
template <typename Prefix>
ImageExportResult failed(std::exception_ptr failure, Prefix prefix, const QString &otherwise, bool fileErrorsNamed)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HostCallError &e) {
        return {false, prefix + e.message()};
    } catch (const FileWriteError &e) {
        if (fileErrorsNamed)
            return {false, prefix + e.message()};
        return {false, otherwise};
    } catch (...) {
        return {false, otherwise};
    }
}

} // namespace

QString picturesDir(const QProcessEnvironment &env)
{
    // Being set decides here, not being filled: a USERPROFILE that is set but empty does not fall
    // back to HOME and leads to the temporary folder.
    const QString home = env.contains(QStringLiteral("USERPROFILE")) ? env.value(QStringLiteral("USERPROFILE"))
                                                                     : env.value(QStringLiteral("HOME"));
    if (home.isEmpty())
        return privateTempDir();
    return home + QStringLiteral("/Pictures/Tavro");
}

QString writeDesktop(const QByteArray &bytes, const QString &fileName, const QString &folder)
{
    // Must come before the path is joined, because a name with separators in it could lead out of
    // `folder`.
    if (!isPlainName(fileName))
        throw FileWriteError(QStringLiteral("文件名无效"));
    const QString path = folder + u'/' + fileName;
    QString error;
    if (!writePrivateFile(path, bytes, &error))
        throw FileWriteError(error.isEmpty() ? QStringLiteral("无法写入 ") + path : error);
    return path;
}

QCoro::Task<ImageExportResult> saveImagePng(QByteArray bytes, QString fileName)
{
    try {
        const QString folder = picturesDir();
        // The lambda holds its own copies, so the work does not depend on this coroutine's locals.
        auto work = [bytes, fileName, folder] { return writeDesktop(bytes, fileName, folder); };
        const QString path = co_await offThread(std::move(work));
        co_return ImageExportResult{true, QStringLiteral("已保存到 ") + path};
    } catch (...) {
        co_return failed(std::current_exception(), QStringLiteral("保存失败："), QStringLiteral("保存失败，请重试"), true);
    }
}

QCoro::Task<ImageExportResult> shareImagePng(QByteArray bytes, QString fileName, QString text)
{
    Q_UNUSED(text)
    try {
        const QString folder = picturesDir();
        auto work = [bytes, fileName, folder] { return writeDesktop(bytes, fileName, folder); };
        const QString path = co_await offThread(std::move(work));
        // By now the file is written; if the folder cannot be opened, the result is a failure but
        // the file stays.
        if (!revealInFolder(path))
            throw FileWriteError(QStringLiteral("无法打开文件夹"));
        co_return ImageExportResult{true, QStringLiteral("图片已保存，并打开了所在文件夹，可从这里发送给好友")};
    } catch (...) {
        // With false, a file error from the write or from opening the folder gives the fixed retry
        // sentence, not its own reason.
        co_return failed(std::current_exception(), QStringLiteral("分享失败："), QStringLiteral("分享失败，请重试"), false);
    }
}

} // namespace tavro
