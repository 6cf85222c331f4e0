// The hold-to-talk gesture on a manual clock: when a release sends, the cancel zones, the
// status line and its ticker, foreign pointers, the application leaving the front, the
// recorder's run ending under a held finger, and disposal.
#include "composer/hold_to_talk.h"
#include "fake_voice_target.h"
#include "manual_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::test;
using End = FakeVoiceTarget::End;

// Registers End as a metatype, so it can be the type of a data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(FakeVoiceTarget::End)

namespace {

// Where presses land. It lies well away from zero, so a cancel zone measured from the coordinate
// origin instead of from the press would fail the rows that expect a send: x is already 300,
// beyond the 180 allowed sideways.
const QPointF kOrigin(300, 500);

// The order of the members matters: hold is declared last and so destroyed first, while the clock
// and target it points to still exist.
struct Gesture {
    ManualClock clock;
    FakeVoiceTarget target;
    HoldToTalk hold;

    Gesture()
    {
        hold.setClock(&clock);
        hold.setTarget(&target, &target);
    }
    ~Gesture()
    {
        // Dispose comes first, so the run that finishRun ends next finds a gesture that no longer
        // reacts to it.
        hold.dispose();
        target.finishRun(); // no recorder run stays suspended
    }
};

} // namespace

class TstHoldToTalk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each limit is tested on both sides. 800 ms, 72 vertically and 180 sideways still send; 799
    // ms, 73 and 181 do not. Vertical distance counts in both directions. Only the release that is
    // merely too short carries a reason.
    void releaseSendsOnlyOutsideTheCancelZonesAfterTheMinimum_data()
    {
        QTest::addColumn<QList<QPointF>>("moves"); // offsets from the press, in order
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<End>("end");
        const QString tooShort = HoldToTalk::kTooShort;
        QTest::newRow("799 ms") << QList<QPointF>{} << 799 << End{false, tooShort};
        QTest::newRow("800 ms") << QList<QPointF>{} << 800 << End{true, {}};
        QTest::newRow("73 up") << QList<QPointF>{{0, -73}} << 900 << End{false, {}};
        // The last position decides, not the farthest one: 73 arms the cancel and 70 disarms it
        // again, so the release at 800 ms sends.
        QTest::newRow("73 up, back to 70") << QList<QPointF>{{0, -73}, {0, -70}} << 800 << End{true, {}};
        QTest::newRow("72 up") << QList<QPointF>{{0, -72}} << 800 << End{true, {}};
        QTest::newRow("73 down") << QList<QPointF>{{0, 73}} << 900 << End{false, {}};
        QTest::newRow("180 sideways") << QList<QPointF>{{-180, 0}} << 800 << End{true, {}};
        QTest::newRow("181 sideways") << QList<QPointF>{{181, 0}} << 900 << End{false, {}};
        // Both rules apply here, 100 is over 72 and 300 ms is under 800. The cancel wins, so the
        // user gets no hint about a short hold they meant to drop.
        QTest::newRow("armed and short: no reason") << QList<QPointF>{{0, -100}} << 300 << End{false, {}};
    }
    void releaseSendsOnlyOutsideTheCancelZonesAfterTheMinimum()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(int, heldMs);
        QFETCH(End, end);
        Gesture g;
        QSignalSpy ended(&g.hold, &HoldToTalk::holdEnded);
        g.hold.pointerDown(1, kOrigin);
        QCOMPARE(g.target.begins, 1);
        // All moves happen before the clock advances, so the held time does not depend on how many
        // there are.
        for (const QPointF &m : moves)
            g.hold.pointerMove(1, kOrigin + m);
        g.clock.advance(heldMs);
        g.hold.pointerUp(1);
        // Comparing the whole list also catches a second end call for the same hold.
        QCOMPARE(g.target.ends, QList<End>{end});
        QCOMPARE(ended.size(), 1);
        QVERIFY(!g.hold.holding());
        QCOMPARE(g.clock.pendingTimers(), 0); // the ticker stopped
    }

    void statusLineAndButtonFollowTheHold()
    {
        Gesture g;
        QCOMPARE(g.hold.buttonText(), "按住说话");
        QCOMPARE(g.hold.statusText(), "");
        g.hold.pointerDown(1, kOrigin);
        QCOMPARE(g.hold.look(), HoldToTalk::Look::Held);
        QCOMPARE(g.hold.buttonText(), "松开发送");
        QCOMPARE(g.hold.statusText(), "正在录音 0:00，上滑取消");
        // The elapsed time moves in ticks of 200 ms: at 199 it still reads 0, one millisecond
        // later it reads 200.
        g.clock.advance(199);
        QCOMPARE(g.hold.elapsedMs(), 0);
        g.clock.advance(1);
        QCOMPARE(g.hold.elapsedMs(), 200);
        // 200 + 800 makes 1000 ms, the first moment at which the seconds shown change.
        g.clock.advance(800);
        QCOMPARE(g.hold.statusText(), "正在录音 0:01，上滑取消");
        // 80 is past the vertical limit of 72. Look and texts must change with the move itself, as
        // the clock stands still from here on.
        g.hold.pointerMove(1, kOrigin + QPointF(0, -80));
        QCOMPARE(g.hold.look(), HoldToTalk::Look::Armed);
        QCOMPARE(g.hold.buttonText(), "松开取消");
        QCOMPARE(g.hold.statusText(), "松开手指，取消发送");
        // Going back disarms the cancel, and the recording text returns with the same second as
        // before.
        g.hold.pointerMove(1, kOrigin);
        QCOMPARE(g.hold.statusText(), "正在录音 0:01，上滑取消");
    }

    // Part seconds are cut, not rounded, so 59,999 ms stays at 0:59. 65,300 ms is 65 whole
    // seconds, shown as 1:05: seconds are padded to two digits, minutes are not.
    void clockText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("999") << qint64(999) << "0:00";
        QTest::newRow("59,999") << qint64(59999) << "0:59";
        QTest::newRow("65,300") << qint64(65300) << "1:05";
        QTest::newRow("10 min") << qint64(600000) << "10:00";
    }
    void clockText()
    {
        QFETCH(qint64, ms);
        QTEST(HoldToTalk::clockText(ms), "text");
    }

    // Only the pointer that pressed moves, releases or loses the hold; a second press waits.
    void aForeignPointerChangesNothing()
    {
        Gesture g;
        g.hold.pointerDown(1, kOrigin);
        g.hold.pointerDown(2, kOrigin);
        QCOMPARE(g.target.begins, 1);
        // The same move by pointer 1 would arm the cancel, as 200 is far over 72.
        g.hold.pointerMove(2, kOrigin + QPointF(0, -200));
        QVERIFY(!g.hold.cancelArmed());
        g.hold.pointerUp(2);
        g.hold.pointerCancel(2);
        QVERIFY(g.hold.holding());
        // By now a release of pointer 1 would send, so the discarded end below comes from the
        // cancel and not from a short hold.
        g.clock.advance(1000);
        g.hold.pointerCancel(1); // the system took the first pointer
        QCOMPARE(g.target.ends, (QList<End>{{false, {}}}));
    }

    void leavingTheFrontThrowsTheHoldAway_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<bool>("ends");
        QTest::newRow("inactive") << Qt::ApplicationInactive << true;
        QTest::newRow("hidden") << Qt::ApplicationHidden << true;
        QTest::newRow("suspended") << Qt::ApplicationSuspended << true;
        QTest::newRow("active") << Qt::ApplicationActive << false;
    }
    void leavingTheFrontThrowsTheHoldAway()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(bool, ends);
        Gesture g;
        g.hold.pointerDown(1, kOrigin);
        // Well over the 800 ms minimum, so a discarded end can only come from the change of state.
        g.clock.advance(2000);
        g.hold.applicationStateChanged(state);
        QCOMPARE(g.hold.holding(), !ends);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(g.target.ends, (ends ? QList<End>{{false, {}}} : QList<End>{}));
    }

    // The recorder's run ending under a held finger ends the hold, unless it still records.
    void recorderRunEndingEndsTheHold_data()
    {
        QTest::addColumn<bool>("stillRecording");
        QTest::newRow("stopped") << false;
        QTest::newRow("still recording") << true;
    }
    void recorderRunEndingEndsTheHold()
    {
        QFETCH(bool, stillRecording);
        Gesture g;
        g.hold.pointerDown(1, kOrigin);
        g.clock.advance(1500);
        // Set before the run finishes, because the hold's answer to that end depends on whether
        // the target is still recording.
        g.target.recording = stillRecording;
        g.target.finishRun();
        QCOMPARE(g.hold.holding(), stillRecording);
        QCOMPARE(g.target.ends, (stillRecording ? QList<End>{} : QList<End>{{false, {}}}));
    }

    void aHoldWithNothingToRecordEndsAtOnce()
    {
        Gesture g;
        // The flags must be in place before the press, since the hold begins and ends within
        // pointerDown.
        g.target.failAtStart = true;
        g.target.recording = false;
        g.hold.pointerDown(1, kOrigin);
        QVERIFY(!g.hold.holding());
        QCOMPARE(g.target.ends, (QList<End>{{false, {}}}));

        // Without a target the press must not leave a hold either. It shares the clock of g, so
        // the timer count below covers both gestures.
        HoldToTalk bare;
        bare.setClock(&g.clock);
        bare.pointerDown(1, kOrigin);
        QVERIFY(!bare.holding());
        QCOMPARE(g.clock.pendingTimers(), 0);
    }

    // The run of an earlier hold ending late leaves the next hold alone.
    void aLateRunOfAnEarlierHoldEndsNothing()
    {
        Gesture g;
        g.hold.pointerDown(1, kOrigin);
        g.clock.advance(900);
        g.hold.pointerUp(1);
        // Keeps the first run's completion, since target.run belongs to the second hold after the
        // next press.
        auto firstRun = g.target.run;
        g.hold.pointerDown(1, kOrigin);
        // With recording off, the end of the current run would end the hold. It survives only
        // because the run that resolves is the earlier one.
        g.target.recording = false;
        firstRun->resolve(true);
        QVERIFY(g.hold.holding());
        QCOMPARE(g.target.ends.size(), 1);
    }

    void disposalThrowsAHoldAwayAndEndsTheGesture()
    {
        Gesture g;
        QSignalSpy ended(&g.hold, &HoldToTalk::holdEnded);
        g.hold.pointerDown(1, kOrigin);
        g.clock.advance(1200);
        g.hold.dispose();
        QCOMPARE(g.target.ends, (QList<End>{{false, {}}}));
        // An empty and a null QString compare equal, so the list comparison above cannot tell them
        // apart; this check can.
        QVERIFY(g.target.ends.first().reason.isNull());
        // Disposal still ends the recording at the target but emits no holdEnded.
        QCOMPARE(ended.size(), 0);
        QCOMPARE(g.clock.pendingTimers(), 0);
        // After disposal neither a release nor a new press gets through, so begins and ends both
        // stay at one.
        g.hold.pointerUp(1);
        g.hold.pointerDown(1, kOrigin);
        g.target.finishRun(); // the recorder's run ends after the composer went
        QCOMPARE(g.target.begins, 1);
        QCOMPARE(g.target.ends.size(), 1);

        // A recorder that goes first is not called any more.
        auto gone = std::make_unique<FakeVoiceTarget>();
        HoldToTalk hold;
        hold.setClock(&g.clock);
        hold.setTarget(gone.get(), gone.get());
        hold.pointerDown(1, kOrigin);
        gone->finishRun(); // still recording: the hold goes on
        QVERIFY(hold.holding());
        // The target is destroyed while the hold is still on, so dispose has to notice that and
        // make no end call through the old pointer.
        gone.reset();
        hold.dispose();
    }
};

QTEST_GUILESS_MAIN(TstHoldToTalk)
#include "tst_hold_to_talk.moc"
