#pragma once

#include "local_notify_io.h"

namespace tavro {

// The local-notification backend of the social controller: show and cancel notifications,
// ask for permission, take the click that started the application and listen for later
// clicks. The asynchronous operations never fail.
class LocalNotify {
public:
    virtual ~LocalNotify() = default;

    // Returns once the notification has been handed over.
    virtual QCoro::Task<void> show(NotifyRequest request) = 0;
    virtual QCoro::Task<void> cancel(QString id) = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<std::optional<NotifyTap>> takeOpened() = 0;
    // One listener at a time: a second call replaces the first. Returns the listener's token
    // (0 when nothing listens); stopListening removes the listener of that token only while
    // it is still the current one, so a session that goes late leaves its successor's.
    virtual quint64 listenOpened(NotifyTapHandler onTap) = 0;
    virtual void stopListening(quint64 token) = 0;
};

// The backend over the host's channel "tavro.notify". It keeps nothing but where to reach the
// host: the application's end of the engine's messenger (null when there is no host) and the
// clock that limits the wait for an answer. Both must outlive it.
class PlatformLocalNotify final : public LocalNotify {
public:
    PlatformLocalNotify(fenra::BinaryMessenger *messenger, Clock *clock)
        : _messenger(messenger), _clock(clock)
    {
    }

    QCoro::Task<void> show(NotifyRequest request) override
    {
        return local_notify_io::show(_messenger, _clock, std::move(request));
    }
    QCoro::Task<void> cancel(QString id) override
    {
        return local_notify_io::cancel(_messenger, _clock, std::move(id));
    }
    QCoro::Task<bool> requestPermission() override
    {
        return local_notify_io::requestPermission(_messenger, _clock);
    }
    QCoro::Task<std::optional<NotifyTap>> takeOpened() override
    {
        return local_notify_io::takeOpened(_messenger, _clock);
    }
    quint64 listenOpened(NotifyTapHandler onTap) override
    {
        return local_notify_io::listenOpened(_messenger, std::move(onTap));
    }
    void stopListening(quint64 token) override { local_notify_io::stopListening(_messenger, token); }

private:
    fenra::BinaryMessenger *_messenger;
    Clock *_clock;
};

} // namespace tavro
