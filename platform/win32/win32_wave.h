#pragma once

#include "win32/win32.h"

#include <cstdint>
#include <functional>

// Which backend the wave-audio functions of our Win32 layer run over on Linux, and the script
// of the device-less one. ALSA serves real sound cards. The device-less backend is what a
// machine without a sound card gets, with no devices (so the user is told there is none),
// and what tests choose: it has the devices its script gives, plays by the clock (the
// position follows the time source, the header is DONE once the whole buffer has been
// "heard") and captures a synthetic tone for as long as it records.
namespace tavro::win32 {

enum class WaveAudioBackend { Alsa, Deviceless };

struct DevicelessAudio {
    UINT outputDevices = 1;
    UINT inputDevices = 1;
    MMRESULT outputOpen = MMSYSERR_NOERROR; // what waveOutOpen answers
    MMRESULT inputOpen = MMSYSERR_NOERROR;  // what waveInOpen answers
    MMRESULT inputStart = MMSYSERR_NOERROR; // what waveInStart answers
    // Microseconds of a steadily increasing time; the system's steady clock when empty.
    // Called from whichever thread uses a handle.
    std::function<std::int64_t()> monotonicMicros;
};

// Every handle opened from now on runs over the device-less backend with this script; open
// handles keep the backend they were opened on.
void useDevicelessWaveAudio(DevicelessAudio script = {});
// Back to the system's choice: ALSA when the system has a sound card, else the device-less
// backend without devices; TAVRO_WAVE_AUDIO=none chooses the latter on any machine.
void useSystemWaveAudio();
WaveAudioBackend waveAudioBackend();

// Handles open now: a device that was never closed shows here.
int openWaveOutHandles();
int openWaveInHandles();

} // namespace tavro::win32
