/*
 * Plays voice messages and records them through the Windows wave-audio calls, exposing both as
 * coroutines. Playback stays on the UI thread: a session owns the device handle and its buffer, a
 * periodic check notices the end, and settling the session's completion resumes the waiting
 * coroutine, which releases it. Recording runs a blocking loop on a worker thread and shares a
 * mutex-guarded stop request with the UI. In both directions the device must give its buffer back
 * before that memory is freed.
 */
#include "voice_io.h"

#include "voice_wav.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>

namespace tavro {

namespace {

const QString kPlaybackFailed = QStringLiteral("语音播放失败。");
const QString kNoOutput = QStringLiteral("没有可用的音频输出设备。");

// The one playback of the program, and the UI side of recording.
std::shared_ptr<WaveOutSession> activeSession;
// Stays set after a stop until prepareHold clears it, so a stop that comes before record is called
// still cancels that recording. Only the UI side reads it; the worker looks at its own
// CaptureStop.
bool stopRequested = false;
std::shared_ptr<CaptureStop> activeStop; // the running recording's stop request

// The block and byte rates must agree with the other fields: 1 channel, 16000 Hz and 16 bits give
// a 2-byte block and 32000 bytes per second.
WAVEFORMATEX pcmFormat(int channels, int sampleRate, int bitsPerSample)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(channels);
    f.nSamplesPerSec = DWORD(sampleRate);
    f.nBlockAlign = WORD(channels * (bitsPerSample / 8));
    f.nAvgBytesPerSec = DWORD(sampleRate) * f.nBlockAlign;
    f.wBitsPerSample = WORD(bitsPerSample);
    f.cbSize = 0;
    return f;
}

} // namespace

// ---- playback ------------------------------------------------------------------------------

std::shared_ptr<WaveOutSession> WaveOutSession::start(Clock &clock, QByteArrayView bytes)
{
    const std::optional<PcmWav> wav = parsePcmWav(bytes);
    if (!wav)
        throw VoiceError(QStringLiteral("语音格式不支持或播放失败。"));
    if (waveOutGetNumDevs() == 0)
        throw VoiceError(kNoOutput);

    // The constructor is private, which rules out make_shared; shared ownership is still needed
    // for weak_from_this in complete().
    std::shared_ptr<WaveOutSession> session(new WaveOutSession);
    session->_totalBytes = wav->data.size();
    session->_bytesPerSecond = wav->bytesPerSecond();
    try {
        session->_format = pcmFormat(wav->channels, wav->sampleRate, wav->bitsPerSample);
        // A deep copy, because the parsed data only views the caller's bytes while the device
        // reads this buffer until playback ends.
        session->_pcm = wav->data.toByteArray();

        HWAVEOUT handle = nullptr;
        const MMRESULT opened = waveOutOpen(&handle, WAVE_MAPPER, &session->_format, 0, 0, CALLBACK_NULL);
        if (opened == MMSYSERR_BADDEVICEID || opened == MMSYSERR_ALLOCATED || opened == MMSYSERR_NODRIVER)
            throw VoiceError(kNoOutput);
        if (opened != MMSYSERR_NOERROR)
            throw VoiceError(kPlaybackFailed);
        // Stored before the header is prepared, so that release() in the handlers below can close
        // the device if a later step fails.
        session->_handle = handle;

        WAVEHDR &header = session->_header;
        header.lpData = session->_pcm.data();
        header.dwBufferLength = DWORD(session->_totalBytes);
        header.dwBytesRecorded = DWORD(session->_totalBytes);
        header.dwFlags = 0;
        header.dwLoops = 0;
        // Set ahead of the calls so that cleanup unprepares the header even when preparing
        // succeeds and writing fails.
        session->_hasHeader = true;
        if (waveOutPrepareHeader(handle, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR
            || waveOutWrite(handle, &header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            throw VoiceError(kPlaybackFailed);

        WaveOutSession *raw = session.get();
        // The session owns this timer, so capturing a shared pointer would form a cycle that keeps
        // the session alive. The raw pointer relies on the timer being dropped in release(), which
        // the destructor also calls.
        session->_tick = clock.periodic(40, [raw] { raw->onTick(); });
    } catch (const VoiceError &) {
        session->release();
        throw;
    } catch (...) {
        session->release();
        throw VoiceError(kPlaybackFailed);
    }
    return session;
}

WaveOutSession::~WaveOutSession()
{
    release();
}

void WaveOutSession::onTick()
{
    // While paused the position stands still, so there is nothing to check.
    if (_finished || _paused || !_hasHeader)
        return;
    // Either sign is enough. The position is rounded down to milliseconds, so it can stop just
    // short: 32001 bytes at 32000 per second end at 1000 ms, and 32000000 is below 32001000. The
    // driver's done flag then decides.
    const bool ended = (_header.dwFlags & WHDR_DONE)
                       || (_totalBytes >= 1 && positionMs() * _bytesPerSecond >= _totalBytes * 1000);
    if (!ended)
        return;
    _finished = true;
    _tick.reset();
    // Must stay last, since the session may be destroyed by the time it returns. The handle is
    // still open here; the resumed waiter closes it through release().
    complete();
}

qint64 WaveOutSession::positionMs()
{
    if (!_released && _handle && _bytesPerSecond > 0) {
        _time.wType = TIME_BYTES;
        // A device may answer in another unit and change wType to say so; the union must then not
        // be read as bytes.
        if (waveOutGetPosition(_handle, &_time, sizeof(MMTIME)) != MMSYSERR_NOERROR || _time.wType != TIME_BYTES)
            return _lastPositionMs;
        // Widened to 64 bits before the multiplication: 48000 bytes at 32000 per second give 1500
        // ms.
        _lastPositionMs = qint64(_time.u.cb) * 1000 / _bytesPerSecond;
        return _lastPositionMs;
    }
    return _finished ? 0 : _lastPositionMs;
}

void WaveOutSession::pause()
{
    if (_finished || _paused || !_handle)
        return;
    // The flag changes only after the device has accepted, so a failed call leaves the session in
    // its former state and can be repeated.
    if (waveOutPause(_handle) != MMSYSERR_NOERROR)
        throw VoiceError(kPlaybackFailed);
    _paused = true;
}

void WaveOutSession::resume()
{
    if (_finished || !_paused || !_handle)
        return;
    if (waveOutRestart(_handle) != MMSYSERR_NOERROR)
        throw VoiceError(kPlaybackFailed);
    _paused = false;
}

void WaveOutSession::closeHandle()
{
    if (!_handle)
        return;
    // Results are of no use here: the handle is given up either way.
    waveOutReset(_handle);
    if (_hasHeader)
        waveOutUnprepareHeader(_handle, &_header, sizeof(WAVEHDR));
    waveOutClose(_handle);
    _handle = nullptr;
}

void WaveOutSession::stop()
{
    // A playback that ended by itself is finished but still holds its handle, so it passes this
    // test and the device is closed.
    if (_finished && !_handle)
        return;
    _finished = true;
    _paused = false;
    _tick.reset();
    closeHandle();
    _lastPositionMs = 0;
    complete();
}

void WaveOutSession::release()
{
    if (_released)
        return;
    // Set first because complete() can resume playWaveOut, which calls release() again; that inner
    // call then returns at once.
    _released = true;
    _finished = true;
    _tick.reset();
    closeHandle();
    _hasHeader = false;
    // Freed only after closeHandle(), as the device reads from this memory until it is reset.
    _pcm = QByteArray();
    complete();
}

// Completing resumes the playback's waiter, which may drop the last reference to this session.
void WaveOutSession::complete()
{
    if (_done->isSettled())
        return;
    const auto done = _done;
    // Both locals keep their objects alive while resolve() runs the waiter. During destruction the
    // lock yields null, and the copied completion alone carries the call.
    const auto keep = weak_from_this().lock();
    done->resolve();
}

namespace {

// Takes the bytes by value so that the coroutine frame owns them, whatever the caller does after
// the first suspension.
QCoro::Task<void> playWaveOut(Clock &clock, QByteArray bytes)
{
    // The earlier playback is stopped before the new one opens the output. If starting then fails,
    // nothing is active.
    VoicePlayer::stopActive();
    std::shared_ptr<WaveOutSession> session = WaveOutSession::start(clock, bytes);
    activeSession = session;
    const auto done = session->done();
    co_await done->wait();
    // A newer playback may already have taken the slot, and it must not be cleared from here.
    if (activeSession == session)
        activeSession.reset();
    // Needed after a natural end, where the output is still open; after a stop it frees the sample
    // buffer.
    session->release();
}

} // namespace

QCoro::Task<void> VoicePlayer::play(Clock &clock, QByteArray bytes, QString mime)
{
    Q_UNUSED(mime);
    if (bytes.isEmpty())
        throw VoiceError(QStringLiteral("语音内容为空，无法播放。"));
    co_await playWaveOut(clock, std::move(bytes));
}

void VoicePlayer::stopActive()
{
    // The slot is emptied before stop() runs, so code resumed by the completion already sees no
    // active playback.
    if (auto session = std::exchange(activeSession, nullptr))
        session->stop();
}

void VoicePlayer::pauseActive()
{
    if (activeSession)
        activeSession->pause();
}

void VoicePlayer::resumeActive()
{
    if (activeSession)
        activeSession->resume();
}

qint64 VoicePlayer::activePositionMs()
{
    return activeSession ? activeSession->positionMs() : 0;
}

bool VoicePlayer::hasActive()
{
    return activeSession != nullptr;
}

// ---- recording -----------------------------------------------------------------------------

void CaptureStop::request()
{
    {
        // Setting the flag under the lock closes the gap between a waiter's test and its sleep,
        // where a notification would otherwise be lost.
        const std::lock_guard lock(_mutex);
        _requested = true;
    }
    _changed.notify_all();
}

bool CaptureStop::requested() const
{
    const std::lock_guard lock(_mutex);
    return _requested;
}

bool CaptureStop::waitFor(qint64 ms)
{
    std::unique_lock lock(_mutex);
    // The predicate returns at once if the request came earlier, and sends spurious wake-ups back
    // to sleep.
    return _changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _requested; });
}

namespace {

class SystemCaptureTiming final : public CaptureTiming {
public:
    qint64 monotonicMicros() override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void wait(qint64 ms, CaptureStop &stop) override { stop.waitFor(ms); }
};

// What the worker hands back: the file, or the sentence of its failure.
struct Captured {
    QByteArray wav;
    QString error;
    bool cancelled = false;
};

// The blocking capture, on the worker. It shares only `stop` with the UI.
Captured captureWave(int milliseconds, CaptureStop &stop, CaptureTiming &timing)
{
    if (waveInGetNumDevs() == 0)
        return {{}, QStringLiteral("没有可用麦克风。")};
    // A release that came before the worker started: the microphone is not opened at all.
    if (stop.requested())
        return {{}, {}, true};
    // A limit of 100 ms is raised to 400, which takes 400 × 32000 / 1000 = 12800 bytes. The buffer
    // holds the whole limit, so no second one is queued during capture.
    const qint64 limit = std::max(milliseconds, 400);
    QByteArray buffer(qsizetype(limit * kVoiceBytesPerSecond / 1000), '\0');
    WAVEFORMATEX format = pcmFormat(1, kVoiceSampleRate, 16);
    HWAVEIN handle = nullptr;
    if (waveInOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return {{}, QStringLiteral("无法打开麦克风（系统拒绝或没有设备）。")};

    // The header and buffer are locals the device writes to, so every return after the open must
    // first reset and close the handle.
    WAVEHDR header{};
    header.lpData = buffer.data();
    header.dwBufferLength = DWORD(buffer.size());
    bool prepared = false;
    MMRESULT result = waveInPrepareHeader(handle, &header, sizeof(WAVEHDR));
    if (result == MMSYSERR_NOERROR) {
        prepared = true;
        result = waveInAddBuffer(handle, &header, sizeof(WAVEHDR));
    }
    if (result == MMSYSERR_NOERROR)
        result = waveInStart(handle);
    if (result != MMSYSERR_NOERROR) {
        waveInReset(handle);
        if (prepared)
            waveInUnprepareHeader(handle, &header, sizeof(WAVEHDR));
        waveInClose(handle);
        return {{}, QStringLiteral("录音失败。")};
    }

    const qint64 started = timing.monotonicMicros();
    for (;;) {
        // The clock is read again after this test, so the remainder can already be below 1 ms and
        // needs its own exit. Waits are cut to 80 ms, which bounds the delay of a stop even if a
        // CaptureTiming does not wake for it.
        if ((timing.monotonicMicros() - started) / 1000 >= limit || stop.requested())
            break;
        const qint64 remaining = limit - (timing.monotonicMicros() - started) / 1000;
        if (remaining < 1)
            break;
        timing.wait(std::min<qint64>(remaining, 80), stop);
    }

    waveInStop(handle);
    waveInReset(handle);
    // Read after stop and reset, when the device is done with the header and the byte count is
    // final.
    const DWORD recorded = header.dwBytesRecorded;
    waveInUnprepareHeader(handle, &header, sizeof(WAVEHDR));
    waveInClose(handle);
    // 64 bytes are 32 samples, or 2 ms of sound.
    if (recorded < 64)
        return {{}, QStringLiteral("未采集到麦克风数据。")};
    return {pcmWav(QByteArrayView(buffer).first(recorded)), {}};
}

// Captures block for up to a minute: they get threads of their own, not the shared pool's.
QThreadPool &capturePool()
{
    // Never deleted: the pool's destructor would wait for running captures at program exit. Two
    // threads let a new recording begin while an earlier one is still closing its device.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(10'000);
        return p;
    }();
    return *pool;
}

} // namespace

CaptureTiming &systemCaptureTiming()
{
    static SystemCaptureTiming timing;
    return timing;
}

QCoro::Task<QByteArray> VoiceCapture::record(int milliseconds, CaptureTiming *timing)
{
    // Shared with the worker's lambda, so the request outlives whichever side finishes first.
    auto stop = std::make_shared<CaptureStop>();
    if (stopRequested)
        throw VoiceCancelled();
    activeStop = stop;
    // The worker uses this pointer directly, so a timing passed in must live until the capture has
    // returned.
    CaptureTiming *clock = timing ? timing : &systemCaptureTiming();
    Captured captured;
    try {
        QFuture<Captured> worker = QtConcurrent::run(&capturePool(), [milliseconds, stop, clock] {
            try {
                return captureWave(milliseconds, *stop, *clock);
            } catch (...) {
                // Memory for the buffer, or the system refusing in a way of its own.
                return Captured{{}, QString()};
            }
        });
        captured = co_await worker;
    } catch (...) {
        captured = Captured{{}, QString()};
    }
    // Cleared only if it is still this recording's request, since a later record() call may have
    // replaced it during the wait.
    if (activeStop == stop)
        activeStop.reset();
    if (captured.cancelled)
        throw VoiceCancelled();
    if (captured.wav.isEmpty())
        throw VoiceError(captured.error.isEmpty() ? QStringLiteral("录音失败，请检查麦克风权限。") : captured.error);
    co_return QByteArray(captured.wav);
}

void VoiceCapture::stopEarly()
{
    stopRequested = true;
    if (activeStop)
        activeStop->request();
}

void VoiceCapture::prepareHold()
{
    stopRequested = false;
}

bool VoiceCapture::recording()
{
    // True from the moment record() queues the capture, so also before the microphone is open and
    // until the worker's result has been taken up.
    return activeStop != nullptr;
}

} // namespace tavro
