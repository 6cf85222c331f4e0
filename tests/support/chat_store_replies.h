#pragma once

#include "fake_server.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tavro::test {

// The service's refusal: {"error": {"code", "message"}} with the given status.
inline FakeReply refused(int status, const QString &code, const QString &message = {})
{
    return FakeReply::json(status, QJsonObject{{"error", QJsonObject{{"code", code},
                                                                     {"message", message.isEmpty() ? code : message}}}});
}

inline FakeReply emptyList(const QString &key)
{
    return FakeReply::json(200, QJsonObject{{key, QJsonArray()}});
}

} // namespace tavro::test
