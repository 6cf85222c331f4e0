/*
 * Writes PNG bytes into the user's pictures folder and asks the host program for a picture to
 * read. Saving and sharing both go through writeImagePng(), so the name check, folder creation and
 * replacing of an older file happen in one place; sharing then opens the folder. Write failures
 * come back as a result carrying a sentence, while a failed pick leaves as an exception.
 */
#include "friend_files.h"

#include "core/user_paths_io.h"
#include "notify/host_channel_io.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace tavro {

QString picturesDir()
{
    QString home = qEnvironmentVariable("USERPROFILE");
    // Only an unset USERPROFILE leads to HOME. With HOME=/home/a and no USERPROFILE the folder is
    // /home/a/Pictures/Tavro; a USERPROFILE that is set but empty ends in the temporary folder.
    if (!qEnvironmentVariableIsSet("USERPROFILE"))
        home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QDir::tempPath();
    return QDir(home).filePath(QStringLiteral("Pictures/Tavro"));
}

ImageExportResult writeImagePng(const QString &folder, const QByteArray &bytes, const QString &fileName)
{
    // The name comes from a server value: it must stay one file inside the folder.
    if (!isPlainName(fileName))
        return {false, QStringLiteral("保存失败：文件名无效。")};
    if (!QDir().mkpath(folder))
        return {false, QStringLiteral("保存失败：无法创建文件夹 %1。").arg(folder)};
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed or short write
    // leaves an earlier file of that name intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {false, QStringLiteral("保存失败：") + file.errorString()};
    return {true, QStringLiteral("已保存到 ") + QDir::toNativeSeparators(path)};
}

// The messenger is borrowed: its owner must keep it alive for as long as pictures can be picked.
HostFriendFiles::HostFriendFiles(fenra::BinaryMessenger *messenger, QObject *parent)
    : FriendFiles(parent)
    , _messenger(messenger)
{
}

QCoro::Task<std::optional<QString>> HostFriendFiles::pickImage()
{
    const fenra::EncodableValue argument(fenra::EncodableMap{{"image", true}, {"camera", false}, {"gallery", true}});
    const fenra::EncodableValue reply = co_await callHost(_messenger, QStringLiteral("tavro.file_picker"),
                                                          QStringLiteral("pick"), argument);
    // Null, or a reply without a path: the dialog was cancelled.
    const QString path = reply.isMap() ? reply.toMap().value(QStringLiteral("path")).toString() : QString();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<ImageExportResult> HostFriendFiles::saveImagePng(QByteArray bytes, QString fileName)
{
    // Nothing is awaited here, so the write runs on the calling thread.
    co_return writeImagePng(picturesDir(), bytes, fileName);
}

QCoro::Task<ImageExportResult> HostFriendFiles::shareImagePng(QByteArray bytes, QString fileName, QString)
{
    const QString folder = picturesDir();
    const ImageExportResult saved = writeImagePng(folder, bytes, fileName);
    if (!saved.ok)
        co_return ImageExportResult{false, QStringLiteral("分享失败，请重试")};
    // The desktop's file manager opens the folder; the user sends the file from there.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        co_return ImageExportResult{false, QStringLiteral("分享失败，请重试")};
    co_return ImageExportResult{true, QStringLiteral("图片已保存，并打开了所在文件夹，可从这里发送给好友")};
}

} // namespace tavro
