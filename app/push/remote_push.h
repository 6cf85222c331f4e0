#pragma once

#include "api/api_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace tavro {

// Sends one request to the server for the push registration: method, path and an optional
// body in, the decoded JSON reply out. The social controller passes its request path.
using PushApi = std::function<QCoro::Task<QJsonObject>(HttpMethod method, QString path,
                                                       std::optional<QJsonObject> body)>;

// A remote-push backend: the device's subscription at a push service, and its registration
// with the server.
class RemotePush {
public:
    virtual ~RemotePush() = default;

    // Drops the device's subscription at the push service.
    virtual QCoro::Task<void> unsubscribe() = 0;
    // Has the server forget the device's subscription.
    virtual QCoro::Task<void> unregister(PushApi api) = 0;
};

// The backend of a platform without remote push: every operation completes at once and does
// nothing.
class NoRemotePush final : public RemotePush {
public:
    QCoro::Task<void> unsubscribe() override;
    QCoro::Task<void> unregister(PushApi api) override;
};

} // namespace tavro
