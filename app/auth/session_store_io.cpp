/*
 * Maps each session value to a sealed file of its own and moves it in and out through dpapi.
 * Writing seals the text first and then replaces the file; reading opens the sealed bytes or
 * throws. Login values and device values are deleted by separate calls, so a sign-out can leave
 * the device known.
 */
#include "session_store_io.h"

#include "dpapi.h"

#include "core/errors.h"
#include "core/user_paths_io.h"

#include <QFile>

#include <initializer_list>

namespace tavro::session_store_io {

namespace {

QString secureDir()
{
    return stagingDir() + QStringLiteral("/secure");
}

QString _windowsFile(const QString &key)
{
    // The key becomes part of a path, so a name that isPlainName refuses is turned away before a
    // path is built.
    if (!isPlainName(key))
        throw StateError(QStringLiteral("登录信息的名称无效。"));
    return secureDir() + QLatin1Char('/') + key + QStringLiteral(".dpapi");
}

void _windowsWrite(const QString &key, const QString &value)
{
    const QString path = _windowsFile(key);
    const QByteArray sealed = dpapi::protect(value).toLatin1();
    QString error;
    if (!writePrivateFile(path, sealed, &error))
        throw StateError(QStringLiteral("无法保存登录信息（%1）。").arg(error));
}

std::optional<QString> _windowsRead(const QString &key)
{
    QFile file(_windowsFile(key));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("无法读取登录信息（%1）。").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() has no error result of its own and may return only part of the data, so the file's
    // error state is checked before the bytes are opened.
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("无法读取登录信息（%1）。").arg(file.errorString()));
    return dpapi::unprotect(QString::fromLatin1(bytes));
}

// Removes each file that exists; tries them all before reporting a failure.
void removeKeys(std::initializer_list<QString> keys)
{
    QString failure;
    for (const QString &key : keys) {
        QFile file(_windowsFile(key));
        // A file that is already gone counts as removed, so clearing twice is no error. Only the
        // first failure's text is kept.
        if (file.exists() && !file.remove() && failure.isEmpty())
            failure = file.errorString();
    }
    if (!failure.isEmpty())
        throw StateError(QStringLiteral("无法删除登录信息（%1）。").arg(failure));
}

} // namespace

void saveSession(const QString &access, const QString &refresh, const QString &publicId,
                 const std::optional<QString> &deviceId,
                 const std::optional<QString> &deviceRelogin)
{
    // The files are written one after another and earlier ones are not rolled back: if writing
    // refresh throws, access already holds the new value.
    _windowsWrite(QStringLiteral("access"), access);
    _windowsWrite(QStringLiteral("refresh"), refresh);
    _windowsWrite(QStringLiteral("publicId"), publicId);
    if (deviceId && !deviceId->isEmpty())
        _windowsWrite(QStringLiteral("deviceId"), *deviceId);
    if (deviceRelogin && !deviceRelogin->isEmpty())
        _windowsWrite(QStringLiteral("deviceRelogin"), *deviceRelogin);
}

std::optional<QString> readKey(const QString &key)
{
    return _windowsRead(key);
}

void clearSession()
{
    removeKeys({QStringLiteral("access"), QStringLiteral("refresh"), QStringLiteral("publicId")});
}

void clearDeviceTrust()
{
    removeKeys({QStringLiteral("deviceId"), QStringLiteral("deviceRelogin")});
}

} // namespace tavro::session_store_io
