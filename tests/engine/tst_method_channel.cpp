/*
 * Drives MethodChannel across a MessengerLink, whose two ends stand for the host and the
 * application. One end installs a handler, the other invokes a method, and the reply comes back
 * through a callback. Calls and replies travel as queued deliveries, so the tests run
 * FakeHost::settle() before they look at results. Many channels here are temporaries: the handler
 * they install and the reply they wait for stay in effect after the channel object is gone. Raw
 * messenger calls are used where a test needs bytes that the codec would not produce.
 */
#include "fake_host.h"

#include <fenra/message_codec.h>
#include <fenra/method_channel.h>

#include <QTest>

#include <stdexcept>

using namespace fenra;
using tavro::test::FakeHost;

// Lets a MethodReply travel in a QVariant, which the "expected" column and its QFETCH rely on.
Q_DECLARE_METATYPE(fenra::MethodReply)

namespace {

const QString channelName = QStringLiteral("tavro.notify");

// Calls `method` from the application end and gives the reply once everything has settled.
std::optional<MethodReply> callHost(BinaryMessenger *app, const QString &method,
                                    const EncodableValue &arguments = {})
{
    // Stays empty when no reply arrives, so a caller can tell silence from an error or a "not
    // implemented" reply.
    std::optional<MethodReply> reply;
    MethodChannel(app, channelName).invokeMethod(method, arguments, [&](const MethodReply &r) {
        reply = r;
    });
    // The callback above writes to a local by reference, so the queue has to be run before this
    // function returns.
    FakeHost::settle();
    return reply;
}

} // namespace

class TestMethodChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void repliesOfEveryKind_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<MethodReply>("expected");
        QTest::newRow("value") << "value" << MethodReply::success(EncodableMap{{"echo", "hi"}});
        QTest::newRow("no value") << "none" << MethodReply::success();
        QTest::newRow("error") << "error" << MethodReply::error("denied", "拒绝", EncodableList{7});
        QTest::newRow("unknown method") << "unknown" << MethodReply::notImplemented();
        // The handler returns without using its result. The caller must still get a reply rather
        // than wait for ever.
        QTest::newRow("answer dropped") << "drop" << MethodReply::notImplemented();
        // An exception must not escape into the delivery loop: it is logged as a warning and the
        // caller gets the same reply as for an unknown method.
        QTest::newRow("handler throws") << "throw" << MethodReply::notImplemented();
    }

    void repliesOfEveryKind()
    {
        QFETCH(QString, method);
        QFETCH(MethodReply, expected);
        MessengerLink link;
        MethodChannel(link.hostEnd(), channelName)
            .setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
                // "drop" matches no branch, the last condition included, so the lambda ends
                // without an answer.
                if (call.method() == QLatin1String("value"))
                    result.success(EncodableMap{{"echo", call.arguments()}});
                else if (call.method() == QLatin1String("none"))
                    result.success();
                else if (call.method() == QLatin1String("error"))
                    result.error("denied", "拒绝", EncodableList{7});
                else if (call.method() == QLatin1String("throw"))
                    throw std::runtime_error("handler failed");
                else if (call.method() != QLatin1String("drop"))
                    result.notImplemented();
            });
        // Has to be registered before the call is made. It also asserts the warning, since QTest
        // fails a test whose ignored message never appears.
        if (method == QLatin1String("throw"))
            QTest::ignoreMessage(QtWarningMsg, "handler on tavro.notify threw: handler failed");
        // Each row sends "hi", but only "value" uses it: the handler wraps it, giving {"echo":
        // "hi"} as the row expects.
        std::optional<MethodReply> reply = callHost(link.appEnd(), method, "hi");
        QVERIFY(reply);
        QVERIFY(*reply == expected);
    }

    void channelWithoutHandlerIsNotImplemented()
    {
        MessengerLink link;
        QVERIFY(callHost(link.appEnd(), "show")->isNotImplemented());

        // The same after a handler was installed and removed again.
        MethodChannel host(link.hostEnd(), channelName);
        host.setMethodCallHandler([](const MethodCall &, const MethodResult &r) { r.success(1); });
        QVERIFY(callHost(link.appEnd(), "show")->isSuccess());
        // An empty function uninstalls the handler, which puts the channel back to the state of
        // the first check.
        host.setMethodCallHandler({});
        QVERIFY(callHost(link.appEnd(), "show")->isNotImplemented());
    }

    void eachEndServesItsOwnHandler()
    {
        // Host and application both handle "tavro.notify": each sees the other's calls only.
        MessengerLink link;
        QStringList hostSaw, appSaw;
        MethodChannel host(link.hostEnd(), channelName);
        MethodChannel app(link.appEnd(), channelName);
        host.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
            hostSaw << call.method();
            result.success(true);
        });
        app.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
            appSaw << call.method();
            result.success();
        });
        app.invokeMethod("show");
        // Sent from the host's end, so it lands in the application's handler and "opened" belongs
        // in appSaw.
        host.invokeMethod("opened");
        FakeHost::settle();
        QCOMPARE(hostSaw, QStringList{"show"});
        QCOMPARE(appSaw, QStringList{"opened"});
    }

    void deliveriesAreQueuedAndKeepTheirOrder()
    {
        MessengerLink link;
        QStringList events;
        MethodChannel(link.hostEnd(), channelName)
            .setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
                events << "handle " + call.method();
                result.success();
            });
        MethodChannel app(link.appEnd(), channelName);
        // `method` is captured by value because the callbacks run after the loop has moved on. The
        // pointers stay valid, as they point to string literals.
        for (const char *method : {"a", "b", "c"})
            app.invokeMethod(method, {}, [&, method](const MethodReply &) {
                events << QStringLiteral("reply ") + method;
            });
        // Not even a handler may run inside invokeMethod: up to here everything is only queued.
        QVERIFY(events.isEmpty());
        FakeHost::settle();
        // Replies queue behind the calls already waiting, so all three handlers run before the
        // first reply is delivered.
        QCOMPARE(events, QStringList({"handle a", "handle b", "handle c", "reply a", "reply b",
                                      "reply c"}));
    }

    void aCallIsAnsweredOnce()
    {
        MessengerLink link;
        MethodChannel(link.hostEnd(), channelName)
            .setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
                // Copies of a result share one answered state. success(1) on the copy settles the
                // call, and the two later answers through the original are ignored.
                MethodResult copy = result;
                copy.success(1);
                result.success(2);
                result.error("late");
            });
        int replies = 0;
        // Starts as something other than the expected reply, so the final comparison cannot pass
        // on the initial value.
        MethodReply last = MethodReply::notImplemented();
        MethodChannel(link.appEnd(), channelName).invokeMethod("x", {}, [&](const MethodReply &r) {
            ++replies;
            last = r;
        });
        FakeHost::settle();
        QCOMPARE(replies, 1);
        QVERIFY(last == MethodReply::success(1));
    }

    void undecodableMessagesAreErrors()
    {
        MessengerLink link;
        // Bytes that are no method call reach no handler code.
        bool handled = false;
        MethodChannel(link.hostEnd(), channelName)
            .setMethodCallHandler(
                [&](const MethodCall &, const MethodResult &) { handled = true; });
        std::optional<MethodReply> reply;
        // Bypasses MethodChannel to send raw bytes. 0x07 opens a list where a call must begin with
        // its name as text, and 0xff starts a size that is then cut off.
        link.appEnd()->sendWithReply(channelName, QByteArray::fromHex("07ff"),
                                     [&](const QByteArray &bytes) {
                                         reply = StandardMethodCodec::decodeReply(bytes);
                                     });
        FakeHost::settle();
        QVERIFY(!handled);
        QVERIFY(reply && reply->isError());
        QCOMPARE(reply->errorCode(), QStringLiteral("malformed_call"));

        // A reply that cannot be decoded reaches the caller as an error.
        link.hostEnd()->setMessageHandler(channelName,
                                          [](const QByteArray &, const MessageResponder &r) {
                                              r.respond(QByteArray::fromHex("09"));
                                          });
        // The raw handler has taken the place of the one the channel installed under this name, so
        // this ordinary call receives the undecodable byte as its reply.
        reply = callHost(link.appEnd(), "show");
        QVERIFY(reply && reply->isError());
        QCOMPARE(reply->errorCode(), QStringLiteral("malformed_reply"));
    }

    void queuedDeliveriesDieWithTheLink()
    {
        // Declared outside the block so that the responder outlives the link it came from.
        std::optional<MessageResponder> kept;
        bool replied = false;
        {
            MessengerLink link;
            link.hostEnd()->setMessageHandler(
                channelName, [&](const QByteArray &, const MessageResponder &r) { kept = r; });
            MethodChannel(link.appEnd(), channelName)
                .invokeMethod("held", {}, [&](const MethodReply &) { replied = true; });
            // Delivers "held" to the handler, which keeps the responder. The "queued" call below
            // is not settled, so it is still waiting when the link is destroyed.
            FakeHost::settle();
            QVERIFY(kept);
            MethodChannel(link.appEnd(), channelName)
                .invokeMethod("queued", {}, [&](const MethodReply &) { replied = true; });
        }
        // Answering after the link is gone, and letting the answer go, do nothing.
        kept->respond(QByteArray::fromHex("0000"));
        // Drops the last responder. While the link lived, letting go of an unanswered call could
        // produce a reply; here it must stay silent.
        kept.reset();
        FakeHost::settle();
        QVERIFY(!replied);
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
