#include "friend_requests_view.h"

#include "core/async.h"
#include "core/json.h"

namespace tavro {

namespace {

QCoro::Task<void> toastWhenDone(QPointer<FriendRequestsView> view, QCoro::Task<FriendActionResult> action)
{
    const FriendActionResult result = co_await std::move(action);
    if (view)
        Q_EMIT view->toast(result.message);
}

QCoro::Task<void> refreshThen(QPointer<SocialController> social, std::function<void()> done)
{
    try {
        co_await social->refreshLists();
    } catch (...) {
        // A failed reload shows as the lists' failed state.
    }
    done();
}

} // namespace

FriendRequestsView::FriendRequestsView(QObject *parent)
    : QObject(parent)
{
}

QVariantMap FriendRequestsView::tileOf(const QJsonObject &entry)
{
    const QJsonObject user = entry.value(QLatin1StringView("user")).toObject();
    return {{QStringLiteral("id"), json::text(entry, u"id").value_or(QString())},
            {QStringLiteral("publicId"), json::text(user, u"public_id").value_or(QString())},
            {QStringLiteral("displayName"), json::text(user, u"display_name").value_or(QString())},
            {QStringLiteral("avatarPng"), json::text(user, u"avatar_png").value_or(QString())},
            {QStringLiteral("official"), user.value(QLatin1StringView("official")).toBool()}};
}

void FriendRequestsView::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    _social = social;
    if (social) {
        _connections << connect(social->contacts(), &Contacts::changed, this, &FriendRequestsView::changed)
                     << connect(social->lists(), &ChatLists::changed, this, &FriendRequestsView::changed);
    }
    Q_EMIT socialChanged();
    Q_EMIT changed();
}

FriendRequestsView::Body FriendRequestsView::body() const
{
    if (!_social)
        return Body::RequestsLoading;
    const Contacts *c = _social->contacts();
    const bool any = !c->incomingRequests().isEmpty() || !c->outgoingRequests().isEmpty();
    if (any)
        return Body::Lists;
    return _social->lists()->listsLoaded() ? Body::RequestsEmpty : Body::RequestsLoading;
}

bool FriendRequestsView::failed() const
{
    return _social && _social->lists()->listsFailed();
}

QVariantList FriendRequestsView::incoming() const
{
    QVariantList tiles;
    if (_social) {
        for (const QJsonObject &entry : _social->contacts()->incomingRequests())
            tiles.append(tileOf(entry));
    }
    return tiles;
}

QVariantList FriendRequestsView::outgoing() const
{
    QVariantList tiles;
    if (_social) {
        for (const QJsonObject &entry : _social->contacts()->outgoingRequests())
            tiles.append(tileOf(entry));
    }
    return tiles;
}

QStringList FriendRequestsView::pendingKeys() const
{
    return _social ? QStringList(_social->contacts()->pendingFriendActions().values()) : QStringList();
}

void FriendRequestsView::report(QCoro::Task<FriendActionResult> action)
{
    spawn(toastWhenDone(this, std::move(action)));
}

void FriendRequestsView::respond(const QString &requestId, bool accept)
{
    if (_social)
        report(_social->respondToFriendRequest(requestId, accept));
}

void FriendRequestsView::cancel(const QString &requestId)
{
    if (_social)
        report(_social->cancelFriendRequest(requestId));
}

void FriendRequestsView::refresh()
{
    if (!_social || _refreshing)
        return;
    _refreshing = true;
    Q_EMIT refreshingChanged();
    QPointer<FriendRequestsView> self(this);
    spawn(refreshThen(_social, [self] {
        if (!self)
            return;
        self->_refreshing = false;
        Q_EMIT self->refreshingChanged();
    }));
}

} // namespace tavro
