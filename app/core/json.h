#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict readers for JSON from the server: each accepts exactly one JSON type and treats
// anything else as absent, so a wrongly typed value never turns into a plausible default.
namespace tavro::json {

// Parses any JSON value at the top level, including bare scalars such as `null` or `42`,
// which QJsonDocument rejects. None when the text is not exactly one JSON value.
std::optional<QJsonValue> parseAny(QByteArrayView utf8);

// The value under `key` when it is a JSON string.
std::optional<QString> text(const QJsonObject &object, QStringView key);
// The same, or `fallback`.
QString textOr(const QJsonObject &object, QStringView key, const QString &fallback = {});
// The value under `key` when it is a JSON number, truncated toward zero.
std::optional<qint64> integer(const QJsonObject &object, QStringView key);
// The value under `key` when it is a JSON number.
std::optional<double> number(const QJsonObject &object, QStringView key);
// True only for the JSON value true.
bool flag(const QJsonObject &object, QStringView key);
// The value under `key` when it is a JSON object.
std::optional<QJsonObject> object(const QJsonObject &object, QStringView key);

} // namespace tavro::json
