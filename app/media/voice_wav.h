#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tavro {

// A PCM WAV file as playback takes it. `data` is a view into the caller's bytes.
struct PcmWav {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    QByteArrayView data;

    // sampleRate × channels × whole bytes per sample.
    int bytesPerSecond() const { return sampleRate * channels * (bitsPerSample / 8); }
};

// Reads a RIFF/WAVE file: the "fmt " and "data" chunks (a later one replaces an earlier one),
// every other chunk skipped, odd sizes padded. Only uncompressed PCM with 1 or 2 channels, 8
// or 16 bits, 8000..96000 Hz and at least one sample byte is taken; a chunk that runs past
// the end stops the walk.
std::optional<PcmWav> parsePcmWav(QByteArrayView bytes);

// A voice recording as a file: the canonical 44-byte header (PCM, mono, 16000 Hz, 16 bits)
// followed by `pcm`.
QByteArray pcmWav(QByteArrayView pcm);

inline constexpr int kVoiceSampleRate = 16000;
inline constexpr int kVoiceBytesPerSecond = 32000;

// What the recorded bytes are, as the upload announces them.
struct VoiceFormat {
    qint64 durationMs = 1500;
    QString filename;
    QString mime;

    bool operator==(const VoiceFormat &) const = default;
};

// WAV by its header (duration from the byte rate at offset 28, 500..60000 ms), MP4 by "ftyp",
// Ogg by "OggS"; anything else is taken as WAV of unknown length (1500 ms).
VoiceFormat detectVoiceFormat(QByteArrayView bytes);

} // namespace tavro
