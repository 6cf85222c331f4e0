/*
 * Turns one value tree into tagged bytes and back. Writing is a plain recursion that appends to
 * the caller's buffer. Reading moves a cursor over a borrowed view, and every byte consumed passes
 * through take(), the single place that checks bounds. The first failure sets a flag that stays
 * set, so later reads on that reader give none and callers need only pass the empty result up.
 */
#include "message_codec.h"

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <bit>

namespace fenra {

namespace {

// These numbers go into the encoded bytes as they stand, so renumbering one breaks the exchange
// with a side built on the old values. A new type needs its own number and a case in both write()
// and readValue().
enum Tag : quint8 {
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagList = 7,
    TagMap = 8,
};

// Puts out seven bits a byte, lowest group first, with the high bit set while more follow. For 300
// the low group is 44, written as 0xac, and the remaining 2 follows as 0x02.
void writeSize(QByteArray &out, quint64 size)
{
    // The test comes last so that size 0 still writes its one zero byte.
    do {
        quint8 byte = size & 0x7f;
        size >>= 7;
        if (size)
            byte |= 0x80;
        out.append(char(byte));
    } while (size);
}

// Always eight bytes in little-endian order, whatever the byte order of the machine.
void writeFixed64(QByteArray &out, quint64 bits)
{
    char buffer[8];
    qToLittleEndian(bits, buffer);
    out.append(buffer, 8);
}

void writeUtf8(QByteArray &out, const QString &text)
{
    // Converted first because the size counts UTF-8 bytes, not QString's UTF-16 units: "é" is one
    // unit but goes out with size 2.
    const QByteArray utf8 = text.toUtf8();
    writeSize(out, quint64(utf8.size()));
    out.append(utf8);
}

} // namespace

void StandardMessageCodec::write(QByteArray &out, const EncodableValue &value)
{
    switch (value.type()) {
    case EncodableValue::Type::Null:
        out.append(char(TagNull));
        break;
    case EncodableValue::Type::Bool:
        out.append(char(value.toBool() ? TagTrue : TagFalse));
        break;
    case EncodableValue::Type::Int:
        out.append(char(TagInt));
        // The cast keeps the two's complement bits, so -1 becomes eight 0xff bytes and the
        // reader's cast back restores it.
        writeFixed64(out, quint64(value.toInt()));
        break;
    case EncodableValue::Type::Double:
        out.append(char(TagDouble));
        // Copies the bit pattern instead of converting the number, so the fraction and the sign of
        // -0.0 survive.
        writeFixed64(out, std::bit_cast<quint64>(value.toDouble()));
        break;
    case EncodableValue::Type::String:
        out.append(char(TagString));
        writeUtf8(out, *value.getIf<QString>());
        break;
    case EncodableValue::Type::Bytes: {
        const QByteArray &bytes = *value.getIf<QByteArray>();
        out.append(char(TagBytes));
        writeSize(out, quint64(bytes.size()));
        out.append(bytes);
        break;
    }
    case EncodableValue::Type::List: {
        const EncodableList &list = value.toList();
        out.append(char(TagList));
        writeSize(out, list.size());
        for (const EncodableValue &item : list)
            write(out, item);
        break;
    }
    case EncodableValue::Type::Map: {
        const EncodableMap &map = value.toMap();
        out.append(char(TagMap));
        writeSize(out, quint64(map.size()));
        // Entries go out in the map's own iteration order, and the reader appends them in the
        // order it meets them.
        for (const auto &[key, item] : map) {
            writeUtf8(out, key);
            write(out, item);
        }
        break;
    }
    }
}

QByteArray StandardMessageCodec::encode(const EncodableValue &value)
{
    QByteArray out;
    write(out, value);
    return out;
}

std::optional<EncodableValue> StandardMessageCodec::decode(QByteArrayView data)
{
    ValueReader reader(data);
    std::optional<EncodableValue> value = reader.read();
    // Left-over bytes count as an error too: 00 00 is a complete null followed by one byte too
    // many, and gives none.
    if (!value || !reader.atEnd())
        return std::nullopt;
    return value;
}

std::optional<EncodableValue> ValueReader::read()
{
    if (_failed)
        return std::nullopt;
    // Each top-level value starts again at depth 0, so the nesting limit applies per value and not
    // to the whole input.
    return readValue(0);
}

std::optional<quint8> ValueReader::readByte()
{
    std::optional<QByteArrayView> byte = take(1);
    if (!byte)
        return std::nullopt;
    return quint8(byte->front());
}

// Returns nullopt_t so that a reader function can write "return fail();" whatever its optional
// holds.
std::nullopt_t ValueReader::fail()
{
    _failed = true;
    return std::nullopt;
}

std::optional<QByteArrayView> ValueReader::take(qsizetype count)
{
    // Compares with what is left instead of adding to _pos, so a huge count cannot overflow. A
    // count of 0 succeeds even at the end of the data and gives an empty view.
    if (_failed || count < 0 || count > remaining()) {
        fail();
        return std::nullopt;
    }
    // The part still points into the caller's data, which must stay alive until the bytes have
    // been converted or copied.
    QByteArrayView part = _data.sliced(_pos, count);
    _pos += count;
    return part;
}

std::optional<qsizetype> ValueReader::readSize()
{
    // A size never exceeds what a QByteArray can hold, so five groups of seven bits suffice.
    quint64 size = 0;
    // Reverses writeSize(): for 0xac 0x02 the first byte gives 44 and the second adds 2 << 7,
    // making 300.
    for (int shift = 0; shift < 35; shift += 7) {
        std::optional<quint8> byte = readByte();
        if (!byte)
            return std::nullopt;
        size |= quint64(*byte & 0x7f) << shift;
        // A clear high bit marks the last group. 80 00 would spell zero in two bytes and is
        // refused, while a lone 00 passes because shift is still 0.
        if (!(*byte & 0x80)) {
            // Only the shortest form is accepted, so every value has exactly one encoding.
            if (shift > 0 && *byte == 0)
                return fail();
            // Five groups can carry 35 bits, so the range has to be checked apart from the length.
            if (size > 0x7fffffff)
                return fail();
            return qsizetype(size);
        }
    }
    // Reached when the fifth byte still announces another one.
    return fail();
}

std::optional<QString> ValueReader::readText()
{
    std::optional<qsizetype> size = readSize();
    if (!size)
        return std::nullopt;
    std::optional<QByteArrayView> utf8 = take(*size);
    if (!utf8)
        return std::nullopt;
    // Stateless and keeping a leading U+FEFF, so every text comes back exactly as encoded.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless
                                                       | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(*utf8);
    // The decoder replaces invalid sequences and carries on, so bad UTF-8 shows only in this flag,
    // once the whole text has been decoded.
    if (decoder.hasError())
        return fail();
    return text;
}

// `depth` counts the lists and maps around this value. Containers are accepted at depths 0 to 63,
// so 64 may be nested and a 65th fails; a plain value inside the innermost one still reads.
std::optional<EncodableValue> ValueReader::readValue(int depth)
{
    std::optional<quint8> tag = readByte();
    if (!tag)
        return std::nullopt;
    switch (*tag) {
    case TagNull:
        return EncodableValue();
    case TagFalse:
        return EncodableValue(false);
    case TagTrue:
        return EncodableValue(true);
    case TagInt:
    case TagDouble: {
        std::optional<QByteArrayView> bytes = take(8);
        if (!bytes)
            return std::nullopt;
        const quint64 bits = qFromLittleEndian<quint64>(bytes->data());
        if (*tag == TagInt)
            return EncodableValue(qint64(bits));
        return EncodableValue(std::bit_cast<double>(bits));
    }
    case TagString: {
        std::optional<QString> text = readText();
        if (!text)
            return std::nullopt;
        return EncodableValue(std::move(*text));
    }
    case TagBytes: {
        std::optional<qsizetype> size = readSize();
        std::optional<QByteArrayView> bytes = size ? take(*size) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        // A deep copy, so the value does not depend on the input buffer after the read.
        return EncodableValue(bytes->toByteArray());
    }
    case TagList: {
        if (depth >= maxDepth)
            return fail();
        std::optional<qsizetype> count = readSize();
        if (!count)
            return std::nullopt;
        // Every value takes at least one byte: a larger count cannot be genuine, and must not
        // make us reserve memory for it.
        if (*count > remaining())
            return fail();
        EncodableList list;
        list.reserve(size_t(*count));
        for (qsizetype i = 0; i < *count; ++i) {
            std::optional<EncodableValue> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            list.push_back(std::move(*item));
        }
        return EncodableValue(std::move(list));
    }
    case TagMap: {
        if (depth >= maxDepth)
            return fail();
        std::optional<qsizetype> count = readSize();
        if (!count)
            return std::nullopt;
        // Every entry takes at least two bytes: a key size and a value tag.
        if (*count > remaining() / 2)
            return fail();
        EncodableMap map;
        // Entries are appended straight to the map's storage, so the set below does the check for
        // repeated keys in this loop.
        map._entries.reserve(size_t(*count));
        QSet<QString> keys;
        keys.reserve(*count);
        for (qsizetype i = 0; i < *count; ++i) {
            std::optional<QString> key = readText();
            if (!key)
                return std::nullopt;
            if (keys.contains(*key))
                return fail();
            // The set must take its copy before the key is moved into the entry.
            keys.insert(*key);
            std::optional<EncodableValue> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            map._entries.push_back(EncodableMap::Entry{std::move(*key), std::move(*item)});
        }
        return EncodableValue(std::move(map));
    }
    // The length of an unknown value cannot be told, so there is no way to skip it and go on.
    default:
        return fail();
    }
}

} // namespace fenra
