/*
 * Carries notification requests to the host over one channel and brings clicks back. Outgoing
 * operations go through callNotify, which turns any failure into an empty optional, so each caller
 * chooses its own fallback: nothing, false or no tap. Incoming clicks reach a handler installed
 * per messenger. listenOpened and stopListening share a token table that tells the current handler
 * from a replaced one, so whoever installs a handler must keep its token to remove it.
 */
#include "local_notify_io.h"

#include "core/errors.h"
#include "host_channel_io.h"

#include <fenra/method_channel.h>

#include <QHash>
#include <QLoggingCategory>

// Failed host calls are expected (no host, an older host); their lines are for debugging only.
Q_LOGGING_CATEGORY(lcNotify, "tavro.notify", QtInfoMsg)

namespace tavro {

namespace {

// Calls the host within the reply limit; a failure is recorded and gives none.
QCoro::Task<std::optional<fenra::EncodableValue>> callNotify(fenra::BinaryMessenger *messenger,
                                                              Clock *clock, QString method,
                                                              fenra::EncodableValue arguments)
{
    try {
        // `method` is copied into the call rather than moved, because the log line in the catch
        // block still needs it.
        co_return co_await callHost(messenger, local_notify_io::kChannel, method,
                                    std::move(arguments), clock,
                                    local_notify_io::kHostReplyLimitMs);
    } catch (...) {
        qCDebug(lcNotify).noquote() << method << "gave nothing:"
                                    << errorText(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace

namespace local_notify_io {

QCoro::Task<void> show(fenra::BinaryMessenger *messenger, Clock *clock, NotifyRequest request)
{
    // Built apart from the co_await: g++ 12 cannot keep an initializer list across one.
    fenra::EncodableMap arguments{{"kind", request.kind()},
                                  {"id", request.id()},
                                  {"title", request.title()},
                                  {"body", request.body()},
                                  {"silent", request.silent()}};
    co_await callNotify(messenger, clock, QStringLiteral("show"), std::move(arguments));
}

QCoro::Task<void> cancel(fenra::BinaryMessenger *messenger, Clock *clock, QString id)
{
    fenra::EncodableMap arguments{{"id", id}};
    co_await callNotify(messenger, clock, QStringLiteral("cancel"), std::move(arguments));
}

QCoro::Task<bool> requestPermission(fenra::BinaryMessenger *messenger, Clock *clock)
{
    const fenra::EncodableValue noArguments;
    const std::optional<fenra::EncodableValue> reply =
        co_await callNotify(messenger, clock, QStringLiteral("requestPermission"), noArguments);
    // isBool() comes first, so a reply of another type, such as the number 1 or the text "true",
    // counts as refused.
    co_return reply && reply->isBool() && reply->toBool();
}

QCoro::Task<std::optional<NotifyTap>> takeOpened(fenra::BinaryMessenger *messenger, Clock *clock)
{
    const fenra::EncodableValue noArguments;
    const std::optional<fenra::EncodableValue> reply =
        co_await callNotify(messenger, clock, QStringLiteral("bind"), noArguments);
    // The reply goes through the same parser as an "opened" call, so a host with no launch click
    // can answer null: that is not a map and gives no tap.
    co_return reply ? parseNotifyTap(*reply) : std::nullopt;
}

namespace {

// The token of each messenger's current handler; UI thread only.
QHash<const fenra::BinaryMessenger *, quint64> &currentListeners()
{
    static QHash<const fenra::BinaryMessenger *, quint64> tokens;
    return tokens;
}

} // namespace

quint64 listenOpened(fenra::BinaryMessenger *messenger, NotifyTapHandler onTap)
{
    static quint64 lastToken = 0;
    if (!messenger)
        return 0;
    // Counting starts at 1, which keeps 0 free to mean that nothing listens. The counter is shared
    // by all messengers, so no two listeners get equal tokens.
    const quint64 token = ++lastToken;
    // Overwriting the entry is what retires the earlier listener: if A got 1 and B then gets 2,
    // stopListening(1) finds 2 and leaves B in place.
    currentListeners().insert(messenger, token);
    fenra::MethodChannel(messenger, kChannel)
        .setMethodCallHandler([onTap = std::move(onTap)](const fenra::MethodCall &call,
                                                         const fenra::MethodResult &result) {
            // Answered before anything else, so the host has its reply whichever method it called
            // and however long onTap runs.
            result.success();
            if (call.method() != QLatin1String("opened"))
                return;
            // An empty std::function throws when called, hence the test of onTap beside the tap.
            if (std::optional<NotifyTap> tap = parseNotifyTap(call.arguments()); tap && onTap)
                onTap(*tap);
        });
    return token;
}

void stopListening(fenra::BinaryMessenger *messenger, quint64 token)
{
    // value() gives 0 for a messenger without an entry, so token 0 would match there if it were
    // not turned away first.
    if (!messenger || token == 0 || currentListeners().value(messenger) != token)
        return;
    currentListeners().remove(messenger);
    fenra::MethodChannel(messenger, kChannel).setMethodCallHandler({});
}

} // namespace local_notify_io

} // namespace tavro
