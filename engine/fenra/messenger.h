#pragma once

#include "export.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace fenra {

namespace detail {
struct ResponseState;
struct LinkCore;
} // namespace detail

// The reply to one message, as the receiving side encoded it. Empty when no handler was
// installed for the channel, or the handler let its responder go without answering.
using BinaryReply = std::function<void(const QByteArray &reply)>;

// Answers one received message. Copies share one answer: the first respond() counts, later
// ones are ignored. When the last copy goes away unanswered, the sender gets the empty reply,
// so a sender never waits on a handler that forgot to answer.
class FENRA_EXPORT MessageResponder {
public:
    void respond(const QByteArray &reply) const;
    bool isAnswered() const;

private:
    friend struct detail::LinkCore;
    explicit MessageResponder(std::shared_ptr<detail::ResponseState> state)
        : _state(std::move(state))
    {
    }
    std::shared_ptr<detail::ResponseState> _state;
};

using BinaryMessageHandler =
    std::function<void(const QByteArray &message, const MessageResponder &responder)>;

// One end of the message link between the host and the application. Messages sent on a
// channel reach the handler that the other end installed for that channel. Every delivery,
// of a message and of a reply, is queued on the thread that owns the link and runs from its
// event loop, never inside the call that sent it; messages keep the order they were sent in.
// All functions are called on that thread.
class FENRA_EXPORT BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Sends without wanting an answer.
    virtual void send(const QString &channel, const QByteArray &message) = 0;
    // Sends; `reply` runs once with the other side's answer.
    virtual void sendWithReply(const QString &channel, const QByteArray &message,
                               BinaryReply reply) = 0;
    // One handler per channel: a new one replaces the old, an empty one removes it.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
};

// The two connected ends of one messenger: the engine gives the host end to the host and the
// app end to the application library. Each end owns only what it encodes and decodes; the
// two share nothing but the bytes. Deliveries still queued when the link goes away are
// dropped.
class FENRA_EXPORT MessengerLink {
public:
    MessengerLink();
    ~MessengerLink();
    MessengerLink(const MessengerLink &) = delete;
    MessengerLink &operator=(const MessengerLink &) = delete;

    BinaryMessenger *hostEnd();
    BinaryMessenger *appEnd();

private:
    std::shared_ptr<detail::LinkCore> _core;
};

} // namespace fenra
