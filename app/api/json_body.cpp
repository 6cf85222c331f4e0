#include "json_body.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tavro {

namespace {

// One JSON value as compact text: written as the only element of an array, whose brackets
// are then taken off, so that strings are escaped exactly as QJsonDocument escapes them.
QByteArray compactValue(const QJsonValue &value)
{
    const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return inArray.sliced(1, inArray.size() - 2);
}

} // namespace

JsonBody::JsonBody(const QJsonObject &object)
    : _compact(QJsonDocument(object).toJson(QJsonDocument::Compact))
{
}

JsonBody JsonBody::ordered(const QList<Field> &fields)
{
    QList<Field> unique;
    unique.reserve(fields.size());
    for (const Field &field : fields) {
        const auto same = std::find_if(unique.begin(), unique.end(),
                                       [&field](const Field &held) { return held.first == field.first; });
        if (same != unique.end())
            same->second = field.second;
        else
            unique.append(field);
    }

    JsonBody body;
    body._compact = "{";
    for (const Field &field : unique) {
        if (body._compact.size() > 1)
            body._compact += ',';
        body._compact += compactValue(field.first);
        body._compact += ':';
        body._compact += compactValue(field.second);
    }
    body._compact += '}';
    return body;
}

QJsonObject JsonBody::object() const
{
    return QJsonDocument::fromJson(_compact).object();
}

} // namespace tavro
