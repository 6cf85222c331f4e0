// The ALSA wave-audio backend: the "default" PCM devices. All calls on one PCM handle are made
// by the stream's own thread once it runs; the wave functions only set flags and read what the
// thread last measured.

#include "win32_wave_backend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavro::win32::wave {

namespace {

// Plays and records through ALSA, with one worker thread for each buffer. openPcm yields a
// configured handle, which the stream object then owns and closes. The worker moves the buffer in
// chunks of about 20 ms, straight from or into the caller's memory, so that memory must stay valid
// until the worker has ended. Starting, resetting and stopping all join the previous worker first,
// which is why the plain fields can be set without a lock.
constexpr unsigned kLatencyMicros = 100'000;

// Starting from -1, snd_card_next gives the first card, and it sets -1 again after the last. Cards
// numbered 0 and 2 count as 2.
int cardCount()
{
    int card = -1;
    int count = 0;
    while (snd_card_next(&card) == 0 && card >= 0)
        ++count;
    return count;
}

// ALSA returns negated errno values, so -EBUSY becomes MMSYSERR_ALLOCATED. EINVAL, from the open
// or the parameters, is reported as a bad format.
MMRESULT openResult(int error)
{
    switch (-error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return MMSYSERR_BADDEVICEID;
    case EBUSY:
        return MMSYSERR_ALLOCATED;
    case EINVAL:
        return WAVERR_BADFORMAT;
    default:
        return MMSYSERR_ERROR;
    }
}

MMRESULT openPcm(snd_pcm_stream_t direction, const Format &format, snd_pcm_t *&pcm)
{
    if (const int err = snd_pcm_open(&pcm, "default", direction, 0); err < 0)
        return openResult(err);
    // Wave data is unsigned at 8 bits and signed little-endian at 16.
    const snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample when the hardware lacks the rate.
    if (const int err = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED,
                                           unsigned(format.channels), unsigned(format.sampleRate), 1,
                                           kLatencyMicros);
        err < 0) {
        // The caller takes ownership only on success, so the handle is closed here.
        snd_pcm_close(pcm);
        pcm = nullptr;
        return openResult(err);
    }
    return MMSYSERR_NOERROR;
}

// `_mutex` guards `_paused` and `_stopping` while the worker runs. `_length` and `_heard` are
// atomic because both sides use them; `_written` belongs to the worker.
class AlsaOutput final : public OutputStream {
public:
    AlsaOutput(snd_pcm_t *pcm, Format format) : _pcm(pcm), _format(format) {}
    ~AlsaOutput() override
    {
        reset();
        snd_pcm_close(_pcm);
    }

    MMRESULT play(const BYTE *data, DWORD length) override
    {
        // Needed even if the last buffer ended by itself: assigning to a std::thread that is still
        // joinable terminates the program.
        reset();
        _data = data;
        _length = length;
        _written = 0;
        _heard = 0;
        _stopping = false;
        _paused = false;
        _thread = std::thread([this] { run(); });
        return MMSYSERR_NOERROR;
    }
    // Only raises the flag. The worker sees it after its current write, or within about 10 ms when
    // it is waiting for the device to drain.
    MMRESULT pause() override
    {
        const std::lock_guard lock(_mutex);
        _paused = true;
        return MMSYSERR_NOERROR;
    }
    MMRESULT resume() override
    {
        {
            const std::lock_guard lock(_mutex);
            _paused = false;
        }
        _wake.notify_all();
        return MMSYSERR_NOERROR;
    }
    // Wakes a paused worker; one that is blocked in a write is joined when that write returns. The
    // position goes back to 0.
    void reset() override
    {
        {
            const std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        if (_thread.joinable())
            _thread.join();
        _length = 0;
        _heard = 0;
    }
    DWORD playedBytes() override { return _heard.load(); }

private:
    // What has been heard: what was written less what still waits in the device.
    void measure()
    {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(_pcm, &delay) < 0)
            delay = 0;
        const std::int64_t waiting = std::int64_t(std::max<snd_pcm_sframes_t>(delay, 0)) * _format.blockAlign();
        _heard = DWORD(std::clamp<std::int64_t>(std::int64_t(_written) - waiting, 0, _written));
    }

    // The lock is released around each ALSA call, so pause, resume and reset do not wait for the
    // device to get the mutex.
    void run()
    {
        // Dividing first keeps whole frames: 44100 / 50 = 882 frames, 3528 bytes with a block of
        // 4.
        const DWORD chunk = DWORD(_format.sampleRate / 50 * _format.blockAlign()); // 20 ms
        std::unique_lock lock(_mutex);
        while (!_stopping) {
            if (_paused) {
                // What waits in the device is dropped and played again after the pause.
                lock.unlock();
                // Measured before the drop, which empties the device and with it the delay.
                measure();
                snd_pcm_drop(_pcm);
                _written = _heard;
                lock.lock();
                _wake.wait(lock, [this] { return !_paused || _stopping; });
                if (_stopping)
                    break;
                lock.unlock();
                // A dropped PCM takes no data until it is prepared again.
                snd_pcm_prepare(_pcm);
                lock.lock();
                continue;
            }
            lock.unlock();
            if (_written < _length) {
                const DWORD bytes = std::min(chunk, _length - _written);
                // ALSA counts in frames and may take fewer than offered; `_written` advances by
                // what it took. After a recovered error it stays put, and the same chunk is tried
                // again.
                const snd_pcm_sframes_t frames
                    = snd_pcm_writei(_pcm, _data + _written, bytes / DWORD(_format.blockAlign()));
                if (frames < 0) {
                    if (snd_pcm_recover(_pcm, int(frames), 1) < 0) {
                        _heard = _length.load(); // the device is gone: the buffer counts as played
                        lock.lock();
                        break;
                    }
                } else {
                    _written += DWORD(frames) * DWORD(_format.blockAlign());
                }
                measure();
                lock.lock();
            } else {
                measure();
                if (_heard >= _length) {
                    lock.lock();
                    break;
                }
                lock.lock();
                // Nothing signals that the device has drained, so the position is polled every 10
                // ms; reset cuts the wait short.
                _wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return _stopping || _paused; });
            }
        }
        // Each way out of the loop arrives here with the lock held.
        lock.unlock();
        snd_pcm_drop(_pcm);
        snd_pcm_prepare(_pcm);
    }

    snd_pcm_t *_pcm;
    Format _format;
    const BYTE *_data = nullptr;
    std::atomic<DWORD> _length = 0;
    DWORD _written = 0;
    std::atomic<DWORD> _heard = 0;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _paused = false;
    bool _stopping = false;
    std::thread _thread;
};

// The buffer fields belong to the worker while it runs and are read elsewhere only after the join;
// `_stopping` alone crosses threads, so it is atomic.
class AlsaInput final : public InputStream {
public:
    AlsaInput(snd_pcm_t *pcm, Format format) : _pcm(pcm), _format(format) {}
    ~AlsaInput() override
    {
        stop();
        snd_pcm_close(_pcm);
    }

    MMRESULT start(BYTE *buffer, DWORD length) override
    {
        stop();
        _buffer = buffer;
        _length = length;
        _recorded = 0;
        _stopping = false;
        // The worker ends by dropping the PCM, so it must be prepared before each recording.
        if (snd_pcm_prepare(_pcm) < 0)
            return MMSYSERR_ERROR;
        _thread = std::thread([this] { run(); });
        return MMSYSERR_NOERROR;
    }
    // Waits for the read in progress, usually one chunk. The count is kept, so a second call
    // returns the same number.
    DWORD stop() override
    {
        _stopping = true;
        if (_thread.joinable())
            _thread.join();
        _buffer = nullptr;
        return _recorded;
    }

private:
    void run()
    {
        const DWORD chunk = DWORD(_format.sampleRate / 50 * _format.blockAlign()); // 20 ms
        while (!_stopping && _recorded < _length) {
            const DWORD bytes = std::min(chunk, _length - _recorded);
            const snd_pcm_sframes_t frames = snd_pcm_readi(_pcm, _buffer + _recorded, bytes / DWORD(_format.blockAlign()));
            if (frames < 0) {
                // After an overrun that ALSA can repair, reading goes on at the same place in the
                // buffer; otherwise what was recorded so far stands.
                if (snd_pcm_recover(_pcm, int(frames), 1) < 0)
                    break;
                continue;
            }
            _recorded += DWORD(frames) * DWORD(_format.blockAlign());
        }
        snd_pcm_drop(_pcm);
    }

    snd_pcm_t *_pcm;
    Format _format;
    BYTE *_buffer = nullptr;
    DWORD _length = 0;
    DWORD _recorded = 0;
    std::atomic<bool> _stopping = false;
    std::thread _thread;
};

class AlsaBackend final : public Backend {
public:
    explicit AlsaBackend(int cards) : _cards(UINT(cards)) {}

    // The card count only bounds the device numbers; opening uses "default" whichever was asked
    // for.
    UINT outputDevices() override { return _cards; }
    UINT inputDevices() override { return _cards; }
    MMRESULT openOutput(const Format &format, std::unique_ptr<OutputStream> &out) override
    {
        snd_pcm_t *pcm = nullptr;
        if (const MMRESULT failed = openPcm(SND_PCM_STREAM_PLAYBACK, format, pcm))
            return failed;
        out = std::make_unique<AlsaOutput>(pcm, format);
        return MMSYSERR_NOERROR;
    }
    MMRESULT openInput(const Format &format, std::unique_ptr<InputStream> &out) override
    {
        snd_pcm_t *pcm = nullptr;
        if (const MMRESULT failed = openPcm(SND_PCM_STREAM_CAPTURE, format, pcm))
            return failed;
        out = std::make_unique<AlsaInput>(pcm, format);
        return MMSYSERR_NOERROR;
    }

private:
    UINT _cards;
};

} // namespace

// Null without a card, which makes the caller fall back to the device-less backend.
std::shared_ptr<Backend> makeAlsaBackend()
{
    const int cards = cardCount();
    return cards > 0 ? std::make_shared<AlsaBackend>(cards) : nullptr;
}

} // namespace tavro::win32::wave
