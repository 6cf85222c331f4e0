// Voice playback and recording on the device-less wave-audio backend: playback on a manual
// clock, recording on virtual capture time.

#include "manual_clock.h"
#include "media/voice_io.h"
#include "media/voice_wav.h"
#include "step_capture_timing.h"
#include "test_helpers.h"

#include "win32/win32_wave.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;
using tavro::win32::DevicelessAudio;

namespace {

// Runs voice playback and recording against a scripted wave-audio backend in which time moves only
// as the tests and their timing objects let it. init() makes new clocks and installs a default
// script, each test starts a play or a recording and observes its outcome, and cleanup() stops
// playback and checks that no device handle stayed open. Playback is stepped by advancing the
// manual clock, so its results can be read at once. Recording runs on the capture timing and is
// mostly waited for. Failures arrive as exceptions, whose message is what the tests compare.
QString failureText(std::exception_ptr error)
{
    const auto voice = exceptionAs<VoiceError>(error);
    return voice ? voice->message() : QStringLiteral("<not a voice error>");
}

} // namespace

// VoicePlayer and VoiceCapture are used through static calls, so a session or a stop left by one
// test would reach the next. init() and cleanup() keep the tests apart.
class TestVoiceIo : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<StepCaptureTiming> _timing;

    void useScript(DevicelessAudio script = {})
    {
        // Device time is the sum of both clocks, so one script serves playback, which moves the
        // first, and recording, which moves the second. The callback goes through this and so
        // reads whichever clock objects are current, also after a test has replaced _timing.
        script.monotonicMicros = [this] { return _clock->monotonicMicros() + _timing->monotonicMicros(); };
        tavro::win32::useDevicelessWaveAudio(script);
    }

private Q_SLOTS:
    void init()
    {
        // Both clocks must exist before the script is installed, because its callback dereferences
        // them.
        _clock = std::make_unique<ManualClock>();
        _timing = std::make_unique<StepCaptureTiming>();
        useScript();
        // A stopEarly() made before record() cancels that recording, so each test begins with a
        // fresh hold.
        VoiceCapture::prepareHold();
    }
    void cleanup()
    {
        // An active session holds an output handle, so it is stopped before the handles are
        // counted.
        VoicePlayer::stopActive();
        QCOMPARE(tavro::win32::openWaveOutHandles(), 0);
        QCOMPARE(tavro::win32::openWaveInHandles(), 0);
    }

    // ---- playback ----

    void positionRoundsDownAndEndsByPosition()
    {
        // 32000 bytes are exactly one second: 16000 samples a second at two bytes each.
        auto played = observe(VoicePlayer::play(*_clock, pcmWav(QByteArray(32000, '\0'))));
        QVERIFY(VoicePlayer::hasActive());
        _clock->advanceMicros(3125); // 100 bytes at 32000 bytes a second
        QCOMPARE(VoicePlayer::activePositionMs(), qint64(3));
        // The total is now 999.125 ms, just short of the end; the next 4 ms carry it past 1000.
        _clock->advance(996);
        QVERIFY(!played->done);
        _clock->advance(4);
        QVERIFY(played->done);
        QVERIFY(!played->error);
        QVERIFY(!VoicePlayer::hasActive());
        QCOMPARE(VoicePlayer::activePositionMs(), qint64(0));
    }

    // 100 bytes are heard after 3.125 ms, but 3 ms × 32000 never reaches 100 × 1000: the
    // device's DONE flag, raised while the first check read the position, ends it at the next.
    void endsByTheDoneFlag()
    {
        auto played = observe(VoicePlayer::play(*_clock, pcmWav(QByteArray(100, '\0'))));
        _clock->advance(40);
        QVERIFY(!played->done);
        // 40 ms have passed, but the position stays at the end of the data: 100 bytes are 3.125
        // ms, rounded down to 3.
        QCOMPARE(VoicePlayer::activePositionMs(), qint64(3));
        _clock->advance(40);
        QVERIFY(played->done);
        QVERIFY(!played->error);
    }

    void pauseFreezesThePosition()
    {
        auto played = observe(VoicePlayer::play(*_clock, pcmWav(QByteArray(32000, '\0'))));
        _clock->advance(200);
        VoicePlayer::pauseActive();
        VoicePlayer::pauseActive(); // twice is once
        _clock->advance(5000);
        QCOMPARE(VoicePlayer::activePositionMs(), qint64(200));
        QVERIFY(!played->done);
        VoicePlayer::resumeActive();
        VoicePlayer::resumeActive();
        // The 5000 ms spent paused do not count: 200 + 760 = 960 ms are played, and the last 40
        // complete the second. Had the pause counted, the sound would have ended long before.
        _clock->advance(760);
        QCOMPARE(VoicePlayer::activePositionMs(), qint64(960));
        QVERIFY(!played->done);
        _clock->advance(40);
        QVERIFY(played->done);
    }

    void aSecondPlayStopsTheFirst()
    {
        auto first = observe(VoicePlayer::play(*_clock, pcmWav(QByteArray(64000, '\0'))));
        _clock->advance(500);
        auto second = observe(VoicePlayer::play(*_clock, pcmWav(QByteArray(32000, '\0'))));
        // Being replaced is a normal end for the first play: its waiter is completed, without an
        // error, half a second into its two seconds.
        QVERIFY(first->done);
        QVERIFY(!first->error);
        QVERIFY(!second->done);
        QCOMPARE(VoicePlayer::activePositionMs(), qint64(0));
        // One handle, not two: the first device was closed before or while the second started.
        QCOMPARE(tavro::win32::openWaveOutHandles(), 1);
        _clock->advance(1000);
        QVERIFY(second->done);
    }

    void startFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("openResult");
        QTest::addColumn<QString>("text");
        const QByteArray wav = pcmWav(QByteArray(3200, '\0'));
        QTest::newRow("empty") << QByteArray() << 1 << 0 << "语音内容为空，无法播放。";
        QTest::newRow("not a WAV") << QByteArray(100, 'x') << 1 << 0 << "语音格式不支持或播放失败。";
        // Four different causes, no device at all and three open results, share one text because
        // each leaves the user without a usable output. Other open results get the general
        // playback failure.
        QTest::newRow("no output device") << wav << 0 << 0 << "没有可用的音频输出设备。";
        QTest::newRow("bad device id") << wav << 1 << 2 << "没有可用的音频输出设备。";
        QTest::newRow("device taken") << wav << 1 << 4 << "没有可用的音频输出设备。";
        QTest::newRow("no driver") << wav << 1 << 6 << "没有可用的音频输出设备。";
        QTest::newRow("other refusal") << wav << 1 << 1 << "语音播放失败。";
        QTest::newRow("no memory") << wav << 1 << 7 << "语音播放失败。";
    }
    void startFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, devices);
        QFETCH(int, openResult);
        // A good play is started under the default script first, so that the effect of the failing
        // attempt on a running one can be seen.
        auto running = observe(VoicePlayer::play(*_clock, pcmWav(QByteArray(32000, '\0'))));
        DevicelessAudio script;
        script.outputDevices = UINT(devices);
        script.outputOpen = MMRESULT(openResult);
        useScript(script);
        auto played = observe(VoicePlayer::play(*_clock, bytes));
        QVERIFY(played->done);
        QTEST(failureText(played->error), "text");
        // A failed start leaves nothing active; the one that ran was stopped by the attempt
        // unless the bytes were refused before it.
        QCOMPARE(running->done, !bytes.isEmpty());
        // Only empty bytes are refused before the running play is touched, so there it is still
        // the active one. The "not a WAV" bytes are not empty, and that attempt stops it like the
        // device failures do.
        QCOMPARE(VoicePlayer::hasActive(), bytes.isEmpty());
    }

    // A session that ended by itself and is stopped before its release completes once and
    // closes the device.
    void endedSessionStoppedCompletesOnce()
    {
        const QByteArray wav = pcmWav(QByteArray(3200, '\0'));
        auto session = WaveOutSession::start(*_clock, wav);
        int completions = 0;
        // The coroutine takes the completion by value: its parameters live in its own frame, so
        // the completion stays alive while it is suspended in wait().
        auto waiter = [](std::shared_ptr<Completion<void>> done, int *count) -> QCoro::Task<void> {
            co_await done->wait();
            ++*count;
        };
        observe(waiter(session->done(), &completions));
        // The sound lasts 100 ms (3200 bytes at 32 a millisecond), so 120 ms take the session past
        // its end.
        _clock->advance(120);
        QVERIFY(session->finished());
        QCOMPARE(completions, 1);
        // Finishing does not close the device by itself yet; the handle stays open until the
        // stop() below.
        QCOMPARE(tavro::win32::openWaveOutHandles(), 1);
        session->pause();  // finished: nothing
        session->resume(); // not paused: nothing
        session->stop();
        QCOMPARE(tavro::win32::openWaveOutHandles(), 0);
        QCOMPARE(session->positionMs(), qint64(0));
        session->release();
        session->release();
        QCOMPARE(completions, 1);
        // No timer may remain on the clock, or a later advance would still run work for a session
        // that is over.
        QCOMPARE(_clock->pendingTimers(), 0);
    }

    // ---- recording ----

    void recordsUpToTheLimit_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<int>("pcmBytes");
        // One millisecond is 32 bytes, so the floor gives 400 × 32 = 12800 bytes although only 100
        // ms were asked for. The minute gives 60000 × 32 = 1920000.
        QTest::newRow("100 ms asks for the 400 ms floor") << 100 << 400 * 32;
        QTest::newRow("a minute") << 60000 << 1'920'000;
    }
    void recordsUpToTheLimit()
    {
        QFETCH(int, milliseconds);
        QFETCH(int, pcmBytes);
        auto recorded = observe(VoiceCapture::record(milliseconds, _timing.get()));
        QTRY_VERIFY(recorded->done);
        QVERIFY(!recorded->error);
        // The value is read only after the recording is known to be done without an error, since a
        // failed one has none to parse.
        const auto wav = parsePcmWav(*recorded->value);
        QVERIFY(wav);
        QCOMPARE(int(wav->data.size()), pcmBytes);
        QCOMPARE(wav->sampleRate, 16000);
        QVERIFY(!VoiceCapture::recording());
    }

    // The release of the button ends the capture at once, with what was heard until then.
    void stopEarlyEndsTheCaptureWithWhatWasHeard_data()
    {
        QTest::addColumn<int>("heardMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("after a second") << 1000 << QString();
        // One millisecond of sound is treated like none at all: both rows end in the same "no
        // microphone data" failure and not in a very short recording.
        QTest::newRow("after 1 ms") << 1 << "未采集到麦克风数据。";
        QTest::newRow("at once") << 0 << "未采集到麦克风数据。";
    }
    void stopEarlyEndsTheCaptureWithWhatWasHeard()
    {
        QFETCH(int, heardMs);
        QFETCH(QString, text);
        _timing = std::make_unique<StepCaptureTiming>(true);
        useScript();
        auto recorded = observe(VoiceCapture::record(60000, _timing.get()));
        // The capture must be under way and waiting for time before it is stopped; a stop that
        // came first would cancel the recording instead of ending it.
        _timing->waitUntilBlocked();
        QVERIFY(VoiceCapture::recording());
        if (heardMs)
            _timing->step(heardMs);
        // The stop is set while the capture is still held, and only then is it let go. In the
        // other order it could record on beyond heardMs.
        VoiceCapture::stopEarly();
        _timing->release();
        QTRY_VERIFY(recorded->done);
        if (text.isEmpty()) {
            QVERIFY(!recorded->error);
            // The result is a whole WAV: a 44-byte header and 32 bytes for each millisecond, so
            // 32044 bytes after a second.
            QCOMPARE(int(recorded->value->size()), 44 + heardMs * 32);
        } else {
            QCOMPARE(failureText(recorded->error), text);
        }
    }

    void aStopBeforeTheRecordingCancelsIt()
    {
        VoiceCapture::stopEarly();
        auto cancelled = observe(VoiceCapture::record(60000, _timing.get()));
        // Checked without waiting: a recording cancelled in advance is over when record() returns.
        QVERIFY(cancelled->done); // at once, on the UI thread
        QCOMPARE(failureText(cancelled->error), "录音已取消");
        // A new hold clears the way: the same call sequence now records normally.
        VoiceCapture::prepareHold();
        auto recorded = observe(VoiceCapture::record(1000, _timing.get()));
        QTRY_VERIFY(recorded->done);
        QVERIFY(!recorded->error);
    }

    void deviceFailures_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("openResult");
        QTest::addColumn<int>("startResult");
        QTest::addColumn<QString>("text");
        QTest::newRow("no microphone") << 0 << 0 << 0 << "没有可用麦克风。";
        QTest::newRow("open refused") << 1 << 4 << 0 << "无法打开麦克风（系统拒绝或没有设备）。";
        QTest::newRow("start refused") << 1 << 0 << 1 << "录音失败。";
    }
    void deviceFailures()
    {
        DevicelessAudio script;
        script.inputDevices = UINT(QTest::currentDataTag() == QByteArray("no microphone") ? 0 : 1);
        QFETCH(int, openResult);
        QFETCH(int, startResult);
        script.inputOpen = MMRESULT(openResult);
        // In the "start refused" row the open succeeds and only the start fails, so cleanup() also
        // proves that the input opened by then was closed again.
        script.inputStart = MMRESULT(startResult);
        useScript(script);
        auto recorded = observe(VoiceCapture::record(60000, _timing.get()));
        QTRY_VERIFY(recorded->done);
        QTEST(failureText(recorded->error), "text");
    }
};

// No window is needed, but the application object still supplies the event loop that QTRY_VERIFY
// runs while a recording finishes.
QTEST_GUILESS_MAIN(TestVoiceIo)
#include "tst_voice_io.moc"
