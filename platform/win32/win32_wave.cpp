// winmm's wave audio over a backend: the handles, the header flags and the results of the
// Windows functions. Playback and capture are polled (CALLBACK_NULL); each handle takes one
// buffer at a time, which is how the application uses them.

#include "win32.h"
#include "win32_wave.h"
#include "win32_wave_backend.h"

#include <QByteArray>

#include <cstdlib>
#include <mutex>
#include <set>

using namespace tavro::win32;
using namespace tavro::win32::wave;

// Serves winmm's waveOut and waveIn calls by passing them to a stream object of the chosen backend
// and reporting progress through the flags of the caller's header. Opening checks the request,
// gets a stream and enters the new handle in Registry; every later call on a handle looks it up
// there first. A buffer goes through prepare, write or add, done, unprepare, and the handle can
// close once no buffer is queued. An output header is settled by the calls that ask about it, an
// input header by waveInStop or waveInReset. The Registry mutex guards the backend choice and the
// handle sets, not the fields inside a handle.
struct HWAVEOUT__ {
    std::shared_ptr<Backend> backend; // keeps the device-less script alive for the stream
    std::unique_ptr<OutputStream> stream;
    Format format;
    WAVEHDR *queued = nullptr;
    bool paused = false;
};

struct HWAVEIN__ {
    std::shared_ptr<Backend> backend;
    // Declared after backend, so it is destroyed first and the backend outlives it. openHandle
    // fills the first three members by position, so their order has to stay.
    std::unique_ptr<InputStream> stream;
    Format format;
    // The caller's header, not owned. Null means that the next waveInAddBuffer is accepted.
    WAVEHDR *queued = nullptr;
    // Set once the stream has a buffer to record into; returnInput asks the stream for a byte
    // count only then.
    bool started = false;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::shared_ptr<Backend> chosen;
    WaveAudioBackend kind = WaveAudioBackend::Deviceless;
    std::set<HWAVEOUT> outputs;
    std::set<HWAVEIN> inputs;
};

// Never destroyed: a playback still open at exit closes its handle from a static destructor.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// The system's choice; called with the registry locked. Without a sound card the user gets
// a device-less backend with no devices, so playing and recording say that there is none.
void chooseSystem(Registry &r)
{
    const QByteArray wanted = qgetenv("TAVRO_WAVE_AUDIO");
    if (wanted != "none") {
        // A null result means that no sound card was found, and control falls through to the
        // backend without devices.
        if (auto alsa = makeAlsaBackend()) {
            r.chosen = std::move(alsa);
            r.kind = WaveAudioBackend::Alsa;
            return;
        }
    }
    DevicelessAudio none;
    none.outputDevices = 0;
    none.inputDevices = 0;
    r.chosen = makeDevicelessBackend(none);
    r.kind = WaveAudioBackend::Deviceless;
}

// The choice is made on first use and then kept. The caller gets its own shared_ptr, so the
// backend stays alive for it even if another one is chosen meanwhile.
std::shared_ptr<Backend> currentBackend()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    if (!r.chosen)
        chooseSystem(r);
    return r.chosen;
}

// Compares the pointer with the registered ones and never dereferences it, so a null or already
// closed handle can be tested too.
bool liveOut(HWAVEOUT h)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    return h && r.outputs.count(h);
}

bool liveIn(HWAVEIN h)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    return h && r.inputs.count(h);
}

// The format rules of the PCM wave functions.
MMRESULT checkFormat(const WAVEFORMATEX *f, Format &out)
{
    if (!f)
        return MMSYSERR_INVALPARAM;
    if (f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2
        || (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < 1000
        || f->nSamplesPerSec > 192000)
        return WAVERR_BADFORMAT;
    out.channels = f->nChannels;
    out.sampleRate = int(f->nSamplesPerSec);
    out.bitsPerSample = f->wBitsPerSample;
    // The derived fields must agree with the basic ones: 44100 Hz, stereo, 16 bit needs a block of
    // 4 bytes and 176400 bytes per second.
    if (f->nBlockAlign != out.blockAlign() || f->nAvgBytesPerSec != DWORD(out.bytesPerSecond()))
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

bool headerOk(const WAVEHDR *pwh, UINT cbwh)
{
    return pwh && cbwh >= sizeof(WAVEHDR);
}

// Marks the queued output header done once the stream has played all of it.
void settleOutput(HWAVEOUT h)
{
    if (h->queued && h->stream->playedBytes() >= h->queued->dwBufferLength) {
        h->queued->dwFlags = (h->queued->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        h->queued = nullptr;
    }
}

// Stops the stream before touching the header, because the stream may still be writing into the
// buffer and its byte count is final only afterwards. A buffer that was queued but never started
// comes back done with 0 bytes recorded.
void returnInput(HWAVEIN h)
{
    const DWORD recorded = h->started ? h->stream->stop() : 0;
    h->started = false;
    if (h->queued) {
        h->queued->dwBytesRecorded = recorded;
        h->queued->dwFlags = (h->queued->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        h->queued = nullptr;
    }
}

// The common rules of waveOutOpen and waveInOpen: arguments, device, format, then the
// backend's own answer. The new handle goes into `handles`.
template <typename Handle, typename Stream, typename Open>
MMRESULT openHandle(Handle **out, UINT deviceId, const WAVEFORMATEX *pwfx, DWORD flags, UINT devices,
                    std::shared_ptr<Backend> backend, Open open, std::set<Handle *> &handles)
{
    if (!out)
        return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    // WAVE_MAPPER is the largest UINT and would fail the range check, so it is let through here.
    // With no devices, number 0 gives MMSYSERR_BADDEVICEID and the mapper gives MMSYSERR_NODRIVER.
    if (deviceId != WAVE_MAPPER && deviceId >= devices)
        return MMSYSERR_BADDEVICEID;
    if (deviceId == WAVE_MAPPER && devices == 0)
        return MMSYSERR_NODRIVER;
    Format format;
    if (const MMRESULT bad = checkFormat(pwfx, format))
        return bad;
    std::unique_ptr<Stream> stream;
    // Opened before the registry is locked, so a slow device does not hold up calls on other
    // handles.
    if (const MMRESULT failed = open(*backend, format, stream))
        return failed;
    // Nothing can be refused from here on; `*out` is written only on success.
    auto *h = new Handle{std::move(backend), std::move(stream), format};
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    handles.insert(h);
    *out = h;
    return MMSYSERR_NOERROR;
}

} // namespace

namespace tavro::win32 {

// Only the choice is replaced. The previous backend lives on until the last handle opened on it is
// closed.
void useDevicelessWaveAudio(DevicelessAudio script)
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.chosen = makeDevicelessBackend(script);
    r.kind = WaveAudioBackend::Deviceless;
}

// Reads the environment variable and looks for sound cards again, so the result can differ from
// the first choice.
void useSystemWaveAudio()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    chooseSystem(r);
}

WaveAudioBackend waveAudioBackend()
{
    // Forces a choice, since `kind` holds just its initial value until then. It has to come before
    // the lock below: currentBackend takes the same mutex, which is not recursive.
    currentBackend();
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    return r.kind;
}

int openWaveOutHandles()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    return int(r.outputs.size());
}

int openWaveInHandles()
{
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    return int(r.inputs.size());
}

} // namespace tavro::win32

extern "C" {

// ---- output --------------------------------------------------------------------------------

UINT WINAPI waveOutGetNumDevs(void)
{
    return currentBackend()->outputDevices();
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                            DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    (void)dwCallback;
    (void)dwInstance;
    auto backend = currentBackend();
    // Read before the call below, because the order in which arguments are evaluated is not fixed
    // and `backend` is moved from in the same list.
    const UINT devices = backend->outputDevices();
    return openHandle<HWAVEOUT__, OutputStream>(
        phwo, uDeviceID, pwfx, fdwOpen, devices, std::move(backend),
        [](Backend &b, const Format &f, std::unique_ptr<OutputStream> &stream) { return b.openOutput(f, stream); },
        registry().outputs);
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR *pwh, UINT cbwh)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    // waveOutWrite relies on WHDR_PREPARED and does not look at lpData again, so a null one is
    // refused here.
    if (!headerOk(pwh, cbwh) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    pwh->dwFlags = (pwh->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, WAVEHDR *pwh, UINT cbwh)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!headerOk(pwh, cbwh))
        return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    // A buffer that has finished since the last call is settled first; otherwise it would still
    // count as queued and this write would be refused.
    settleOutput(hwo);
    if (hwo->queued)
        return MMSYSERR_ERROR; // one buffer at a time
    const DWORD length = pwh->dwBufferLength - pwh->dwBufferLength % DWORD(hwo->format.blockAlign());
    if (const MMRESULT failed = hwo->stream->play(reinterpret_cast<const BYTE *>(pwh->lpData), length))
        return failed;
    // Starting a buffer may clear the stream's own pause, as AlsaOutput::play does, so a handle
    // paused earlier pauses it again.
    if (hwo->paused)
        hwo->stream->pause();
    pwh->dwFlags = (pwh->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    hwo->queued = pwh;
    // With a dwBufferLength of 0, the 0 bytes played already cover it, and the header is done
    // before the call returns.
    if (length == 0)
        settleOutput(hwo);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR *pwh, UINT cbwh)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!headerOk(pwh, cbwh))
        return MMSYSERR_INVALPARAM;
    settleOutput(hwo);
    // Only the header in play is refused; any other one can be unprepared meanwhile.
    if (hwo->queued == pwh)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, MMTIME *pmmt, UINT cbmmt)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!pmmt || cbmmt < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    const DWORD bytes = hwo->stream->playedBytes();
    settleOutput(hwo);
    switch (pmmt->wType) {
    case TIME_MS:
        // Widened to 64 bits because bytes * 1000 passes 32 bits after about 4.29 million bytes,
        // some 24 seconds at 176400 bytes per second. At that rate 88200 bytes give 500 ms.
        pmmt->u.ms = DWORD(std::uint64_t(bytes) * 1000 / DWORD(hwo->format.bytesPerSecond()));
        break;
    case TIME_SAMPLES:
        // Counts frames, not single channel values: 88200 bytes in blocks of 4 are 22050.
        pmmt->u.sample = bytes / DWORD(hwo->format.blockAlign());
        break;
    default:
        // A format the device does not keep comes back as bytes, as on Windows.
        pmmt->wType = TIME_BYTES;
        pmmt->u.cb = bytes;
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPause(HWAVEOUT hwo)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    if (hwo->paused)
        return MMSYSERR_NOERROR;
    if (const MMRESULT failed = hwo->stream->pause())
        return failed;
    // Recorded only after the stream has agreed, so a failed pause can be tried again. The flag
    // also holds with no buffer queued and then applies to the next write.
    hwo->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutRestart(HWAVEOUT hwo)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    if (!hwo->paused)
        return MMSYSERR_NOERROR;
    if (const MMRESULT failed = hwo->stream->resume())
        return failed;
    hwo->paused = false;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT hwo)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    // The stream lets go of the data first; only then is the header handed back, as the caller may
    // free the buffer once it is done.
    hwo->stream->reset();
    hwo->paused = false;
    if (hwo->queued) {
        hwo->queued->dwFlags = (hwo->queued->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        hwo->queued = nullptr;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT hwo)
{
    if (!liveOut(hwo))
        return MMSYSERR_INVALHANDLE;
    // Gives a finished buffer its last chance to be settled. One still playing blocks the close
    // until it ends or waveOutReset returns it.
    settleOutput(hwo);
    if (hwo->queued)
        return WAVERR_STILLPLAYING;
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        // Taken out of the set before the delete, so later lookups no longer find it. The lock
        // ends with this block because destroying the stream may wait for its thread.
        r.outputs.erase(hwo);
    }
    delete hwo;
    return MMSYSERR_NOERROR;
}

// ---- input ---------------------------------------------------------------------------------

UINT WINAPI waveInGetNumDevs(void)
{
    return currentBackend()->inputDevices();
}

MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                           DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    (void)dwCallback;
    (void)dwInstance;
    auto backend = currentBackend();
    const UINT devices = backend->inputDevices();
    return openHandle<HWAVEIN__, InputStream>(
        phwi, uDeviceID, pwfx, fdwOpen, devices, std::move(backend),
        [](Backend &b, const Format &f, std::unique_ptr<InputStream> &stream) { return b.openInput(f, stream); },
        registry().inputs);
}

MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    if (!headerOk(pwh, cbwh) || !pwh->lpData)
        return MMSYSERR_INVALPARAM;
    pwh->dwFlags = (pwh->dwFlags | WHDR_PREPARED) & ~WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    if (!headerOk(pwh, cbwh))
        return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (hwi->queued)
        return MMSYSERR_ERROR; // one buffer at a time
    pwh->dwBytesRecorded = 0;
    pwh->dwFlags = (pwh->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    hwi->queued = pwh;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    if (!headerOk(pwh, cbwh))
        return MMSYSERR_INVALPARAM;
    // A full buffer stays queued too: it comes back only through waveInStop or waveInReset.
    if (hwi->queued == pwh)
        return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInStart(HWAVEIN hwi)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    if (hwi->started)
        return MMSYSERR_NOERROR;
    // Asked before the stream is touched, so a refusal leaves the header queued and the handle not
    // started.
    if (const MMRESULT refused = hwi->backend->startResult())
        return refused;
    if (hwi->queued) {
        // Whole blocks only: 1003 bytes with a block of 4 record at most 1000.
        const DWORD length = hwi->queued->dwBufferLength
                             - hwi->queued->dwBufferLength % DWORD(hwi->format.blockAlign());
        if (const MMRESULT failed = hwi->stream->start(reinterpret_cast<BYTE *>(hwi->queued->lpData), length))
            return failed;
        hwi->started = true;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInStop(HWAVEIN hwi)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    returnInput(hwi);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInReset(HWAVEIN hwi)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    returnInput(hwi);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveInClose(HWAVEIN hwi)
{
    if (!liveIn(hwi))
        return MMSYSERR_INVALHANDLE;
    // waveInStop or waveInReset has to return the buffer first.
    if (hwi->queued)
        return WAVERR_STILLPLAYING;
    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        r.inputs.erase(hwi);
    }
    delete hwi;
    return MMSYSERR_NOERROR;
}

} // extern "C"
