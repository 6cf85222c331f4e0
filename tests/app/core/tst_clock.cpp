/*
 * Checks the timer rules that tests on the manual clock rely on, and then the real clock on the
 * event loop. Manual time moves only in advance, which runs the callbacks that fall due before it
 * returns. The handle owns the timer: dropping or cancelling it prevents the callback.
 */
#include "core/async.h"
#include "manual_clock.h"

#include <QTest>

using namespace tavro;
using tavro::test::ManualClock;

class TestClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firesDueTimersInOrder()
    {
        ManualClock clock;
        QStringList fired;
        const qint64 start = clock.nowMicros();
        // Each entry notes the time seen inside the callback, which is the timer's own due time
        // and not the end of the advance.
        auto a = clock.singleShot(300, [&] { fired << QStringLiteral("a@%1").arg((clock.nowMicros() - start) / 1000); });
        auto b = clock.singleShot(100, [&] { fired << QStringLiteral("b@%1").arg((clock.nowMicros() - start) / 1000); });
        auto c = clock.singleShot(100, [&] { fired << QStringLiteral("c@%1").arg((clock.nowMicros() - start) / 1000); });
        // At 300 both a and the second tick of p are due, and a comes first. Timers due together,
        // like b and c, fire in the order they were created.
        auto p = clock.periodic(150, [&] { fired << QStringLiteral("p@%1").arg((clock.nowMicros() - start) / 1000); });

        clock.advance(299);
        QCOMPARE(fired, (QStringList{"b@100", "c@100", "p@150"}));
        clock.advance(1);
        QCOMPARE(fired, (QStringList{"b@100", "c@100", "p@150", "a@300", "p@300"}));
        QCOMPARE(clock.nowMicros() - start, 300'000);
        QVERIFY(!a->isActive());
        QVERIFY(p->isActive());
    }

    void destroyedOrCancelledTimersNeverFire()
    {
        ManualClock clock;
        int fired = 0;
        auto kept = clock.singleShot(10, [&] { ++fired; });
        clock.singleShot(10, [&] { ++fired; }); // handle dropped at once
        kept->cancel();
        clock.advance(50);
        QCOMPARE(fired, 0);
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void timerMayCancelAnotherDueOneAndItself()
    {
        ManualClock clock;
        int second = 0;
        TimerPtr b;
        // Both timers are due at 10. The first drops the second, which must then be skipped, and
        // also drops its own handle while its callback is running.
        TimerPtr a = clock.singleShot(10, [&] { b.reset(); a.reset(); });
        b = clock.singleShot(10, [&] { ++second; });
        clock.advance(10);
        QCOMPARE(second, 0);
    }

    void timerOutlivingItsClockIsHarmless()
    {
        TimerPtr timer;
        {
            ManualClock clock;
            timer = clock.singleShot(10, [] {});
        }
        // The handle must answer and be released without reaching for the destroyed clock.
        QVERIFY(!timer->isActive());
        timer.reset();
    }

    void sleepResumesWhenTimeHasPassed()
    {
        ManualClock clock;
        bool woke = false;
        // Pointers are passed as parameters because those are copied into the coroutine frame,
        // while captures would stay in the lambda object.
        auto sleeper = [](Clock *clock, bool *woke) -> QCoro::Task<void> {
            co_await clock->sleep(1000);
            *woke = true;
        };
        auto task = sleeper(&clock, &woke);
        clock.advance(999);
        QVERIFY(!woke);
        clock.advance(1);
        QVERIFY(woke);
    }

    void systemClockTimersRunOnTheEventLoop()
    {
        SystemClock clock;
        int ticks = 0;
        auto periodic = clock.periodic(5, [&] { ++ticks; });
        bool once = false;
        auto single = clock.singleShot(0, [&] { once = true; });
        QTRY_VERIFY(once && ticks >= 2);
        // The bound is a time in 2020 in microseconds since the epoch; a clock counting
        // milliseconds would fall far below it.
        QVERIFY(clock.nowMicros() > 1'600'000'000'000'000);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
