#pragma once

#include "social/social_controller.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The friend-requests page: which of its three bodies shows, the incoming and outgoing
// tiles, the busy keys that disable their buttons, and the actions. Each action's outcome
// comes back as toast(message), only while this view (its page) still exists.
class FriendRequestsView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    // Each: {"id", "publicId", "displayName", "avatarPng", "official"}.
    Q_PROPERTY(QVariantList incoming READ incoming NOTIFY changed)
    Q_PROPERTY(QVariantList outgoing READ outgoing NOTIFY changed)
    Q_PROPERTY(QStringList pendingKeys READ pendingKeys NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    enum class Body { RequestsLoading, Lists, RequestsEmpty };
    Q_ENUM(Body)

    explicit FriendRequestsView(QObject *parent = nullptr);

    // A request entry as a tile reads it; a missing "user" counts as empty.
    static QVariantMap tileOf(const QJsonObject &entry);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    Body body() const { return _state.body; }
    bool failed() const { return _state.failed; }
    const QVariantList &incoming() const { return _state.incoming; }
    const QVariantList &outgoing() const { return _state.outgoing; }
    const QStringList &pendingKeys() const { return _state.pendingKeys; }
    bool refreshing() const { return _refreshing; }

    Q_INVOKABLE void accept(const QString &requestId) { respond(requestId, true); }
    Q_INVOKABLE void reject(const QString &requestId) { respond(requestId, false); }
    Q_INVOKABLE void cancel(const QString &requestId);
    // Pull to refresh: `refreshing` holds until the reload has ended.
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void socialChanged();
    void changed();
    void refreshingChanged();
    void toast(const QString &message);

private:
    struct State {
        Body body = Body::RequestsLoading;
        bool failed = false;
        QVariantList incoming;
        QVariantList outgoing;
        QStringList pendingKeys;
        bool operator==(const State &) const = default;
    };

    void update();
    void respond(const QString &requestId, bool accept);
    void report(QCoro::Task<FriendActionResult> action);

    QPointer<SocialController> _social;
    State _state;
    QList<QMetaObject::Connection> _connections;
    bool _refreshing = false;
};

} // namespace tavro
