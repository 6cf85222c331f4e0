#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tavro {

// SHA-256 of a buffer as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

// The image type that the first bytes of a file announce ("image/png", "image/jpeg",
// "image/gif", "image/webp", "image/bmp"); null for anything else.
QString imageMimeOfContent(const QByteArray &head);
// How many leading bytes imageMimeOfContent needs.
constexpr int kImageMagicBytes = 12;

// Whether the bytes hold a picture that decodes to at least 1 × 1 pixels. Fewer than 16
// bytes and the server's 67-byte placeholder are refused; the decoding runs off the UI
// thread. Never fails.
QCoro::Task<bool> canDecodeImageBytes(QByteArray bytes);

} // namespace tavro
