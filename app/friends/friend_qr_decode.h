#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tavro {

// The trimmed text of the QR symbol in `image`, or none: an image smaller than 8 × 8, no
// symbol found, or an unreadable one. Transparent pixels count as white.
std::optional<QString> decodeFriendQrImage(const QImage &image);

// The same for encoded image bytes; the codec is chosen by the content. None for empty or
// undecodable bytes.
std::optional<QString> decodeFriendQrPayload(const QByteArray &bytes);

// What reading a picked QR picture gave.
struct FriendQrImageRead {
    enum class Outcome { Text, Empty, TooLarge, NoCode };
    Outcome outcome = Outcome::NoCode;
    QString text; // for Text
};

// Limits of a picked picture: larger files are not read, and a picture whose header announces
// more pixels than this is not decoded.
inline constexpr qint64 kMaxQrFileBytes = 20 * 1024 * 1024;
inline constexpr qint64 kMaxQrPixels = 40'000'000;

// Reads the picture at `path` on a worker thread: an empty file is Empty; a file above the
// byte limit or a picture above the pixel limit (judged from its header, before decoding) is
// TooLarge; anything unreadable or without a code is NoCode.
FriendQrImageRead readFriendQrImageFile(const QString &path);
QCoro::Task<FriendQrImageRead> readFriendQrImage(QString path);

} // namespace tavro
