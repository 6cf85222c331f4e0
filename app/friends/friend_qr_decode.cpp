/*
 * Extracts the text of a QR code from a decoded image, encoded bytes or a file. Each route ends in
 * decodeFriendQrImage(), which flattens the picture to grey and runs ZXing. Bytes and files pass
 * through decodeFrom() first, which checks the announced size before any pixels are decoded, and
 * the file route also sorts failures into outcomes.
 */
#include "friend_qr_decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

// Must come before the ZXing header: it makes text() return UTF-8 in a std::string, which
// fromStdString() expects.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace tavro {

namespace {

std::optional<QString> decodeFrom(QImageReader &reader)
{
    const QSize size = reader.size();
    // The product is taken in 64 bits so it cannot overflow: 8000 × 5000 just passes, 8001 × 5000
    // does not. A format that announces no size skips this check.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxQrPixels)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return decodeFriendQrImage(image);
}

} // namespace

std::optional<QString> decodeFriendQrImage(const QImage &image)
{
    if (image.isNull() || image.width() < 8 || image.height() < 8)
        return std::nullopt;
    // Luminance over white: a code drawn on a transparent background still reads.
    QImage lum(image.size(), QImage::Format_Grayscale8);
    lum.fill(Qt::white);
    {
        // The scope ends the painter before the pixels are read.
        QPainter painter(&lum);
        painter.drawImage(0, 0, image);
    }
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    // The view borrows the pixels of lum, so lum must outlive the read. The stride is passed
    // because QImage pads rows to four bytes: a width of 29 takes 32.
    const ZXing::ImageView view(lum.constBits(), lum.width(), lum.height(), ZXing::ImageFormat::Lum,
                                int(lum.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const QString text = QString::fromStdString(result.text()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeFriendQrPayload(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decodeFrom(reader);
}

FriendQrImageRead readFriendQrImageFile(const QString &path)
{
    using Outcome = FriendQrImageRead::Outcome;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Outcome::NoCode, {}};
    const qint64 length = file.size();
    if (length == 0)
        return {Outcome::Empty, {}};
    if (length > kMaxQrFileBytes)
        return {Outcome::TooLarge, {}};
    QImageReader reader(&file);
    // decodeFrom() repeats this check but answers none for every failure; testing here keeps
    // TooLarge apart from NoCode.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxQrPixels)
        return {Outcome::TooLarge, {}};
    if (auto text = decodeFrom(reader))
        return {Outcome::Text, *text};
    return {Outcome::NoCode, {}};
}

QCoro::Task<FriendQrImageRead> readFriendQrImage(QString path)
{
    co_return co_await QtConcurrent::run(readFriendQrImageFile, path);
}

} // namespace tavro
