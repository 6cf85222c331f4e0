/*
 * Tests the application's end of the notify channel in both directions: the calls it sends to the
 * host (show, cancel, requestPermission, bind) and the opened calls the host sends back. Each
 * channel test builds its own Fixture, where a fake host sits at the other end of an in-memory
 * link. Nothing crosses that link until FakeHost::settle() runs, and the reply limit passes only
 * when the test advances the manual clock. A test therefore starts a call, settles, advances the
 * clock if the host stays silent, and then looks at the outcome. Parsing of a tap is also tested
 * on its own, without a host.
 */
#include "fake_host.h"
#include "manual_clock.h"
#include "notify/local_notify.h"
#include "test_helpers.h"

#include <fenra/message_codec.h>

#include <QTest>

using namespace tavro;
using fenra::EncodableList;
using fenra::EncodableMap;
using fenra::EncodableValue;
using fenra::MethodReply;
using tavro::test::FakeHost;
using tavro::test::ManualClock;
using tavro::test::observe;

// QTest data columns store their values as QVariant, which needs these types declared as
// meta-types.
Q_DECLARE_METATYPE(fenra::EncodableValue)
Q_DECLARE_METATYPE(std::optional<tavro::NotifyTap>)

namespace {

// Turns the end of a task into a flag that a test can check between steps. A QCoro task starts at
// once and runs on after the returned object is dropped, so tests call this as a plain statement.
// The flag must still exist when the task ends.
QCoro::Task<void> markDone(QCoro::Task<void> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// How the host fails a call, for the rows of the failure tables.
enum class HostFailure { ErrorReply, NotImplemented, NoHost, NoAnswer };

// The application's end of the notify channel against a FakeHost, on a manual clock.
struct Fixture {
    // Members are built in this order and destroyed in reverse. The clock and the link come first
    // because the host and both backends are made from them.
    ManualClock clock;
    fenra::MessengerLink link;
    FakeHost host{link.hostEnd()};
    PlatformLocalNotify notify{link.appEnd(), &clock};
    // Has no messenger to send through, which is how a platform without a host looks to the
    // backend. It shares the clock, so finish() serves it too.
    PlatformLocalNotify noHost{nullptr, &clock};

    // The backend to call, with the host failing `method` as `failure` says.
    LocalNotify &failing(HostFailure failure, const QString &method)
    {
        // The failure is set for one method only, so a test can fail several calls on the same
        // fixture by calling this once for each.
        switch (failure) {
        case HostFailure::ErrorReply:
            host.setReply(FakeHost::notifyChannel, method, MethodReply::error("denied", "no"));
            break;
        case HostFailure::NotImplemented:
            host.setReply(FakeHost::notifyChannel, method, MethodReply::notImplemented());
            break;
        case HostFailure::NoHost:
            // The host is left as it is; the failure lies in using the other backend, so callers
            // must use the returned reference and not the notify member.
            return noHost;
        case HostFailure::NoAnswer:
            // The call stays open until the reply limit passes on the manual clock or the test
            // releases the reply.
            host.holdReplies(FakeHost::notifyChannel, method);
            break;
        }
        return notify;
    }

    // Lets the host answer, and lets the reply limit pass for a host that does not.
    void finish()
    {
        // Settling comes first so that an answer already on its way is delivered. If the clock
        // moved first, a host that does answer would look like one that ran into the limit.
        FakeHost::settle();
        clock.advance(local_notify_io::kHostReplyLimitMs);
    }
};

void addFailureColumn()
{
    QTest::addColumn<HostFailure>("failure");
    QTest::newRow("error reply") << HostFailure::ErrorReply;
    QTest::newRow("not implemented") << HostFailure::NotImplemented;
    QTest::newRow("no host") << HostFailure::NoHost;
    QTest::newRow("no answer") << HostFailure::NoAnswer;
}

// The arguments are silent, kind, id, title and body, in that order.
const NotifyRequest request(false, "message", "c1", "小明", "在吗？");

} // namespace

class TestLocalNotify : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showHandsTheRequestToTheHost()
    {
        Fixture f;
        bool firstDone = false, secondDone = false;
        markDone(f.notify.show(request), &firstDone);
        markDone(f.notify.show(NotifyRequest(true, "call", "incoming-call", "来电", "好友 邀请你语音通话")),
                 &secondDone);
        // The task has started but is suspended, since the host sees the call only once messages
        // are delivered.
        QVERIFY(!firstDone); // it waits for the host's answer
        FakeHost::settle();
        QVERIFY(firstDone && secondDone);

        const QList<FakeHost::Call> shows = f.host.callsOf("show");
        QCOMPARE(shows.size(), 2);
        // The map keeps its key order on the wire.
        QCOMPARE(fenra::StandardMessageCodec::encode(shows[0].arguments),
                 fenra::StandardMessageCodec::encode(EncodableMap{{"kind", "message"},
                                                           {"id", "c1"},
                                                           {"title", "小明"},
                                                           {"body", "在吗？"},
                                                           {"silent", false}}));
        // The first call has already pinned the whole map, so here only values that set the second
        // request apart are read.
        const EncodableMap &call = shows[1].arguments.toMap();
        QCOMPARE(call.value("id").toString(), QStringLiteral("incoming-call"));
        QVERIFY(call.value("silent").toBool());
    }

    void cancelSendsTheId()
    {
        Fixture f;
        bool done = false;
        markDone(f.notify.cancel("c7"), &done);
        FakeHost::settle();
        QVERIFY(done);
        // One call in total also shows that cancel needs no earlier call, such as bind, to be sent
        // first.
        QCOMPARE(f.host.calls().size(), 1);
        QCOMPARE(f.host.calls()[0].method, QStringLiteral("cancel"));
        QVERIFY(f.host.calls()[0].arguments == EncodableValue(EncodableMap{{"id", "c7"}}));
    }

    void failuresEndQuietly_data() { addFailureColumn(); }

    // Show and cancel must complete, and takeOpened must give no tap, for each way a host can
    // fail. An exception or a call left waiting would leave its flag or done unset.
    void failuresEndQuietly()
    {
        QFETCH(HostFailure, failure);
        Fixture f;
        bool shown = false, cancelled = false;
        markDone(f.failing(failure, "show").show(request), &shown);
        markDone(f.failing(failure, "cancel").cancel("c1"), &cancelled);
        const EncodableMap launch{{"kind", "message"}, {"event", "win-1"}};
        // A valid tap is set up first, so an empty result can come only from the failure. It must
        // precede failing(), whose error reply would otherwise be replaced by this success.
        f.host.setReply(FakeHost::notifyChannel, "bind", MethodReply::success(launch));
        auto launchTap = observe(f.failing(failure, "bind").takeOpened());
        // The three calls began at the same clock time, so a single pass of the limit ends them
        // together.
        f.finish();
        QVERIFY(shown);
        QVERIFY(cancelled);
        QVERIFY(launchTap->done);
        // The outer optional says that the task has given a result, the inner one whether that
        // result holds a tap.
        QVERIFY(!*launchTap->value);
    }

    void aSilentHostHoldsUpTheCallerUntilTheLimit()
    {
        Fixture f;
        f.host.holdReplies(FakeHost::notifyChannel, "show");
        bool done = false;
        markDone(f.notify.show(request), &done);
        FakeHost::settle();
        // One millisecond short of the limit the caller still waits, and the next one ends the
        // call, so the two steps pin the limit exactly.
        f.clock.advance(local_notify_io::kHostReplyLimitMs - 1);
        QVERIFY(!done);
        f.clock.advance(1);
        QVERIFY(done);
        // A late answer changes nothing.
        f.host.releaseHeld();
        // Delivers the held answer to a call that has already ended.
        FakeHost::settle();
    }

    // A row sets a reply or a failure, or neither. With neither, the fake host's default answer
    // applies, and that one grants the permission.
    void requestPermission_data()
    {
        QTest::addColumn<std::optional<MethodReply>>("reply"); // none: the host's own answer
        QTest::addColumn<std::optional<HostFailure>>("failure");
        QTest::addColumn<bool>("granted");
        QTest::newRow("host answers true")
            << std::optional<MethodReply>() << std::optional<HostFailure>() << true;
        // These replies are successful calls with a value other than the boolean true, so the
        // expected result is fixed to false.
        auto answer = [](const char *name, EncodableValue value) {
            QTest::newRow(name) << std::optional(MethodReply::success(value))
                                << std::optional<HostFailure>() << false;
        };
        answer("false", false);
        answer("no value", {});
        // Only a real boolean counts: neither 1 nor the text true is converted to a grant.
        answer("the number 1", 1);
        answer("the text true", "true");
        auto fail = [](const char *name, HostFailure failure) {
            QTest::newRow(name) << std::optional<MethodReply>() << std::optional(failure) << false;
        };
        fail("error reply", HostFailure::ErrorReply);
        fail("not implemented", HostFailure::NotImplemented);
        fail("no host", HostFailure::NoHost);
        fail("no answer", HostFailure::NoAnswer);
    }

    void requestPermission()
    {
        QFETCH(std::optional<MethodReply>, reply);
        QFETCH(std::optional<HostFailure>, failure);
        QFETCH(bool, granted);
        Fixture f;
        if (reply)
            f.host.setReply(FakeHost::notifyChannel, "requestPermission", *reply);
        LocalNotify &notify = failure ? f.failing(*failure, "requestPermission") : f.notify;
        auto result = observe(notify.requestPermission());
        f.finish();
        // A task that had not finished would have no value here, so this also checks that the call
        // ended.
        QCOMPARE(result->value, std::optional(granted));
    }

    void takeOpenedGivesTheLaunchTap()
    {
        Fixture f;
        auto tap = observe(f.notify.takeOpened());
        FakeHost::settle();
        QVERIFY(tap->done);
        // The task is finished and its result is no tap, which differs from a task still waiting.
        QVERIFY(!*tap->value); // the host keeps no click from before the start

        f.host.setReply(FakeHost::notifyChannel, "bind",
                        MethodReply::success(EncodableMap{{"kind", "message"},
                                                          {"target", "c9"},
                                                          {"event", "win-3"}}));
        tap = observe(f.notify.takeOpened());
        FakeHost::settle();
        QCOMPARE(*tap->value, std::optional(NotifyTap("message", "c9", "win-3")));
        // Each takeOpened() asks the host again; the empty first answer is not kept.
        QCOMPARE(f.host.callsOf("bind").size(), 2);
    }

    // A tap needs a kind and a non-empty event, while a missing or null target becomes an empty
    // string. Values that are not text are turned into text, not refused.
    void parseNotifyTap_data()
    {
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<std::optional<NotifyTap>>("tap");
        // The typed parameters convert maps, lists and nullopt to the exact column types, which
        // the stream operator of a test row requires.
        auto row = [](const char *name, EncodableValue value, std::optional<NotifyTap> tap) {
            QTest::newRow(name) << value << tap;
        };
        row("complete", EncodableMap{{"kind", "message"}, {"target", "c1"}, {"event", "win-1"}},
            NotifyTap("message", "c1", "win-1"));
        row("no target", EncodableMap{{"kind", "message"}, {"event", "win-2"}},
            NotifyTap("message", "", "win-2"));
        row("null target", EncodableMap{{"kind", "call"}, {"target", nullptr}, {"event", "e"}},
            NotifyTap("call", "", "e"));
        row("numbers as text", EncodableMap{{"kind", "message"}, {"target", 42}, {"event", 7}},
            NotifyTap("message", "42", "7"));
        // The list is written without quotes round its text, so 1 and a become [1, a].
        row("other values as text",
            EncodableMap{{"kind", true}, {"target", 1.5}, {"event", EncodableList{1, "a"}}},
            NotifyTap("true", "1.5", "[1, a]"));
        row("empty event", EncodableMap{{"kind", "message"}, {"target", "c1"}, {"event", ""}},
            std::nullopt);
        row("no event", EncodableMap{{"kind", "message"}, {"target", "c1"}}, std::nullopt);
        row("null kind", EncodableMap{{"kind", nullptr}, {"event", "e"}}, std::nullopt);
        // The same three values as a complete tap, but without keys they cannot be told apart, so
        // only a map is accepted.
        row("list", EncodableList{"message", "c1", "win-1"}, std::nullopt);
        row("text", "message", std::nullopt);
        row("null", {}, std::nullopt);
    }

    void parseNotifyTap()
    {
        QFETCH(EncodableValue, value);
        QFETCH(std::optional<NotifyTap>, tap);
        // The namespace is spelled out because this test method has the same name and would hide
        // the function.
        QCOMPARE(tavro::parseNotifyTap(value), tap);
    }

    // Follows one backend through two listeners. The click numbers run on from win-1, so the event
    // in a tap shows which click reached which list.
    void openedReachesTheCurrentListener()
    {
        Fixture f;
        QList<NotifyTap> first, second;
        const quint64 firstToken = f.notify.listenOpened([&](const NotifyTap &tap) { first << tap; });
        // The host needs a shown notification to click on; its id c1 comes back as the target of
        // the tap.
        f.notify.show(request);
        FakeHost::settle();
        QVERIFY(f.host.click());
        FakeHost::settle();
        QCOMPARE(first, QList{NotifyTap("message", "c1", "win-1")});

        // Other calls, and "opened" without a tap, are ignored and answered with no value.
        f.host.sendToApp("opened", EncodableMap{{"kind", "message"}, {"target", "c1"}});
        // The arguments would make a valid tap, so it is the method name that causes this call to
        // be ignored.
        f.host.sendToApp("focus", EncodableMap{{"kind", "message"}, {"event", "x"}});
        FakeHost::settle();
        QCOMPARE(first.size(), 1);
        // Both replies are successes without a value, not the not-implemented reply that follows
        // once no one listens.
        QCOMPARE(f.host.appReplies(), QList({MethodReply::success(), MethodReply::success()}));

        // A second listener replaces the first.
        const quint64 secondToken = f.notify.listenOpened([&](const NotifyTap &tap) { second << tap; });
        f.host.click();
        FakeHost::settle();
        QCOMPARE(first.size(), 1);
        QCOMPARE(second, QList{NotifyTap("message", "c1", "win-2")});

        // The first listener's token no longer removes anything; the current one's does, and
        // the application then no longer answers.
        f.host.click();
        FakeHost::settle();
        QCOMPARE(second.size(), 2);
        // This token belongs to the replaced listener. If it still worked, the click after it
        // would be lost and the count would stay at 2.
        f.notify.stopListening(firstToken);
        f.host.click();
        FakeHost::settle();
        QCOMPARE(second.size(), 3);
        f.notify.stopListening(secondToken);
        f.host.click();
        f.host.sendToApp("opened", EncodableMap{{"kind", "message"}, {"event", "win-9"}});
        FakeHost::settle();
        // One tap in the first list and three in the second: neither the last click nor the direct
        // opened call was added.
        QCOMPARE(first.size() + second.size(), 4);
        QVERIFY(f.host.appReplies().constLast().isNotImplemented());
    }
};

QTEST_GUILESS_MAIN(TestLocalNotify)
#include "tst_local_notify.moc"
