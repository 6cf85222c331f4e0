#pragma once

#include <fenra/encodable_value.h>

#include <QString>

#include <functional>
#include <optional>

namespace tavro {

// One click on a notification, as the host reports it. `event` is unique to the click, so a
// repeated delivery of the same click can be recognised.
class NotifyTap {
public:
    NotifyTap(QString kind, QString target, QString event)
        : _kind(std::move(kind)), _target(std::move(target)), _event(std::move(event))
    {
    }

    // The kind of the clicked notification; never empty.
    const QString &kind() const { return _kind; }
    // The id of the clicked notification; may be empty.
    const QString &target() const { return _target; }
    // Never empty.
    const QString &event() const { return _event; }

    bool operator==(const NotifyTap &) const = default;

private:
    QString _kind;
    QString _target;
    QString _event;
};

using NotifyTapHandler = std::function<void(const NotifyTap &tap)>;

// The tap in the host's "opened" argument: a map whose "kind" and "event" give non-empty
// texts. Absent or null keys give the empty text, other values their text form.
std::optional<NotifyTap> parseNotifyTap(const fenra::EncodableValue &value);

} // namespace tavro
