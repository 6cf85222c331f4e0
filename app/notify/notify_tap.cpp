/*
 * Reads a click out of the loosely typed value the host sends. parseNotifyTap takes three keys
 * from a map through textOf, which in turn uses textForm to render values that are not texts, so a
 * number sent as an id still works. Only a missing kind or event rejects the click.
 */
#include "notify_tap.h"

#include <QLocale>
#include <QStringList>

namespace tavro {

namespace {

// The text form of a value the host sent where a text was expected.
QString textForm(const fenra::EncodableValue &value)
{
    using Type = fenra::EncodableValue::Type;
    switch (value.type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
        return QString::number(value.toInt());
    case Type::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Type::String:
        return value.toString();
    case Type::Bytes: {
        QStringList bytes;
        // The cast matters where char is signed: byte 0xFF is written as 255, not -1.
        for (char byte : value.toBytes())
            bytes << QString::number(quint8(byte));
        return QLatin1Char('[') + bytes.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::List: {
        QStringList items;
        // Nested values recurse, so a list of 1, null and "a" becomes "[1, null, a]".
        for (const fenra::EncodableValue &item : value.toList())
            items << textForm(item);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
        QStringList entries;
        for (const auto &[key, item] : value.toMap())
            entries << key + QStringLiteral(": ") + textForm(item);
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

QString textOf(const fenra::EncodableMap &map, const QString &key)
{
    // A null directly under the key counts as absent. Without this test it would become the text
    // "null" and pass as a non-empty kind or event.
    const fenra::EncodableValue *value = map.find(key);
    return !value || value->isNull() ? QString() : textForm(*value);
}

} // namespace

std::optional<NotifyTap> parseNotifyTap(const fenra::EncodableValue &value)
{
    if (!value.isMap())
        return std::nullopt;
    const fenra::EncodableMap &map = value.toMap();
    QString kind = textOf(map, QStringLiteral("kind"));
    QString event = textOf(map, QStringLiteral("event"));
    if (kind.isEmpty() || event.isEmpty())
        return std::nullopt;
    return NotifyTap(std::move(kind), textOf(map, QStringLiteral("target")), std::move(event));
}

} // namespace tavro
