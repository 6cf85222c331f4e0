#pragma once

#include "win32/win32.h"
#include "win32/win32_wave.h"

#include <memory>

// The device side of the wave-audio functions: what a backend offers to win32_wave.cpp, which
// keeps the Windows rules (handles, headers and their flags, results).
namespace tavro::win32::wave {

struct Format {
    int channels = 1;
    int sampleRate = 16000;
    int bitsPerSample = 16;
    int blockAlign() const { return channels * bitsPerSample / 8; }
    int bytesPerSecond() const { return sampleRate * blockAlign(); }
};

// One open output. The data handed to play() stays valid until reset() or destruction.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual MMRESULT play(const BYTE *data, DWORD length) = 0;
    virtual MMRESULT pause() = 0;
    virtual MMRESULT resume() = 0;
    // Stops at once and forgets the buffer.
    virtual void reset() = 0;
    // Bytes of the buffer heard so far, a whole number of blocks.
    virtual DWORD playedBytes() = 0;
};

// One open input. The buffer handed to start() stays valid until stop() or destruction.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual MMRESULT start(BYTE *buffer, DWORD length) = 0;
    // Stops capturing; the bytes written into the buffer, a whole number of blocks.
    virtual DWORD stop() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual UINT outputDevices() = 0;
    virtual UINT inputDevices() = 0;
    virtual MMRESULT openOutput(const Format &format, std::unique_ptr<OutputStream> &out) = 0;
    virtual MMRESULT openInput(const Format &format, std::unique_ptr<InputStream> &out) = 0;
    virtual MMRESULT startResult() { return MMSYSERR_NOERROR; }
};

std::shared_ptr<Backend> makeDevicelessBackend(const DevicelessAudio &script);
// Null when the system has no ALSA sound card.
std::shared_ptr<Backend> makeAlsaBackend();

// A sound of `length` bytes for captures without a microphone: a soft 440 Hz tone.
void fillTone(BYTE *buffer, DWORD length, const Format &format);

} // namespace tavro::win32::wave
