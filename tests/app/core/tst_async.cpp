/*
 * Exercises the coroutine helpers for sharing one run, limiting its time, aborting it and running
 * it in the background. Operations mostly wait on a Completion that the test settles by hand, and
 * capture copies the outcome into local variables. Settling a gate or advancing the manual clock
 * resumes the waiting coroutines before the call returns, so results are checked on the next line
 * without an event loop. Those coroutines hold pointers to the test's locals, so each gate must be
 * settled before its test returns.
 */
#include "core/async.h"
#include "manual_clock.h"

#include <QTest>

using namespace tavro;
using tavro::test::ManualClock;

namespace {

// An operation whose result the test hands over by settling `gate`.
QCoro::Task<int> gated(std::shared_ptr<Completion<int>> gate, int *runs)
{
    // Counted before the first suspension, and tasks start eagerly, so runs tells how many
    // operations were started, finished or not. The gate is passed by value, which keeps it alive
    // in the coroutine frame.
    ++*runs;
    co_return co_await gate->wait();
}

// Callers drop the returned task; the coroutine still runs on to its end. On success only value is
// set, on failure only error, so a test can tell both from a task that is still pending.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T> *value, QString *error)
{
    try {
        *value = co_await std::move(task);
    } catch (...) {
        *error = errorText(std::current_exception());
    }
}

QCoro::Task<int> failing()
{
    throw StateError(QStringLiteral("坏了"));
    // Never reached, but it makes the function a coroutine: the exception is stored in the task
    // instead of escaping to the caller.
    co_return 0;
}

} // namespace

class TestAsync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedTaskRunsOnceForConcurrentCallers()
    {
        SharedTask<int> flight;
        auto gate = Completion<int>::create();
        int runs = 0;
        std::optional<int> first, second, third;
        QString e1, e2, e3;
        capture(flight.run([&] { return gated(gate, &runs); }), &first, &e1);
        // This lambda must not be called while the first run is pending; if it were, runs would be
        // 2.
        capture(flight.run([&] { return gated(gate, &runs); }), &second, &e2);
        QVERIFY(flight.isRunning());
        gate->resolve(7);
        QCOMPARE(runs, 1);
        QCOMPARE(first, 7);
        QCOMPARE(second, 7);
        QVERIFY(!flight.isRunning());

        // After the run has ended, the next caller starts a new one.
        auto gate2 = Completion<int>::create();
        capture(flight.run([&] { return gated(gate2, &runs); }), &third, &e3);
        QCOMPARE(runs, 2);
        gate2->resolve(8);
        QCOMPARE(third, 8);
    }

    void sharedTaskFailureReachesEveryCaller()
    {
        SharedTask<int> flight;
        auto gate = Completion<int>::create();
        int runs = 0;
        std::optional<int> a, b;
        QString ea, eb;
        capture(flight.run([&] { return gated(gate, &runs); }), &a, &ea);
        capture(flight.run([&] { return gated(gate, &runs); }), &b, &eb);
        gate->reject(std::make_exception_ptr(StateError(QStringLiteral("失败"))));
        QCOMPARE(ea, QStringLiteral("Bad state: 失败"));
        QCOMPARE(eb, ea);
        QVERIFY(!a && !b);
        // A failed run must clear the running state too, or later callers would stay tied to it.
        QVERIFY(!flight.isRunning());
    }

    void sharedTaskOutlivedByItsRun()
    {
        auto gate = Completion<int>::create();
        int runs = 0;
        std::optional<int> value;
        QString error;
        {
            // The SharedTask is destroyed while its run is pending. The caller still receives 3,
            // so the run must not depend on that object staying alive.
            SharedTask<int> flight;
            capture(flight.run([&] { return gated(gate, &runs); }), &value, &error);
        }
        gate->resolve(3);
        QCOMPARE(value, 3);
    }

    void withTimeoutTable_data()
    {
        QTest::addColumn<int>("answerAfterMs"); // -1: never
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        // One millisecond under the limit of 15000.
        QTest::newRow("answered in time") << 14999 << false << "5";
        // The message gives the limit in seconds, so 15000 ms reads as 15.
        QTest::newRow("never answered") << -1 << true << "操作超时（15 秒）";
        QTest::newRow("inner failure passes through") << 10 << true << "Bad state: 坏了";
    }
    void withTimeoutTable()
    {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        ManualClock clock;
        auto gate = Completion<int>::create();
        int runs = 0;
        std::optional<int> value;
        QString error;
        // Both failing rows set fails, but only the one with an answer time has an operation that
        // throws; the other simply never answers.
        const bool innerFails = fails && answerAfterMs >= 0;
        capture(withTimeout(&clock, 15000, innerFails ? failingAfter(&clock, answerAfterMs) : gated(gate, &runs)),
                &value, &error);
        // Holds the timer's handle until the clock has advanced, since dropping it would cancel
        // the answer.
        TimerPtr answer;
        if (answerAfterMs >= 0 && !innerFails)
            answer = clock.singleShot(answerAfterMs, [gate] { gate->resolve(5); });
        // Goes beyond the limit in every row, so a time-out left behind after an answer would show
        // as well.
        clock.advance(20000);
        if (fails) {
            QCOMPARE(error, expected);
            QVERIFY(!value);
        } else {
            QCOMPARE(QString::number(*value), expected);
            QVERIFY(error.isEmpty());
        }
        if (!gate->isSettled())
            gate->resolve(0); // the operation left running ends with the test
    }

    void timedOutOperationKeepsRunning()
    {
        ManualClock clock;
        auto gate = Completion<int>::create();
        int runs = 0;
        std::optional<int> value;
        QString error;
        auto inner = gated(gate, &runs);
        capture(withTimeout(&clock, 100, std::move(inner)), &value, &error);
        // The time-out comes at exactly the limit, not after it.
        clock.advance(100);
        QVERIFY(errorIs<TimeoutError>(std::make_exception_ptr(TimeoutError(100))));
        QVERIFY(!error.isEmpty());
        gate->resolve(9); // the late result is dropped without harm
        QVERIFY(!value);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timeLimitAbortsTheOperation_data()
    {
        QTest::addColumn<int>("answerAfterMs"); // -1: never
        QTest::newRow("answered in time") << 99;
        QTest::newRow("never answered") << -1;
    }
    void timeLimitAbortsTheOperation()
    {
        QFETCH(int, answerAfterMs);
        ManualClock clock;
        auto gate = Completion<int>::create();
        auto abort = AbortHandle::create();
        std::optional<int> value;
        QString error;
        QString errorWhenAborted;
        // Records what the caller had received when the abort ran. Rejecting the gate then ends
        // the operation with a second error, which must not replace the time-out.
        abort->onAbort([&] {
            errorWhenAborted = error;
            gate->reject(std::make_exception_ptr(StateError(QStringLiteral("aborted"))));
        });
        int runs = 0;
        capture(withTimeout(&clock, 100, gated(gate, &runs), abort), &value, &error);
        TimerPtr answer;
        if (answerAfterMs >= 0)
            answer = clock.singleShot(answerAfterMs, [gate] { gate->resolve(5); });
        // 200 is past the limit of 100, so in the row answered at 99 an abort that still fired
        // late would be caught.
        clock.advance(200);
        QCOMPARE(abort->isAborted(), answerAfterMs < 0);
        if (answerAfterMs < 0) {
            // The caller has its time-out before the operation is ended, and keeps it.
            QCOMPARE(errorWhenAborted, errorText(std::make_exception_ptr(TimeoutError(100))));
            QCOMPARE(error, errorWhenAborted);
        } else {
            QCOMPARE(value, 5);
        }
        QCOMPARE(clock.pendingTimers(), 0);

        // A handle aborted before the operation says how to end it ends it at once.
        bool ended = false;
        // In the answered row the handle was never aborted, so the callback must not run.
        abort->onAbort([&] { ended = true; });
        QCOMPARE(ended, answerAfterMs < 0);
    }

    void spawnRecordsFailures()
    {
        QString recorded;
        spawn(failing(), [&](std::exception_ptr e) { recorded = errorText(e); });
        QCOMPARE(recorded, QStringLiteral("Bad state: 坏了"));
        // Has to come before spawn, because failing throws at once and the warning is logged
        // within the call. The test fails if the message does not appear.
        QTest::ignoreMessage(QtWarningMsg, "background task failed: Bad state: 坏了");
        spawn(failing());
    }

private:
    // Sleeps first, so the error arrives while the clock advances. It is outside the slots
    // section, so it is not run as a test.
    static QCoro::Task<int> failingAfter(Clock *clock, int ms)
    {
        co_await clock->sleep(ms);
        throw StateError(QStringLiteral("坏了"));
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
