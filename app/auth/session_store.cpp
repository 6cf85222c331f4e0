/*
 * Each method passes its arguments straight to the function of the same name in session_store_io,
 * so file layout and error handling live there and its exceptions reach the caller unchanged.
 */
#include "session_store.h"

#include "session_store_io.h"

namespace tavro {

void SessionStore::saveSession(const QString &access, const QString &refresh,
                               const QString &publicId, const std::optional<QString> &deviceId,
                               const std::optional<QString> &deviceRelogin)
{
    session_store_io::saveSession(access, refresh, publicId, deviceId, deviceRelogin);
}

std::optional<QString> SessionStore::readKey(const QString &key)
{
    return session_store_io::readKey(key);
}

void SessionStore::clearSession()
{
    session_store_io::clearSession();
}

void SessionStore::clearDeviceTrust()
{
    session_store_io::clearDeviceTrust();
}

} // namespace tavro
