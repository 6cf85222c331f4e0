// The voice WAV format: what playback accepts, the file recording writes, and what the
// controller reads from a recording's first bytes.

#include "media/voice_wav.h"

#include <QTest>
#include <QtEndian>

using namespace tavro;

namespace {

// Numbers in a RIFF file are little-endian whatever the host's byte order, so 1 becomes the bytes
// 01 00.
QByteArray u16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Lays out one chunk as id, 32-bit size and content. An odd-sized content gets a padding byte that
// the size field does not count: 7 bytes are announced as 7 but take up 8. Passing claimed writes
// a size that disagrees with the content.
QByteArray chunk(const QByteArray &id, const QByteArray &content, std::optional<quint32> claimed = std::nullopt)
{
    QByteArray out = id + u32(claimed.value_or(quint32(content.size()))) + content;
    if (content.size() % 2)
        out.append('\0');
    return out;
}

// Builds the 16-byte format chunk and derives the dependent fields, so a row states only tag,
// channels, rate and bits. For 2 channels of 16 bits at 96000 Hz the block align is 4 and the byte
// rate 384000.
QByteArray fmt(int tag, int channels, int rate, int bits)
{
    const int align = channels * bits / 8;
    return chunk("fmt ", u16(quint16(tag)) + u16(quint16(channels)) + u32(quint32(rate))
                             + u32(quint32(rate * align)) + u16(quint16(align)) + u16(quint16(bits)));
}

// The size field counts WAVE and the chunks but not the eight bytes before them. A 24-byte format
// chunk and a 208-byte data chunk give 4 + 232 = 236.
QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + u32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

} // namespace

class TestVoiceWav : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows that must be refused carry zeros and an empty array in the last four columns; parse()
    // returns before it would compare them.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QByteArray>("data");

        const QByteArray pcm(200, 'x');
        QTest::newRow("16-bit mono 16 kHz") << riff(fmt(1, 1, 16000, 16) + chunk("data", pcm)) << true << 16000 << 1 << 16 << pcm;
        QTest::newRow("8-bit mono 8 kHz") << riff(fmt(1, 1, 8000, 8) + chunk("data", pcm)) << true << 8000 << 1 << 8 << pcm;
        QTest::newRow("16-bit stereo 96 kHz") << riff(fmt(1, 2, 96000, 16) + chunk("data", pcm)) << true << 96000 << 2 << 16 << pcm;
        QTest::newRow("22050 Hz") << riff(fmt(1, 1, 22050, 16) + chunk("data", pcm)) << true << 22050 << 1 << 16 << pcm;
        // The reader has to step over 8 bytes of content for a size of 7. Without counting the
        // padding it would look for the next chunk id one byte too early.
        QTest::newRow("metadata chunk before fmt, odd size padded")
            << riff(chunk("LIST", QByteArray(7, 'm')) + fmt(1, 1, 16000, 16) + chunk("data", pcm)) << true << 16000 << 1 << 16 << pcm;
        QTest::newRow("a later data chunk replaces the first")
            << riff(fmt(1, 1, 16000, 16) + chunk("data", QByteArray(50, 'a')) + chunk("data", pcm)) << true << 16000 << 1 << 16 << pcm;
        // The size field says 10000 while 200 bytes follow. The file is refused, not played up to
        // where it ends.
        QTest::newRow("data claims more than the file holds")
            << riff(fmt(1, 1, 16000, 16) + chunk("data", pcm, 10'000)) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("4000 Hz") << riff(fmt(1, 1, 4000, 16) + chunk("data", pcm)) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("three channels") << riff(fmt(1, 3, 16000, 16) + chunk("data", pcm)) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("24-bit") << riff(fmt(1, 1, 16000, 24) + chunk("data", pcm)) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("not PCM") << riff(fmt(3, 1, 16000, 16) + chunk("data", pcm)) << false << 0 << 0 << 0 << QByteArray();
        // The trailing 28-byte chunk brings the file to 72 bytes, well past a bare 44-byte header,
        // so the empty data is what this row tests and not a short file.
        QTest::newRow("empty data") << riff(fmt(1, 1, 16000, 16) + chunk("data", {}) + chunk("pad ", QByteArray(20, 'p')))
                                    << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("no fmt") << riff(chunk("data", pcm)) << false << 0 << 0 << 0 << QByteArray();
        // Two bytes less than the 16 that fmt() writes, so the bits-per-sample field is missing.
        QTest::newRow("short fmt") << riff(chunk("fmt ", QByteArray(14, '\1')) + chunk("data", pcm)) << false << 0 << 0 << 0 << QByteArray();
        // Only the first four bytes differ from an accepted file: mid(4) drops RIFF and keeps the
        // rest.
        QTest::newRow("not RIFF") << ("RIFX" + riff(fmt(1, 1, 16000, 16) + chunk("data", pcm)).mid(4)) << false << 0 << 0 << 0 << QByteArray();
        QTest::newRow("shorter than a header") << riff(fmt(1, 1, 16000, 16)).left(43) << false << 0 << 0 << 0 << QByteArray();
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const auto wav = parsePcmWav(bytes);
        QCOMPARE(wav.has_value(), accepted);
        if (!wav)
            return;
        QTEST(wav->sampleRate, "rate");
        QTEST(wav->channels, "channels");
        QTEST(wav->bitsPerSample, "bits");
        QTEST(wav->data.toByteArray(), "data");
        // A view into the caller's bytes, not a copy.
        QVERIFY(wav->data.data() >= bytes.constData() && wav->data.data() < bytes.constData() + bytes.size());
    }

    // Compares the header byte for byte, so a change to any field shows here even if parsePcmWav()
    // would still accept it. The sizes are little-endian: 1036 is 0x040c and is stored as 0c 04 00
    // 00.
    void recordingHeaderIsTheCanonicalOne()
    {
        const QByteArray pcm(1000, '\x7f');
        const QByteArray file = pcmWav(pcm);
        const QByteArray golden = QByteArray::fromHex("52494646"   // RIFF
                                                      "0c040000"   // 1000 + 36
                                                      "57415645"   // WAVE
                                                      "666d7420"   // fmt
                                                      "10000000"   // 16
                                                      "0100" "0100" // PCM, mono
                                                      "803e0000"   // 16000
                                                      "007d0000"   // 32000
                                                      "0200" "1000" // block align 2, 16 bits
                                                      "64617461"   // data
                                                      "e8030000"); // 1000
        // The header takes 12 bytes for RIFF and WAVE, 24 for the format chunk and 8 for the start
        // of the data chunk; the samples follow at offset 44.
        QCOMPARE(file.left(44), golden);
        QCOMPARE(file.mid(44), pcm);
        // What it writes, playback reads back.
        const auto wav = parsePcmWav(file);
        QVERIFY(wav);
        // 16000 samples a second of 2 bytes each.
        QCOMPARE(wav->bytesPerSecond(), 32000);
        QCOMPARE(int(wav->data.size()), 1000);
    }

    void detectFormat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mime");
        QTest::newRow("half a second of WAV") << pcmWav(QByteArray(16000, '\0')) << qint64(500) << "voice.wav" << "audio/wav";
        // 3200 bytes at 32000 bytes a second last 100 ms, which is raised to the lower limit.
        QTest::newRow("short WAV comes up to 500 ms") << pcmWav(QByteArray(3200, '\0')) << qint64(500) << "voice.wav" << "audio/wav";
        // 32016 bytes last 1000.5 ms, so cutting off the fraction would give 1000.
        QTest::newRow("rounded to the nearest ms") << pcmWav(QByteArray(32016, '\0')) << qint64(1001) << "voice.wav" << "audio/wav";
        QTest::newRow("90 s is capped at 60 s") << pcmWav(QByteArray(32000 * 90, '\0')) << qint64(60000) << "voice.wav" << "audio/wav";
        QByteArray noRate = pcmWav(QByteArray(32000, '\0'));
        // Offset 28 is the byte rate: 12 bytes of RIFF header, 8 of chunk header, then tag,
        // channels and sample rate in another 8. With zero there no duration can be worked out,
        // and the result is the same 1500 ms as for the formats that are not WAV.
        noRate.replace(28, 4, QByteArray(4, '\0'));
        QTest::newRow("no byte rate") << noRate << qint64(1500) << "voice.wav" << "audio/wav";
        // The length is given because the text starts with zero bytes, where a plain C string
        // would end. The literal is split so that the f of ftyp is not read as another digit of
        // the hex escape.
        QTest::newRow("MP4") << QByteArray("\0\0\0\x20" "ftypM4A ", 12) << qint64(1500) << "voice.m4a" << "audio/mp4";
        QTest::newRow("Ogg") << QByteArray("OggS") << qint64(1500) << "voice.ogg" << "audio/ogg";
        // Bytes that match no known format still get a usable result, with the WAV name and type.
        QTest::newRow("unknown") << QByteArray("hello") << qint64(1500) << "voice.wav" << "audio/wav";
    }
    void detectFormat()
    {
        QFETCH(QByteArray, bytes);
        const VoiceFormat format = detectVoiceFormat(bytes);
        QTEST(format.durationMs, "duration");
        QTEST(format.filename, "filename");
        QTEST(format.mime, "mime");
    }
};

QTEST_GUILESS_MAIN(TestVoiceWav)
#include "tst_voice_wav.moc"
