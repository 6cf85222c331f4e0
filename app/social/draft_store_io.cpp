/*
 * Maps accounts and conversations to draft paths and reads, replaces and deletes the files there.
 * Ids that cannot give a path yield nullopt, while failed file operations throw StateError through
 * fail() with the device's own error text.
 */
#include "draft_store_io.h"

#include "core/errors.h"
#include "core/user_paths_io.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavro::draft_store_io {

namespace {

[[noreturn]] void fail(const QString &what, const QFileDevice &file)
{
    throw StateError(QStringLiteral("%1失败：%2").arg(what, file.errorString()));
}

} // namespace

QString defaultFolder()
{
    return stagingDir() + QStringLiteral("/drafts");
}

std::optional<QString> accountFolder(const QString &base, const QString &accountId)
{
    if (accountId.isEmpty())
        return std::nullopt;
    // Keeps 32 of the 64 hex digits, which is 128 bits of the digest; changing the length or the
    // hash would leave existing drafts in folders that are no longer looked up.
    const QByteArray hash = QCryptographicHash::hash(accountId.toUtf8(), QCryptographicHash::Sha256);
    return base + QStringLiteral("/a-") + QString::fromLatin1(hash.toHex().left(32));
}

bool isDraftName(QStringView conversationId)
{
    if (!isPlainName(conversationId))
        return false;
    // One character other than a dot is enough: "a.b" passes, while "." and "..", which name
    // directories, fall through to false.
    for (QChar c : conversationId) {
        if (c != u'.')
            return true;
    }
    return false;
}

std::optional<QString> draftFile(const QString &folder, const QString &conversationId)
{
    if (!isDraftName(conversationId))
        return std::nullopt;
    return folder + QLatin1Char('/') + conversationId + QStringLiteral(".txt");
}

QString read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("读取草稿"), file);
    const QByteArray bytes = file.readAll();
    // readAll() returns the bytes it got even after an error, so only this check tells a broken
    // read from a short file.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("读取草稿"), file);
    return QString::fromUtf8(bytes);
}

void write(const QString &path, const QString &text)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!ensurePrivateDir(folder))
        throw StateError(QStringLiteral("无法创建草稿文件夹：%1").arg(folder));
    // QSaveFile collects the text in a temporary file that replaces the target in commit(), so a
    // failed write leaves the previous draft intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("保存草稿"), file);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail(QStringLiteral("保存草稿"), file);
}

void remove(const QString &path)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        fail(QStringLiteral("删除草稿"), file);
}

} // namespace tavro::draft_store_io
