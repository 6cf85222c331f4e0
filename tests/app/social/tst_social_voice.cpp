// Voice messages in the social controller: hold-to-talk recording and its releases, and the
// playback state of voice messages.

#include "voice_fixture.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

// Each test builds its own VoiceFixture. Its road takes the place of the transfers: sent collects
// uploads, cache holds bytes already present, server answers a download at once, and held keeps
// one pending until the test resolves it. Time moves only by hand, through f.timing for a gated
// recording and f.clock for playback, so the tests can expect exact durations and positions.
class TestSocialVoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Runs after every test and every data row. The input may still be closing on the
        // capture's worker, so it is waited for; the output has to be closed already.
        QTRY_COMPARE(tavro::win32::openWaveInHandles(), 0);
        QCOMPARE(tavro::win32::openWaveOutHandles(), 0);
    }

    // The hold as the composer ends it: how long the microphone heard, and the release.
    void holdTable_data()
    {
        QTest::addColumn<int>("heardMs");     // -1: never released, the limit ends it
        QTest::addColumn<int>("release");     // 0 send, 1 discard, 2 discard at once
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("inputOpen");
        QTest::addColumn<qint64>("sentDuration"); // 0: nothing sent
        QTest::addColumn<QString>("error");
        QTest::newRow("released after 2 s sends") << 2000 << 0 << QString() << 0 << qint64(2000) << QString();
        // With no gate and no release the capture runs to its own limit, and what it heard is
        // still sent: 60,000 ms, or 44 + 1,920,000 bytes.
        QTest::newRow("held to the minute") << -1 << 0 << QString() << 0 << qint64(60000) << QString();
        // The reason given with a discard becomes the error text; the next row has none and so
        // ends silently.
        QTest::newRow("too short") << 500 << 1 << "说话时间太短" << 0 << qint64(0) << "说话时间太短";
        QTest::newRow("slid away") << 2000 << 1 << QString() << 0 << qint64(0) << QString();
        // Cancels straight after the start, without waiting for the capture to block, so the
        // release can come before the microphone is open.
        QTest::newRow("released before the microphone was ready") << 0 << 2 << "说话时间太短" << 0 << qint64(0) << "说话时间太短";
        // This release asks to send, but 1 ms of sound is not enough: nothing goes out and the
        // user gets an error instead.
        QTest::newRow("too little sound") << 1 << 0 << QString() << 0 << qint64(0) << "未采集到麦克风数据。";
        // A nonzero wave result makes opening fail, so the capture never reaches the gate and the
        // test must not wait for it there.
        QTest::newRow("microphone refused") << 0 << 0 << QString() << 4 << qint64(0) << "无法打开麦克风（系统拒绝或没有设备）。";
    }
    void holdTable()
    {
        QFETCH(int, heardMs);
        QFETCH(int, release);
        QFETCH(QString, reason);
        QFETCH(int, inputOpen);
        QFETCH(qint64, sentDuration);
        tavro::win32::DevicelessAudio script;
        script.inputOpen = MMRESULT(inputOpen);
        // The row that runs to the limit goes ungated, since nobody would step it.
        VoiceFixture f(heardMs >= 0, script);
        // Seeds an old error so that rows expecting an empty one prove that a new hold clears it.
        f.social->setErrorText("earlier failure");

        auto hold = observe(f.social->voiceRecorder().startHold());
        // A capture that ended on the worker before it was awaited ends the hold at once.
        if (!hold->done) {
            QVERIFY(f.voice().voiceHoldActive());
            QVERIFY(f.social->voiceRecorder().isRecording());
            QVERIFY(f.social->errorText().isNull());
        }
        if (release == 2) {
            f.social->voiceRecorder().cancelHold(reason);
        } else if (heardMs >= 0 && inputOpen == 0) {
            // The capture has to be waiting at the gate before the step, or the milliseconds heard
            // would depend on thread timing.
            f.timing->waitUntilBlocked();
            if (heardMs)
                f.timing->step(heardMs);
            // Ends the hold while the gate is still closed, so no sound beyond heardMs can be
            // added.
            if (release == 0)
                f.social->voiceRecorder().stopHold();
            else
                f.social->voiceRecorder().cancelHold(reason);
        }
        // Opens the gate on every path; a cancelled capture may also be waiting there and has to
        // finish before the hold can.
        f.timing->release();
        QTRY_VERIFY(hold->done);
        // Failures such as a refused microphone reach the user through errorText, and the hold
        // itself completes without an exception.
        QVERIFY(!hold->error);

        QCOMPARE(int(f.road.sent.size()), sentDuration ? 1 : 0);
        if (sentDuration) {
            const auto &sent = f.road.sent.first();
            QCOMPARE(sent.durationMs, sentDuration);
            QCOMPARE(sent.filename, "voice.wav");
            QCOMPARE(sent.mime, "audio/wav");
            // For the 2 s row this is 44 + 2000 * 32 = 64,044 bytes.
            QCOMPARE(qint64(sent.bytes.size()), 44 + sentDuration * 32);
        }
        QTEST(f.social->errorText(), "error");
        QVERIFY(!f.voice().voiceHoldActive());
        QVERIFY(!f.voice().recordingVoice());
        // The discard mark has to be gone after a cancelled hold as well, so that it cannot carry
        // over to the next one.
        QVERIFY(!f.voice().voiceDiscarded());
    }

    // The second call completes at once while the first goes on recording, and a single release
    // then yields a single message.
    void aSecondPressWhileRecordingDoesNothing()
    {
        VoiceFixture f(true);
        auto first = observe(f.social->beginVoiceHold());
        auto second = observe(f.social->beginVoiceHold());
        QVERIFY(second->done);
        f.timing->waitUntilBlocked();
        f.timing->step(1000);
        f.social->endVoiceHold(true);
        QTRY_VERIFY(first->done);
        QCOMPARE(int(f.road.sent.size()), 1);
    }

    void noHoldWithoutAnOpenConversation()
    {
        VoiceFixture f;
        f.social->setOpenConversationId(QString());
        auto hold = observe(f.social->beginVoiceHold());
        QVERIFY(hold->done);
        QVERIFY(!f.voice().voiceHoldActive());
        // Checked without waiting: the hold is turned away before any input is opened.
        QCOMPARE(tavro::win32::openWaveInHandles(), 0);
    }

    void aFailedSendShowsTheServersSentence()
    {
        VoiceFixture f(true);
        // The exception's sentence reaches the user word for word, without the status code 507.
        f.road.sendFailure = std::make_exception_ptr(ApiException("上传失败：空间不足", 507));
        auto hold = observe(f.social->beginVoiceHold());
        f.timing->waitUntilBlocked();
        f.timing->step(1500);
        f.social->endVoiceHold(true);
        QTRY_VERIFY(hold->done);
        QCOMPARE(f.social->errorText(), "上传失败：空间不足");
        QVERIFY(!f.voice().recordingVoice());
    }

    // A session that ends while its microphone records stops the recording at once and
    // sends nothing.
    void releasingTheControllerEndsTheRecording()
    {
        VoiceFixture f(true);
        auto hold = observe(f.social->beginVoiceHold());
        f.timing->waitUntilBlocked();
        f.timing->step(1000);
        // The capture is blocked with its input open, which gives the later drop to zero its
        // meaning.
        QCOMPARE(tavro::win32::openWaveInHandles(), 1);
        // The first release is the controller's own and ends its work; the second makes the smart
        // pointer give up ownership, so the fixture does not delete the controller a second time.
        f.social->release();
        (void)f.social.release(); // deleted by itself once its work ends
        QTRY_COMPARE(tavro::win32::openWaveInHandles(), 0); // the gate is still closed
        QTRY_VERIFY(hold->done);
        QCOMPARE(int(f.road.sent.size()), 0);
        // Deferred deletes are not handled by a plain event pass outside an event loop, so they
        // are sent explicitly here, while the fixture is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- playback ----

    void playFollowsPositionPausesAndEnds()
    {
        VoiceFixture f;
        // 64,000 bytes at 32 per millisecond give 2000 ms.
        f.road.cache["a1"] = pcmWav(QByteArray(64000, '\0')); // 2 s
        auto played = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 2000)));
        QCOMPARE(f.voice().playingVoiceId(), "a1");
        QCOMPARE(f.voice().voiceDurationMs(), qint64(2000));
        // Created after playback has started, so it counts position updates and not the start
        // itself.
        QSignalSpy voiceChanges(f.social->voice(), &SocialPart::changed);
        // The position is refreshed in ticks: those at 100 and 200 ms fall within 250 ms, giving
        // position 200 and two signals.
        f.clock.advance(250);
        QCOMPARE(f.voice().voicePositionMs(), qint64(200));
        QCOMPARE(int(voiceChanges.size()), 2); // one per tick that moved

        // A tap pauses at the position heard, a second one resumes.
        f.clock.advance(30);
        // Pausing reads the exact position, 250 + 30 = 280 ms, and not the last tick.
        auto pause = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 2000)));
        QVERIFY(pause->done);
        QVERIFY(f.voice().voicePaused());
        QCOMPARE(f.voice().voicePositionMs(), qint64(280));
        const int before = int(voiceChanges.size());
        f.clock.advance(5000);
        QCOMPARE(f.voice().voicePositionMs(), qint64(280));
        QCOMPARE(int(voiceChanges.size()), before);
        // The first call stands for the whole playback and stays pending through a pause, while
        // the calls that pause and resume complete at once.
        QVERIFY(!played->done);
        auto resume = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 2000)));
        QVERIFY(resume->done);
        QVERIFY(!f.voice().voicePaused());

        // 280 + 1800 = 2080 ms, past the 2000 ms end; the position then returns to zero.
        f.clock.advance(1800);
        QVERIFY(played->done);
        QVERIFY(f.voice().playingVoiceId().isNull());
        QCOMPARE(f.voice().voicePositionMs(), qint64(0));
        QVERIFY(f.road.downloads.isEmpty());
    }

    void durationFromTheRecordingWhenTheAttachmentHasNone()
    {
        VoiceFixture f;
        f.road.cache["a1"] = pcmWav(QByteArray(48000, '\0'));
        auto played = observe(f.social->playVoiceAttachment(voiceAttachment("a1")));
        // Derived from the sound data, 48,000 / 32 = 1500 ms, as the attachment carries no
        // duration.
        QCOMPARE(f.voice().voiceDurationMs(), qint64(1500));
        f.social->stopVoicePlayback();
        QVERIFY(played->done);
    }

    // Without cached bytes the voice message is fetched first; a second message started
    // meanwhile drops the first one's download.
    void downloadThenPlayAndASecondMessageWins()
    {
        VoiceFixture f;
        auto firstBytes = Completion<QByteArray>::create();
        // Keeps the first download open, so the second message can start in the middle of it.
        f.road.held["a1"] = firstBytes;
        f.road.server["a2"] = pcmWav(QByteArray(32000, '\0'));
        auto first = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 1000)));
        QCOMPARE(f.road.status, "正在加载语音");
        f.road.lastProgress(40);
        QCOMPARE(f.road.percent, 40);

        auto second = observe(f.social->playVoiceAttachment(voiceAttachment("a2", 1000)));
        QCOMPARE(f.voice().playingVoiceId(), "a2");
        QCOMPARE(f.road.status, QString());
        QCOMPARE(f.road.percent, 100);
        QVERIFY(f.road.cache.contains("a2"));

        // The late answer completes the first call, but its bytes are neither cached nor played,
        // so the second message is undisturbed.
        firstBytes->resolve(pcmWav(QByteArray(32000, '\0')));
        QVERIFY(first->done);
        QCOMPARE(f.voice().playingVoiceId(), "a2");
        QVERIFY(!f.road.cache.contains("a1"));
        f.clock.advance(1000);
        QVERIFY(second->done);
        QVERIFY(f.voice().playingVoiceId().isNull());
    }

    void playbackFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outputDevices");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty download") << QByteArray() << 1 << "语音内容为空，无法播放。";
        QTest::newRow("not a WAV") << QByteArray("OggS and more") << 1 << "语音格式不支持或播放失败。";
        // The WAV itself is valid, so this row fails only when the output is to be opened.
        QTest::newRow("no speaker") << pcmWav(QByteArray(3200, '\0')) << 0 << "没有可用的音频输出设备。";
    }
    void playbackFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outputDevices);
        tavro::win32::DevicelessAudio script;
        script.outputDevices = UINT(outputDevices);
        VoiceFixture f(false, script);
        f.road.server["a1"] = bytes;
        QSignalSpy voiceChanges(f.social->voice(), &SocialPart::changed);
        auto played = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 1000)));
        QVERIFY(played->done);
        QVERIFY(!played->error);
        QTEST(f.social->errorText(), "error");
        QVERIFY(f.voice().playingVoiceId().isNull());
        QCOMPARE(f.road.status, QString());
        // A failed load resets the percentage to 0, whereas a successful one leaves it at 100.
        QCOMPARE(f.road.percent, 0);
        QCOMPARE(int(voiceChanges.size()), 0); // it never showed as playing
    }

    void stopClearsThePlaybackAndTheLoadingLine()
    {
        VoiceFixture f;
        f.road.held["a1"] = Completion<QByteArray>::create();
        auto loading = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 1000)));
        QCOMPARE(f.road.status, "正在加载语音");
        f.social->stopVoicePlayback();
        QCOMPARE(f.road.status, QString());
        // Bytes that arrive after the stop must not start a player.
        f.road.held["a1"]->resolve(pcmWav(QByteArray(32000, '\0')));
        QVERIFY(loading->done);
        QVERIFY(!VoicePlayer::hasActive());

        f.road.cache["a2"] = pcmWav(QByteArray(32000, '\0'));
        auto played = observe(f.social->playVoiceAttachment(voiceAttachment("a2", 1000)));
        QSignalSpy changes(f.social.get(), &SocialController::changed);
        // With true the change signal is postponed to the event loop, so the caller finishes its
        // current work before listeners react.
        f.social->stopVoicePlayback(true);
        QVERIFY(played->done);
        QVERIFY(f.voice().playingVoiceId().isNull());
        QCOMPARE(int(changes.size()), 0); // announced right after the current work
        QTRY_COMPARE(int(changes.size()), 1);
    }

    void expiredVoiceDoesNothing()
    {
        VoiceFixture f;
        // The last argument marks the attachment as expired, which ends the call before any
        // download.
        auto played = observe(f.social->playVoiceAttachment(voiceAttachment("a1", 1000, true)));
        QVERIFY(played->done);
        QVERIFY(f.road.downloads.isEmpty());
        QVERIFY(f.voice().playingVoiceId().isNull());
    }
};

QTEST_GUILESS_MAIN(TestSocialVoice)
#include "tst_social_voice.moc"
