#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace tavro {

// The title of a login notice: the device's kind from its platform, after its name when the
// name says more than the platform ("Tavro 台式机 · Windows 电脑", but "Windows 电脑" for a
// device named "windows").
QString deviceLabel(const QJsonObject &notice);

// An ISO-8601 time as local "2026-01-05 09:07"; "登录时间未知" when absent or unreadable.
QString localLoginTime(const QJsonValue &value);

} // namespace tavro
