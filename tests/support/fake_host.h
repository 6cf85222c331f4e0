#pragma once

#include <fenra/method_channel.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tavro::test {

// The host end of the two channels "tavro.notify" and "tavro.file_picker", answering the way
// the real host does: "show" and "requestPermission" true, "cancel" and "bind" no value,
// "pick" the scripted result (none, as when cancelled, unless set), anything else "not
// implemented". Every call is recorded. A test can replace the answer of a method or hold it
// back, and can click the last notification to send "opened" like the tray does.
class FakeHost {
public:
    static const QString notifyChannel;
    static const QString filePickerChannel;

    struct Call {
        QString channel;
        QString method;
        fenra::EncodableValue arguments;
    };

    explicit FakeHost(fenra::BinaryMessenger *messenger);
    ~FakeHost();
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    const QList<Call> &calls() const { return _calls; }
    QList<Call> callsOf(const QString &method) const;

    // From now on `method` on `channel` is answered with `reply`.
    void setReply(const QString &channel, const QString &method, fenra::MethodReply reply);
    // From now on calls of `method` on `channel` wait unanswered until releaseHeld().
    void holdReplies(const QString &channel, const QString &method);
    int heldCount() const { return int(_held.size()); }
    // Answers the held calls, oldest first, with what they would have got.
    void releaseHeld();
    void setPickResult(fenra::EncodableValue result) { _pickResult = std::move(result); }

    // A click on the balloon or the tray icon: sends "opened" for the last notification shown
    // with a non-empty id, with the event "win-<n>". False when there is none to open.
    bool click();
    // Sends `method` with `arguments` to the application on "tavro.notify"; its answer is
    // appended to appReplies().
    void sendToApp(const QString &method, const fenra::EncodableValue &arguments);
    const QList<fenra::MethodReply> &appReplies() const { return _appReplies; }

    // Runs the queued deliveries, and those they queue in turn, until calls and answers rest.
    static void settle();

private:
    struct Held {
        fenra::MethodResult result;
        fenra::MethodReply reply;
    };

    void serve(const QString &channel, const fenra::MethodCall &call,
               const fenra::MethodResult &result);
    fenra::MethodReply standardReply(const QString &channel, const fenra::MethodCall &call);

    fenra::MethodChannel _notify;
    fenra::MethodChannel _filePicker;
    QList<Call> _calls;
    QHash<QString, fenra::MethodReply> _replies; // by "channel/method"
    QSet<QString> _holding;
    QList<Held> _held;
    fenra::EncodableValue _pickResult;
    QString _lastKind;
    QString _lastId;
    quint64 _clicks = 0;
    QList<fenra::MethodReply> _appReplies;
};

} // namespace tavro::test
