#pragma once

#include <QString>

#include <optional>

// The session between launches: one protected file per value under <staging>/secure, named
// "<key>.dpapi" and holding the Base64 of the value's protected UTF-8 bytes. Every file is
// replaced atomically, so a crash leaves the old value or the new one, never a damaged file.
// Synchronous; failures are thrown as StateError.
namespace tavro::session_store_io {

// Writes "access", "refresh" and "publicId", then "deviceId" and "deviceRelogin" when each
// is given and not empty; an absent device value keeps its file. Each value is protected
// before its file is touched, so a failed protection leaves that file as it was.
void saveSession(const QString &access, const QString &refresh, const QString &publicId,
                 const std::optional<QString> &deviceId,
                 const std::optional<QString> &deviceRelogin);

// The value of `key`, or none when its file does not exist. A file that exists but is
// empty, damaged or cannot be opened is an error, never an absent value.
std::optional<QString> readKey(const QString &key);

// Deletes "access", "refresh" and "publicId". The device files stay, so the next sign-in on
// this installation can name the device.
void clearSession();

// Deletes "deviceId" and "deviceRelogin".
void clearDeviceTrust();

} // namespace tavro::session_store_io
