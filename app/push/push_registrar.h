#pragma once

#include "remote_push.h"

#include <memory>

namespace tavro {

// The state of remote-push registration and its line on the settings page. Without a backend
// that can deliver, enabling or synchronising only records that remote push is unsupported;
// disabling (at logout) cleans up and returns to "idle". One per social controller.
class PushRegistrar {
public:
    static inline const QString kIdle = QStringLiteral("idle");
    static inline const QString kUnsupported = QStringLiteral("unsupported");

    PushRegistrar(std::shared_ptr<RemotePush> remote, PushApi api);
    PushRegistrar(const PushRegistrar &) = delete;
    PushRegistrar &operator=(const PushRegistrar &) = delete;

    // "idle" or "unsupported".
    const QString &status() const { return _status; }
    // The text for the settings page; empty when there is nothing to say.
    QString message() const;
    // The current remote subscription; none while nothing is subscribed.
    const std::optional<QJsonObject> &subscription() const { return _subscription; }

    // Both give the new status.
    QCoro::Task<QString> enable();
    QCoro::Task<QString> syncSilently();
    // Clears the subscription, has the backend unsubscribe and unregister, and goes idle.
    QCoro::Task<void> disable();

private:
    std::shared_ptr<RemotePush> _remote;
    // Kept for the backend's registration requests.
    PushApi _api;
    std::optional<QJsonObject> _subscription;
    QString _status = kIdle;
    // Lets a disable that is still cleaning up notice that the registrar is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>();
};

} // namespace tavro
