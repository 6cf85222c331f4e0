/*
 * Carries messages between two paired endpoints by queuing jobs on one context object. A send
 * queues a deliver() on the peer, which looks up the channel's handler and hands it a responder;
 * the answer is queued back through the same core. The core owns both endpoints and the context,
 * while pending answers refer to it weakly, so one given after the link is gone is dropped. There
 * are no locks: everything relies on staying on the context's thread.
 */
#include "messenger.h"

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QThread>

#include <exception>

Q_LOGGING_CATEGORY(lcMessenger, "fenra.messenger")

namespace fenra::detail {

namespace {

// A handler or reply that throws must not unwind through the event loop.
template <typename F>
void runGuarded(const char *what, const QString &channel, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        qCWarning(lcMessenger).noquote() << what << "on" << channel << "threw:" << e.what();
    } catch (...) {
        qCWarning(lcMessenger).noquote() << what << "on" << channel << "threw";
    }
}

} // namespace

class Endpoint final : public BinaryMessenger {
public:
    explicit Endpoint(LinkCore *core) : _core(core) {}

    void send(const QString &channel, const QByteArray &message) override;
    void sendWithReply(const QString &channel, const QByteArray &message,
                       BinaryReply reply) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;

    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply);

    // Set by the core's constructor. Both ends are members of the same core, so the plain pointers
    // between them and to the core need no ownership.
    Endpoint *peer = nullptr;

private:
    LinkCore *_core;
    QHash<QString, BinaryMessageHandler> _handlers;
};

struct LinkCore : std::enable_shared_from_this<LinkCore> {
    LinkCore()
    {
        host.peer = &app;
        app.peer = &host;
    }

    // Queued even when called from the owning thread, so a job never runs inside the call that
    // posted it. The context is the receiver, which ties the job's life to it.
    void post(std::function<void()> job)
    {
        Q_ASSERT_X(QThread::currentThread() == context->thread(), "fenra::BinaryMessenger",
                   "used from a thread that does not own the link");
        QMetaObject::invokeMethod(context.get(), std::move(job), Qt::QueuedConnection);
    }

    MessageResponder responderFor(const QString &channel, BinaryReply reply);

    // The endpoints get `this` before the core is complete; that works because their constructor
    // only stores it.
    Endpoint host{this};
    Endpoint app{this};
    // Declared last so it goes first: destroying it drops the deliveries still queued, before
    // the endpoints they point at.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
};

// The answer shared by the copies of one responder.
struct ResponseState {
    std::weak_ptr<LinkCore> core;
    QString channel;
    BinaryReply reply;
    bool answered = false;

    void answer(const QByteArray &bytes)
    {
        // Marks the answer first, so a second respond() or the destructor's call ends here, as
        // does a message sent without a reply function.
        if (std::exchange(answered, true) || !reply)
            return;
        if (auto link = core.lock()) {
            link->post([channel = channel, reply = std::move(reply), bytes] {
                runGuarded("reply", channel, [&] { reply(bytes); });
            });
        }
    }

    // Runs when the last responder copy goes. If that happens while the core itself is being
    // destroyed, lock() already gives null and nothing is posted to it.
    ~ResponseState() { answer({}); }
};

MessageResponder LinkCore::responderFor(const QString &channel, BinaryReply reply)
{
    auto state = std::make_shared<ResponseState>();
    // Needs the core to be held by a shared_ptr, as MessengerLink does. Being weak, a responder
    // that a handler keeps does not keep the link alive.
    state->core = weak_from_this();
    state->channel = channel;
    state->reply = std::move(reply);
    return MessageResponder(std::move(state));
}

void Endpoint::send(const QString &channel, const QByteArray &message)
{
    sendWithReply(channel, message, {});
}

void Endpoint::sendWithReply(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    Endpoint *target = peer;
    // The handler is looked up at delivery, not here, so one installed after the send but before
    // the event loop gets to the job still receives the message.
    _core->post([target, channel, message, reply = std::move(reply)]() mutable {
        target->deliver(channel, message, std::move(reply));
    });
}

void Endpoint::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

void Endpoint::deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // Made before the lookup, so that the early return below lets go of the only copy and thereby
    // answers.
    MessageResponder responder = _core->responderFor(channel, std::move(reply));
    // A copy, so that the handler may replace or remove itself while it runs.
    BinaryMessageHandler handler = _handlers.value(channel);
    if (!handler)
        return; // the responder goes unanswered: the sender gets the empty reply
    runGuarded("handler", channel, [&] { handler(message, responder); });
}

} // namespace fenra::detail

namespace fenra {

void MessageResponder::respond(const QByteArray &reply) const
{
    _state->answer(reply);
}

bool MessageResponder::isAnswered() const
{
    // Becomes true as soon as an answer is given, before the sender's reply function has run.
    return _state->answered;
}

MessengerLink::MessengerLink() : _core(std::make_shared<detail::LinkCore>()) {}

MessengerLink::~MessengerLink() = default;

BinaryMessenger *MessengerLink::hostEnd()
{
    // Points into the core, so it must not be used once the link is gone; the same holds for the
    // app end.
    return &_core->host;
}

BinaryMessenger *MessengerLink::appEnd()
{
    return &_core->app;
}

} // namespace fenra
