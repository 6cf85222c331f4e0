// The wave-audio functions of our Win32 layer: the Windows rules on the device-less backend
// (devices and open results from the script, position by the clock, DONE at the end, capture
// by time), and a short playback on ALSA where the machine has a sound card.

#include "win32/win32.h"
#include "win32/win32_wave.h"

#include <QTest>

#include <cstring>
#include <vector>

using namespace tavro::win32;

namespace {

// The two derived fields must agree with the others. 16-bit mono at 16 kHz gives blocks of 2 bytes
// and 32000 bytes a second, the numbers behind most positions below.
WAVEFORMATEX format(int channels, int rate, int bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(rate);
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = DWORD(rate) * f.nBlockAlign;
    f.wBitsPerSample = WORD(bits);
    return f;
}

// A header over `buffer`, not yet prepared.
WAVEHDR headerOver(std::vector<char> &buffer)
{
    WAVEHDR header{};
    header.lpData = buffer.data();
    header.dwBufferLength = DWORD(buffer.size());
    return header;
}

// Opens an output for `f` and starts `header` (over `pcm`) playing on it.
bool startPlaying(const WAVEFORMATEX &f, std::vector<char> &pcm, HWAVEOUT &out, WAVEHDR &header)
{
    // The header points into the caller's samples and is itself passed to the device, so both must
    // stay where they are, and the vector must not be resized, until the header is unprepared. The
    // steps stop at the first refusal.
    header = headerOver(pcm);
    return waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR
           && waveOutPrepareHeader(out, &header, sizeof header) == MMSYSERR_NOERROR
           && waveOutWrite(out, &header, sizeof header) == MMSYSERR_NOERROR;
}

} // namespace

class TestWin32Wave : public QObject {
    Q_OBJECT

    std::int64_t _now = 0; // the device-less backend's time, in microseconds

    // Installs a script with the test's own clock in place of any it came with. Time stands still
    // until a test changes _now, so positions can be compared exactly.
    void useScript(DevicelessAudio script = {})
    {
        script.monotonicMicros = [this] { return _now; };
        useDevicelessWaveAudio(script);
    }

private Q_SLOTS:
    // The default script also replaces one that the test before may have installed, including the
    // real sound system.
    void init()
    {
        _now = 0;
        useScript();
    }
    // Runs after each test and data row: every handle that was opened must have been closed again,
    // for output and input alike.
    void cleanup() { QCOMPARE(openWaveOutHandles() + openWaveInHandles(), 0); }
    void cleanupTestCase() { useSystemWaveAudio(); }

    // The scripted column is the result the device gives on opening, 0 for success. The rejected
    // formats have a working device, and the missing or taken devices get a valid format, so each
    // row has one reason to fail.
    void openFollowsScriptAndFormat_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("scripted");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("expected");
        QTest::newRow("16-bit mono 16 kHz") << 1 << 0 << 1 << 16000 << 16 << 0;
        QTest::newRow("8-bit stereo 96 kHz") << 1 << 0 << 2 << 96000 << 8 << 0;
        QTest::newRow("24-bit") << 1 << 0 << 1 << 16000 << 24 << int(WAVERR_BADFORMAT);
        QTest::newRow("three channels") << 1 << 0 << 3 << 16000 << 16 << int(WAVERR_BADFORMAT);
        QTest::newRow("no device") << 0 << 0 << 1 << 16000 << 16 << int(MMSYSERR_NODRIVER);
        QTest::newRow("device taken") << 1 << int(MMSYSERR_ALLOCATED) << 1 << 16000 << 16 << int(MMSYSERR_ALLOCATED);
        QTest::newRow("driver error") << 1 << int(MMSYSERR_ERROR) << 1 << 16000 << 16 << int(MMSYSERR_ERROR);
    }
    void openFollowsScriptAndFormat()
    {
        QFETCH(int, devices);
        QFETCH(int, scripted);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(int, expected);
        DevicelessAudio script;
        // Output and input get the same script, since both must answer with the same code.
        script.outputDevices = script.inputDevices = UINT(devices);
        script.outputOpen = script.inputOpen = MMRESULT(scripted);
        useScript(script);
        QCOMPARE(waveOutGetNumDevs(), UINT(devices));
        QCOMPARE(waveInGetNumDevs(), UINT(devices));

        const WAVEFORMATEX f = format(channels, rate, bits);
        HWAVEOUT out = nullptr;
        HWAVEIN in = nullptr;
        QCOMPARE(int(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL)), expected);
        QCOMPARE(int(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL)), expected);
        // A refused open must leave the handle null; a successful one must set it.
        QCOMPARE(out != nullptr, expected == 0);
        if (out)
            QCOMPARE(waveOutClose(out), MMSYSERR_NOERROR);
        if (in)
            QCOMPARE(waveInClose(in), MMSYSERR_NOERROR);
    }

    // One second of 16-bit mono at 16 kHz: the position follows the clock in whole blocks,
    // stands still while paused, and the header is DONE once all of it has been heard.
    void playbackFollowsTheClock()
    {
        const WAVEFORMATEX f = format(1, 16000, 16);
        std::vector<char> pcm(32000);
        HWAVEOUT out = nullptr;
        QCOMPARE(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        WAVEHDR header = headerOver(pcm);
        // A header must be prepared before it is written. The refused write leaves the device
        // usable for the proper order that follows.
        QCOMPARE(waveOutWrite(out, &header, sizeof header), WAVERR_UNPREPARED);
        QCOMPARE(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);

        // The device may answer in another unit than the one asked for, so the type is checked
        // again after the call. Any failure gives the largest DWORD, which no expected position
        // equals.
        const auto position = [&] {
            MMTIME time{};
            time.wType = TIME_BYTES;
            if (waveOutGetPosition(out, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_BYTES)
                return DWORD(-1);
            return time.u.cb;
        };
        // At 32000 bytes a second, 3125 microseconds are exactly 100 bytes.
        _now = 3125; // 100 bytes
        QCOMPARE(position(), DWORD(100));
        _now = 3140; // 100.48 bytes: whole samples only
        QCOMPARE(position(), DWORD(100));
        QCOMPARE(waveOutPause(out), MMSYSERR_NOERROR);
        // Almost half a second passes during the pause and must not count.
        _now = 500'000;
        QCOMPARE(position(), DWORD(100));
        QCOMPARE(waveOutRestart(out), MMSYSERR_NOERROR);
        // A quarter second after the restart adds 8000 bytes to the 100 from before the pause.
        _now = 500'000 + 250'000;
        QCOMPARE(position(), DWORD(100 + 8000));
        // The header is still queued with most of its 32000 bytes unheard, so it can neither be
        // unprepared nor the device closed. Both refusals leave everything in place, and playback
        // goes on.
        QCOMPARE(waveOutUnprepareHeader(out, &header, sizeof header), WAVERR_STILLPLAYING);
        QCOMPARE(waveOutClose(out), WAVERR_STILLPLAYING);
        QVERIFY(!(header.dwFlags & WHDR_DONE));
        // Ten seconds would be 320000 bytes, but the position stops at the 32000 that were
        // written.
        _now = 10'000'000;
        QCOMPARE(position(), DWORD(32000));
        QVERIFY(header.dwFlags & WHDR_DONE);

        // The position in another unit the device keeps, and one it does not.
        MMTIME ms{};
        ms.wType = TIME_MS;
        QCOMPARE(waveOutGetPosition(out, &ms, sizeof ms), MMSYSERR_NOERROR);
        // 32000 bytes at 32000 bytes a second are 1000 milliseconds.
        QCOMPARE(ms.u.ms, DWORD(1000));
        MMTIME smpte{};
        // Asking for a unit the device does not keep is no error: the call succeeds and changes
        // the type to the unit it used. Callers must therefore read wType before they read the
        // value.
        smpte.wType = 0x08;
        QCOMPARE(waveOutGetPosition(out, &smpte, sizeof smpte), MMSYSERR_NOERROR);
        QCOMPARE(smpte.wType, TIME_BYTES);

        // Now that the header is done the same two calls succeed, header first and device second.
        // The handle is invalid from then on.
        QCOMPARE(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveOutClose(out), MMSYSERR_NOERROR);
        QCOMPARE(waveOutClose(out), MMSYSERR_INVALHANDLE);
    }

    // The buffer holds one second of 16-bit stereo, 44100 blocks of 4 bytes, and the reset comes
    // after a tenth of it. The header must come back as done and out of the queue, or it could not
    // be unprepared and the device not closed.
    void resetEndsPlaybackAtOnce()
    {
        const WAVEFORMATEX f = format(2, 44100, 16);
        std::vector<char> pcm(44100 * 4);
        HWAVEOUT out = nullptr;
        WAVEHDR header{};
        QVERIFY(startPlaying(f, pcm, out, header));
        _now = 100'000;
        QCOMPARE(waveOutReset(out), MMSYSERR_NOERROR);
        QVERIFY(header.dwFlags & WHDR_DONE);
        QVERIFY(!(header.dwFlags & WHDR_INQUEUE));
        QCOMPARE(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveOutClose(out), MMSYSERR_NOERROR);
    }

    // Capture records for as long as the clock runs between start and stop, at most the
    // buffer, and hands back a sound (not silence).
    void captureRecordsByTime_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<int>("recorded");
        // A quarter second is 4000 samples of 2 bytes. 90 microseconds are 1.44 samples, of which
        // only the whole one counts. Five seconds would be 160000 bytes, but the buffer ends at
        // 64000.
        QTest::newRow("a quarter second") << qint64(250'000) << 8000;
        QTest::newRow("a sample and a bit") << qint64(90) << 2;
        QTest::newRow("longer than the buffer") << qint64(5'000'000) << 64000;
    }
    void captureRecordsByTime()
    {
        QFETCH(qint64, micros);
        QFETCH(int, recorded);
        const WAVEFORMATEX f = format(1, 16000, 16);
        std::vector<char> buffer(64000);
        HWAVEIN in = nullptr;
        QCOMPARE(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        WAVEHDR header = headerOver(buffer);
        QCOMPARE(waveInPrepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveInAddBuffer(in, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveInStart(in), MMSYSERR_NOERROR);
        _now += micros;
        // The device cannot be closed while it still holds the buffer. Stop ends the recording and
        // reset hands back whatever is queued, also a buffer that is only partly filled.
        QCOMPARE(waveInClose(in), WAVERR_STILLPLAYING);
        QCOMPARE(waveInStop(in), MMSYSERR_NOERROR);
        QCOMPARE(waveInReset(in), MMSYSERR_NOERROR);
        QCOMPARE(int(header.dwBytesRecorded), recorded);
        QVERIFY(header.dwFlags & WHDR_DONE);
        // The buffer started as zeros, so any other value came from the capture. The single sample
        // of the short row may well be zero and is not checked.
        if (recorded > 100)
            QVERIFY(std::any_of(buffer.begin(), buffer.begin() + recorded, [](char c) { return c != 0; }));
        QCOMPARE(waveInUnprepareHeader(in, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveInClose(in), MMSYSERR_NOERROR);
    }

    // A device can open and still refuse to record. The handle stays valid after that and must be
    // closed as usual.
    void scriptedStartRefusal()
    {
        DevicelessAudio script;
        script.inputStart = MMSYSERR_ERROR;
        useScript(script);
        const WAVEFORMATEX f = format(1, 16000, 16);
        HWAVEIN in = nullptr;
        QCOMPARE(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        QCOMPARE(waveInStart(in), MMSYSERR_ERROR);
        QCOMPARE(waveInClose(in), MMSYSERR_NOERROR);
    }

    // A real device, where there is one: a tenth of a second of silence plays to its end.
    void alsaPlaysWhereThereIsACard()
    {
        // Replaces the device-less backend that init installed; the choice of the real one depends
        // on the machine.
        useSystemWaveAudio();
        if (waveAudioBackend() != WaveAudioBackend::Alsa)
            QSKIP("no sound card on this machine");
        const WAVEFORMATEX f = format(1, 16000, 16);
        // 3200 bytes are 1600 samples of 2 bytes, a tenth of a second at 16 kHz.
        std::vector<char> pcm(3200);
        HWAVEOUT out = nullptr;
        WAVEHDR header{};
        QVERIFY(startPlaying(f, pcm, out, header));
        // The lambda is called anew on each try, so each one asks for the position and then looks
        // at the flag. Real time passes here, hence the limit of five seconds for a tenth of a
        // second of sound.
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            MMTIME time{};
            time.wType = TIME_BYTES;
            waveOutGetPosition(out, &time, sizeof time);
            return (header.dwFlags & WHDR_DONE) != 0;
        }(), 5000);
        QCOMPARE(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        QCOMPARE(waveOutClose(out), MMSYSERR_NOERROR);
    }
};

QTEST_GUILESS_MAIN(TestWin32Wave)
#include "tst_win32_wave.moc"
