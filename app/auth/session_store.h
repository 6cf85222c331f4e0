#pragma once

#include <QString>

#include <optional>

namespace tavro {

// The account controller's view of the protected session files: a stateless facade over
// session_store_io. Synchronous; failures are thrown (StateError "DPAPI operation failed"
// when protection fails, StateError with a sentence for other file errors). Virtual so that
// tests of the controller can put failures in its way.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual void saveSession(const QString &access, const QString &refresh,
                             const QString &publicId,
                             const std::optional<QString> &deviceId,
                             const std::optional<QString> &deviceRelogin);
    virtual std::optional<QString> readKey(const QString &key);   // throws on damage
    virtual void clearSession();
    virtual void clearDeviceTrust();
};

} // namespace tavro
