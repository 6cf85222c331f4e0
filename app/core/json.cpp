#include "json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace tavro::json {

std::optional<QJsonValue> parseAny(QByteArrayView utf8)
{
    // Wrapping the text in an array lets the document parser take any value; a text that is
    // more than one value ("1,2") shows up as an array of another length.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped.append('[').append(utf8.data(), utf8.size()).append(']');
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

std::optional<QString> text(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QString textOr(const QJsonObject &object, QStringView key, const QString &fallback)
{
    return text(object, key).value_or(fallback);
}

std::optional<qint64> integer(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double raw = value.toDouble();
    const double d = std::trunc(raw);
    if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return std::nullopt;
    // Whole numbers keep all 64 bits; the double would round values above 2^53.
    return raw == d ? value.toInteger(static_cast<qint64>(d)) : static_cast<qint64>(d);
}

std::optional<double> number(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

bool flag(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

std::optional<QJsonObject> object(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

} // namespace tavro::json
