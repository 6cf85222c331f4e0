// Voice messages, a 60 s recording (1,920,044 bytes of WAV):
//  - playback start: from the tap (VoicePlayer::play) to the whole PCM buffer handed to the
//    device (waveOutWrite returned): parsing, the copy of the samples, opening the output.
//    On the device-less backend with the system's steady time, so no clock is involved;
//  - waveform: the bubble's values for the message (bar count, heights, lit bars, label),
//    what the thread computes per voice bubble on the UI thread.
#include "core/clock.h"
#include "media/media_views.h"
#include "media/voice_io.h"
#include "media/voice_wav.h"

#include "win32/win32_wave.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tavro;

namespace {

struct Stats {
    double median, p95, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 95 / 100], v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tavro::win32::useDevicelessWaveAudio();
    SystemClock clock;

    QByteArray pcm(60 * kVoiceBytesPerSecond, '\0');
    for (qsizetype i = 0; i < pcm.size(); ++i)
        pcm[i] = char((i * 7919) & 0xFF);
    const QByteArray wav = pcmWav(pcm);

    std::vector<double> start;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        QCoro::Task<void> playing = VoicePlayer::play(clock, wav);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (!VoicePlayer::hasActive()) {
            std::fprintf(stderr, "playback did not start\n");
            return 1;
        }
        start.push_back(ms);
        VoicePlayer::stopActive();
    }
    const Stats s = stats(start);
    std::printf("playback start, 60 s message: median %.3f ms, p95 %.3f ms, max %.3f ms (target < 50 ms)\n",
                s.median, s.p95, s.max);

    std::vector<double> wave;
    volatile double sink = 0;
    for (int i = 0; i < 20000; ++i) {
        QElapsedTimer t;
        t.start();
        const VoiceBubble v = MediaViews::voiceBubble(QStringLiteral("att-%1").arg(i), 60'000,
                                                      QStringLiteral("0f8e2c1a-6b1d-4d8e-9a51-%1").arg(i, 12, 10, QLatin1Char('0')),
                                                      false, QStringLiteral("att-%1").arg(i), false, 31'000, 60'000);
        wave.push_back(double(t.nsecsElapsed()) / 1e3);
        sink = sink + v.heights.back();
    }
    const Stats w = stats(wave);
    std::printf("waveform and bubble values, 60 s message (32 bars): median %.2f us, p95 %.2f us, max %.2f us\n",
                w.median, w.p95, w.max);
    return 0;
}
