// The device-less wave-audio backend: devices and open results from its script, playback
// that advances with the time source, capture of a synthetic tone.

#include "win32_wave_backend.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tavro::win32::wave {

namespace {

using TimeSource = std::function<std::int64_t()>;

// A steady clock cannot run backwards, so the elapsed times computed from it are not negative when
// the system time is changed.
std::int64_t steadyMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whole blocks of `format` in `micros` of sound, at most `limit` bytes.
DWORD bytesIn(std::int64_t micros, const Format &format, DWORD limit)
{
    if (micros <= 0)
        return 0;
    // At the default format, 16000 Hz mono 16-bit, a second is 32000 bytes: 1500 microseconds give
    // 48 bytes, 100 give 3.2, cut to 3.
    const std::int64_t bytes = micros * format.bytesPerSecond() / 1'000'000;
    // Dropping the remainder keeps a position from splitting a sample: with 2-byte blocks, 3 bytes
    // become 2.
    const std::int64_t whole = bytes - bytes % format.blockAlign();
    // The comparison is made in 64 bits before narrowing, so a very long elapsed time ends at
    // `limit` instead of wrapping around in a DWORD.
    return whole >= std::int64_t(limit) ? limit : DWORD(whole);
}

// Keeps only the buffer's length, not its data. The position is worked out on demand: _heardMicros
// holds the finished stretches of playing, and _since marks the start of the current one.
class ClockOutput final : public OutputStream {
public:
    ClockOutput(Format format, TimeSource now) : _format(format), _now(std::move(now)) {}

    MMRESULT play(const BYTE *, DWORD length) override
    {
        _length = length;
        _heardMicros = 0;
        _since = _now();
        _playing = true;
        return MMSYSERR_NOERROR;
    }
    MMRESULT pause() override
    {
        // A second pause must add nothing, or the stretch since _since would be counted twice.
        if (_playing) {
            _heardMicros += _now() - _since;
            _playing = false;
        }
        return MMSYSERR_NOERROR;
    }
    MMRESULT resume() override
    {
        // Resuming while already playing would move _since and lose the time heard so far. A zero
        // _length, as after reset(), leaves nothing to resume.
        if (!_playing && _length) {
            _since = _now();
            _playing = true;
        }
        return MMSYSERR_NOERROR;
    }
    void reset() override
    {
        _length = 0;
        _heardMicros = 0;
        _playing = false;
    }
    DWORD playedBytes() override
    {
        // With 1000 microseconds banked before a pause and 500 since the resume, 1500 have been
        // heard: 48 bytes at the default format.
        const std::int64_t heard = _heardMicros + (_playing ? _now() - _since : 0);
        return bytesIn(heard, _format, _length);
    }

private:
    Format _format;
    TimeSource _now;
    DWORD _length = 0;
    std::int64_t _heardMicros = 0;
    std::int64_t _since = 0;
    bool _playing = false;
};

// Writes nothing into the buffer while capturing; stop() derives the recorded length from the
// elapsed time and fills in the tone then.
class ToneInput final : public InputStream {
public:
    ToneInput(Format format, TimeSource now) : _format(format), _now(std::move(now)) {}

    MMRESULT start(BYTE *buffer, DWORD length) override
    {
        _buffer = buffer;
        _length = length;
        _since = _now();
        return MMSYSERR_NOERROR;
    }
    DWORD stop() override
    {
        // There is no buffer before start() or after an earlier stop(), so nothing is written and
        // the count is 0.
        if (!_buffer)
            return 0;
        const DWORD recorded = bytesIn(_now() - _since, _format, _length);
        fillTone(_buffer, recorded, _format);
        _buffer = nullptr;
        return recorded;
    }

private:
    Format _format;
    TimeSource _now;
    BYTE *_buffer = nullptr;
    DWORD _length = 0;
    std::int64_t _since = 0;
};

class DevicelessBackend final : public Backend {
public:
    explicit DevicelessBackend(DevicelessAudio script) : _script(std::move(script))
    {
        // The streams call the time source without checking it, and calling an empty std::function
        // throws.
        if (!_script.monotonicMicros)
            _script.monotonicMicros = steadyMicros;
    }

    UINT outputDevices() override { return _script.outputDevices; }
    UINT inputDevices() override { return _script.inputDevices; }
    MMRESULT openOutput(const Format &format, std::unique_ptr<OutputStream> &out) override
    {
        if (_script.outputOpen != MMSYSERR_NOERROR)
            return _script.outputOpen;
        // The stream gets its own copy of the time source, so it does not depend on this backend
        // staying alive.
        out = std::make_unique<ClockOutput>(format, _script.monotonicMicros);
        return MMSYSERR_NOERROR;
    }
    MMRESULT openInput(const Format &format, std::unique_ptr<InputStream> &out) override
    {
        if (_script.inputOpen != MMSYSERR_NOERROR)
            return _script.inputOpen;
        out = std::make_unique<ToneInput>(format, _script.monotonicMicros);
        return MMSYSERR_NOERROR;
    }
    MMRESULT startResult() override { return _script.inputStart; }

private:
    DevicelessAudio _script;
};

} // namespace

std::shared_ptr<Backend> makeDevicelessBackend(const DevicelessAudio &script)
{
    return std::make_shared<DevicelessBackend>(script);
}

void fillTone(BYTE *buffer, DWORD length, const Format &format)
{
    const int block = format.blockAlign();
    const int bytesPerSample = format.bitsPerSample / 8;
    // The phase advance per frame in radians, about 0.173 at 16000 Hz.
    const double step = 2 * std::numbers::pi * 440.0 / format.sampleRate;
    // Only complete frames are written: with 2-byte blocks and a length of 5, frames 0 and 1 are
    // filled and the last byte is left alone.
    for (DWORD frame = 0; (frame + 1) * DWORD(block) <= length; ++frame) {
        const double value = 0.3 * std::sin(step * frame);
        for (int c = 0; c < format.channels; ++c) {
            BYTE *at = buffer + frame * block + c * bytesPerSample;
            if (bytesPerSample == 2) {
                // The peak is 0.3 * 32767, about 9830, well inside 16 bits. The low byte goes
                // first, as WAVE data expects.
                const auto sample = std::int16_t(std::lround(value * 32767));
                at[0] = BYTE(sample & 0xFF);
                at[1] = BYTE((sample >> 8) & 0xFF);
            } else {
                // 8-bit WAVE samples are unsigned with silence at 128, so the tone swings between
                // 90 and 166.
                at[0] = BYTE(128 + std::lround(value * 127));
            }
        }
    }
}

} // namespace tavro::win32::wave
