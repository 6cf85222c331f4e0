/*
 * Reads, writes and recognises voice files held in memory. The parser walks the chunks and checks
 * the format only at the end, because chunks may come in different orders, while the writer emits
 * one fixed layout that the parser accepts whenever there is at least one sample byte. Detection
 * is looser: it looks at signatures and one header field and falls back to WAV instead of failing.
 * Numbers are converted explicitly as little-endian, whatever the host's byte order.
 */
#include "voice_wav.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// Does no bounds check: the caller must make sure that four bytes exist at the offset. The address
// need not be aligned.
quint32 u32At(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.data() + offset);
}

quint16 u16At(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<quint16>(bytes.data() + offset);
}

void putU16(QByteArray &out, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    out.append(b, 2);
}

void putU32(QByteArray &out, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    out.append(b, 4);
}

} // namespace

std::optional<PcmWav> parsePcmWav(QByteArrayView bytes)
{
    if (bytes.size() < 44 || bytes.first(4) != "RIFF" || bytes.sliced(8, 4) != "WAVE")
        return std::nullopt;
    bool haveFormat = false;
    int formatTag = 0;
    PcmWav wav;
    std::optional<QByteArrayView> data;
    qsizetype offset = 12;
    while (offset + 8 <= bytes.size()) {
        // Held in 64 bits so that a stored size near 4 GiB neither turns negative nor overflows
        // the sum below.
        const qint64 size = u32At(bytes, offset + 4);
        const qint64 contentAt = offset + 8;
        // Chunks read before this point still count; the file is refused only if they lack a
        // format or samples.
        if (contentAt + size > bytes.size())
            break;
        const QByteArrayView id = bytes.sliced(offset, 4);
        if (id == "fmt " && size >= 16) {
            haveFormat = true;
            formatTag = u16At(bytes, contentAt);
            wav.channels = u16At(bytes, contentAt + 2);
            // A rate that does not fit an int becomes 0, which the range check after the loop
            // refuses.
            wav.sampleRate = int(u32At(bytes, contentAt + 4) > 0x7FFFFFFF ? 0 : u32At(bytes, contentAt + 4));
            wav.bitsPerSample = u16At(bytes, contentAt + 14);
        } else if (id == "data") {
            data = bytes.sliced(contentAt, size);
        }
        // Chunks start at even distances: 5 bytes of content at offset 20 put the next header at
        // 26.
        offset = contentAt + size + (size & 1);
    }
    if (!haveFormat || formatTag != 1 || (wav.channels != 1 && wav.channels != 2)
        || (wav.bitsPerSample != 8 && wav.bitsPerSample != 16) || wav.sampleRate < 8000
        || wav.sampleRate > 96000 || !data || data->isEmpty())
        return std::nullopt;
    wav.data = *data;
    return wav;
}

QByteArray pcmWav(QByteArrayView pcm)
{
    const auto n = quint32(pcm.size());
    QByteArray out;
    out.reserve(44 + pcm.size());
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 more than the samples:
    // 32000 bytes give 32036.
    putU32(out, n + 36);
    out.append("WAVEfmt ");
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, 1);
    putU32(out, kVoiceSampleRate);
    putU32(out, kVoiceBytesPerSecond);
    // Two bytes per mono sample, then 16 bits; both must match the byte rate written above.
    putU16(out, 2);
    putU16(out, 16);
    out.append("data");
    putU32(out, n);
    out.append(pcm.data(), pcm.size());
    return out;
}

VoiceFormat detectVoiceFormat(QByteArrayView bytes)
{
    if (bytes.size() >= 44 && bytes.first(4) == "RIFF" && bytes.sliced(8, 4) == "WAVE") {
        const quint32 byteRate = u32At(bytes, 28);
        qint64 duration = 1500;
        if (byteRate != 0) {
            // Assumes the 44-byte header instead of walking chunks: 96044 bytes at 32000 per
            // second give 3000 ms. A zero rate keeps 1500 and avoids the division.
            const double exact = double(bytes.size() - 44) * 1000.0 / double(byteRate);
            duration = std::clamp<qint64>(qint64(std::round(exact)), 500, 60000);
        }
        return {duration, QStringLiteral("voice.wav"), QStringLiteral("audio/wav")};
    }
    // The signature sits at offset 4 because an MP4 box begins with its 4-byte size.
    if (bytes.size() >= 12 && bytes.sliced(4, 4) == "ftyp")
        return {1500, QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4")};
    if (bytes.size() >= 4 && bytes.first(4) == "OggS")
        return {1500, QStringLiteral("voice.ogg"), QStringLiteral("audio/ogg")};
    return {1500, QStringLiteral("voice.wav"), QStringLiteral("audio/wav")};
}

} // namespace tavro
