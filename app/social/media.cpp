/*
 * Examines image bytes: their hash, the type their leading signature announces, and whether they
 * really decode. The signature test reads only a few bytes, so a type it names does not prove that
 * the rest is intact. canDecodeImageBytes answers that, with cheap refusals first and the full
 * decode through offThread after them.
 */
#include "media.h"

#include "core/off_thread.h"
#include "core/sha256.h"

#include <QBuffer>
#include <QImageReader>

namespace tavro {

namespace {

constexpr qsizetype kServerPlaceholderSize = 67;

bool isServerPlaceholder(const QByteArray &b)
{
    // The size test comes first because it makes the fixed indexes up to 52 valid.
    return b.size() == kServerPlaceholderSize && quint8(b[0]) == 0x89 && quint8(b[1]) == 0x50 && quint8(b[51]) == 0x05
        && quint8(b[52]) == 0x18;
}

bool decodesToPicture(const QByteArray &bytes)
{
    // The reader only points to the buffer, so the buffer is declared first and destroyed last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage frame = reader.read();
    return !frame.isNull() && frame.width() >= 1 && frame.height() >= 1;
}

} // namespace

QString sha256Hex(const QByteArray &bytes)
{
    return Sha256::hex(bytes);
}

QString imageMimeOfContent(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (head.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // Bytes 4 to 7 hold the RIFF length, which varies and is skipped: 4 + 4 + 4 gives the 12 bytes
    // needed.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (head.startsWith("BM"))
        return QStringLiteral("image/bmp");
    return {};
}

QCoro::Task<bool> canDecodeImageBytes(QByteArray bytes)
{
    if (bytes.size() < 16 || isServerPlaceholder(bytes))
        co_return false;
    auto work = [bytes] { return decodesToPicture(bytes); };
    co_return co_await offThread(std::move(work));
}

} // namespace tavro
