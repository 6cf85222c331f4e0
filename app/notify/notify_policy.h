#pragma once

#include <QString>

#include <optional>

namespace tavro {

// One local notification as the host shows it: a tray balloon with a title and a body. `id`
// is what a click on it opens: a conversation id, "message", or "incoming-call".
class NotifyRequest {
public:
    NotifyRequest(bool silent, QString kind, QString id, QString title, QString body)
        : _silent(silent), _kind(std::move(kind)), _id(std::move(id)), _title(std::move(title)),
          _body(std::move(body))
    {
    }

    // The notification is to make no sound.
    bool silent() const { return _silent; }
    // "message" or "call".
    const QString &kind() const { return _kind; }
    const QString &id() const { return _id; }
    const QString &title() const { return _title; }
    const QString &body() const { return _body; }

    bool operator==(const NotifyRequest &) const = default;

private:
    bool _silent;
    QString _kind;
    QString _id;
    QString _title;
    QString _body;
};

// What the social controller knows about a new message when it asks whether to notify. The
// two notification settings of the appearance (message preview and sound) arrive here as
// `showPreview` and `silent`, so the policy itself reads no settings.
struct NewMessageNotice {
    bool foreground = false;
    // The message's conversation; empty when there is none.
    QString conversationId;
    // The conversation is listed with its notifications muted.
    bool muted = false;
    // The chat-list preview line, when message previews are on; null otherwise.
    QString preview;
    bool showPreview = true;
    bool silent = false;
    // The conversation's title in the chat list; null when it is not listed.
    QString title;
};

// Decides whether a new message or an incoming call becomes a local notification, and what it
// says. Nothing is notified while the application is in the foreground.
class NotifyPolicy {
public:
    static std::optional<NotifyRequest> message(const NewMessageNotice &notice);
    // Incoming calls always ask for sound, whatever the sound setting.
    static std::optional<NotifyRequest> incomingCall(bool foreground, const QString &peerName,
                                                     bool isVideo);
};

} // namespace tavro
