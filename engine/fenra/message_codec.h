#pragma once

#include "encodable_value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace fenra {

// The standard message codec: one EncodableValue to bytes and back. Each value is a type tag
// followed by its payload:
//   0 null, 1 false, 2 true
//   3 int64, 8 bytes little-endian
//   4 float64, 8 bytes little-endian IEEE 754
//   5 text: size, then that many bytes of UTF-8
//   6 bytes: size, then the bytes
//   7 list: count, then the values
//   8 map: count, then per entry the key (size and UTF-8, no tag) and the value
// Sizes and counts are unsigned LEB128 in their shortest form. Both sides of a channel only
// ever see these bytes.
class FENRA_EXPORT StandardMessageCodec {
public:
    static QByteArray encode(const EncodableValue &value);
    // Appends the encoding of `value` to `out`.
    static void write(QByteArray &out, const EncodableValue &value);
    // None when `data` is not exactly one well-formed value.
    static std::optional<EncodableValue> decode(QByteArrayView data);
};

// Reads encoded values one after another. Truncated or malformed input (an unknown tag, a
// size beyond the data or not in its shortest form, invalid UTF-8, a repeated map key,
// nesting deeper than maxDepth) makes the read give none, and the reader stays failed.
class FENRA_EXPORT ValueReader {
public:
    static constexpr int maxDepth = 64;

    explicit ValueReader(QByteArrayView data) : _data(data) {}

    std::optional<EncodableValue> read();
    std::optional<quint8> readByte();
    bool atEnd() const { return !_failed && _pos == _data.size(); }
    bool failed() const { return _failed; }

private:
    std::optional<EncodableValue> readValue(int depth);
    std::optional<qsizetype> readSize();
    std::optional<QString> readText();
    std::optional<QByteArrayView> take(qsizetype count);
    qsizetype remaining() const { return _data.size() - _pos; }
    std::nullopt_t fail();

    QByteArrayView _data;
    qsizetype _pos = 0;
    bool _failed = false;
};

} // namespace fenra
