#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

namespace tavro {

// The JSON object of a request body, held as the compact text that goes on the wire. A
// QJsonObject writes its keys sorted; a body whose keys must go in a given order is built with
// ordered().
class JsonBody {
public:
    using Field = std::pair<QString, QJsonValue>;

    // Implicit, so that every request built as a QJsonObject passes unchanged.
    JsonBody(const QJsonObject &object);

    // The fields in the order given. A key given twice is written once, where it first
    // stands, with its last value.
    static JsonBody ordered(const QList<Field> &fields);

    const QByteArray &compact() const { return _compact; }
    // The same fields as an object, for whoever reads a body back (tests, logs of keys).
    QJsonObject object() const;

private:
    JsonBody() = default;

    QByteArray _compact;
};

} // namespace tavro
