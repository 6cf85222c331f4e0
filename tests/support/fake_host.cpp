/*
 * Stands in for the native host on the notification and file picker channels. Each incoming call
 * passes through serve, which records it, works out the standard answer, lets a scripted one
 * replace it, and sends the result or holds it until releaseHeld. In the other direction, click
 * and sendToApp call the app over the notification channel. A click needs an earlier "show" with
 * an id, and settle delivers the posted events such exchanges may wait on.
 */
#include "fake_host.h"

#include <QCoreApplication>

using fenra::EncodableMap;
using fenra::EncodableValue;
using fenra::MethodReply;

namespace tavro::test {

const QString FakeHost::notifyChannel = QStringLiteral("tavro.notify");
const QString FakeHost::filePickerChannel = QStringLiteral("tavro.file_picker");

namespace {

QString slot(const QString &channel, const QString &method)
{
    // The channel is part of the key, so methods of the same name on two channels are scripted and
    // held separately.
    return channel + QLatin1Char('/') + method;
}

} // namespace

FakeHost::FakeHost(fenra::BinaryMessenger *messenger)
    : _notify(messenger, notifyChannel), _filePicker(messenger, filePickerChannel)
{
    _notify.setMethodCallHandler(
        [this](const fenra::MethodCall &call, const fenra::MethodResult &result) {
            serve(notifyChannel, call, result);
        });
    _filePicker.setMethodCallHandler(
        [this](const fenra::MethodCall &call, const fenra::MethodResult &result) {
            serve(filePickerChannel, call, result);
        });
}

FakeHost::~FakeHost()
{
    // The handlers capture this, so they must be gone before the object is.
    _notify.setMethodCallHandler({});
    _filePicker.setMethodCallHandler({});
}

QList<FakeHost::Call> FakeHost::callsOf(const QString &method) const
{
    QList<Call> matching;
    for (const Call &call : _calls) {
        if (call.method == method)
            matching.append(call);
    }
    return matching;
}

void FakeHost::setReply(const QString &channel, const QString &method, MethodReply reply)
{
    _replies.insert(slot(channel, method), std::move(reply));
}

void FakeHost::holdReplies(const QString &channel, const QString &method)
{
    _holding.insert(slot(channel, method));
}

void FakeHost::releaseHeld()
{
    // Cleared before any answer goes out, so calls made in response are answered at once. Taking
    // the list out of _held keeps the loop apart from anything added meanwhile.
    _holding.clear();
    const QList<Held> held = std::exchange(_held, {});
    for (const Held &h : held)
        h.result.reply(h.reply);
}

void FakeHost::serve(const QString &channel, const fenra::MethodCall &call,
                     const fenra::MethodResult &result)
{
    _calls.append(Call{channel, call.method(), call.arguments()});
    // Computed even when a scripted reply replaces it, because a "show" call also has to set the
    // target of the next click.
    MethodReply reply = standardReply(channel, call);
    if (auto scripted = _replies.constFind(slot(channel, call.method()));
        scripted != _replies.cend())
        reply = *scripted;
    // The answer is fixed here; a later setReply does not alter one already held.
    if (_holding.contains(slot(channel, call.method())))
        _held.append(Held{result, reply});
    else
        result.reply(reply);
}

MethodReply FakeHost::standardReply(const QString &channel, const fenra::MethodCall &call)
{
    const QString &method = call.method();
    if (channel == filePickerChannel)
        return method == QLatin1String("pick") ? MethodReply::success(_pickResult)
                                               : MethodReply::notImplemented();
    if (method == QLatin1String("show")) {
        // The host remembers what the next click opens.
        const EncodableMap &args = call.arguments().toMap();
        const QString kind = args.value(QStringLiteral("kind")).toString();
        _lastKind = kind.isEmpty() ? QStringLiteral("message") : kind;
        _lastId = args.value(QStringLiteral("id")).toString();
        return MethodReply::success(true);
    }
    if (method == QLatin1String("requestPermission"))
        return MethodReply::success(true);
    if (method == QLatin1String("cancel") || method == QLatin1String("bind"))
        return MethodReply::success();
    return MethodReply::notImplemented();
}

bool FakeHost::click()
{
    if (_lastId.isEmpty())
        return false;
    // Numbers the events win-1, win-2 and so on, so two clicks on one notification stay distinct.
    ++_clicks;
    _notify.invokeMethod(QStringLiteral("opened"),
                         EncodableMap{{"kind", _lastKind},
                                      {"target", _lastId},
                                      {"event", QStringLiteral("win-%1").arg(_clicks)}});
    return true;
}

void FakeHost::sendToApp(const QString &method, const EncodableValue &arguments)
{
    // Answers are collected as they arrive, which may be after this method returns.
    _notify.invokeMethod(method, arguments,
                         [this](const MethodReply &reply) { _appReplies.append(reply); });
}

// The fixed number of rounds ends the wait even if calls keep queueing others. Only posted events
// are delivered, so timers do not fire here.
void FakeHost::settle()
{
    // Each round runs what the previous one queued: a call, its answer, the next call...
    for (int round = 0; round < 32; ++round)
        QCoreApplication::sendPostedEvents();
}

} // namespace tavro::test
