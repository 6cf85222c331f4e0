/*
 * Turns the controller's contacts and chat lists into one comparable snapshot for QML and passes
 * the user's answers back to the controller. Setting the controller connects both change signals
 * to update(), which rebuilds the whole snapshot and announces it only when it differs from the
 * last one. Accept, reject and cancel leave that snapshot alone: their result comes back as a
 * toast, and tiles or busy keys change only through update().
 */
#include "friend_requests_view.h"

#include "core/async.h"
#include "core/json.h"
#include "friends_common.h"

namespace tavro {

namespace {

// Success and failure both reach done(), so the caller's busy flag is cleared after a failed
// reload too. The arguments are taken by value because they must live in the coroutine frame
// across the co_await.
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
    _social = social;
    followSocial(_connections, social, this, [this] { update(); }, true);
    Q_EMIT socialChanged();
    // Without a controller this falls back to the default State: no tiles, no keys, body
    // RequestsLoading.
    update();
}

void FriendRequestsView::update()
{
    State next;
    if (_social) {
        const Contacts *c = _social->contacts();
        for (const QJsonObject &entry : c->incomingRequests())
            next.incoming.append(tileOf(entry));
        for (const QJsonObject &entry : c->outgoingRequests())
            next.outgoing.append(tileOf(entry));
        next.pendingKeys = QStringList(c->pendingFriendActions().begin(), c->pendingFriendActions().end());
        // A fixed order makes the same set of keys compare equal in State, so a mere reordering
        // causes no redraw.
        next.pendingKeys.sort();
        next.failed = _social->lists()->listsFailed();
        // Requests at hand win over the load state: a single outgoing entry shows Lists even while
        // listsLoaded() is false. RequestsEmpty needs a finished load.
        next.body = !next.incoming.isEmpty() || !next.outgoing.isEmpty() ? Body::Lists
            : _social->lists()->listsLoaded()                            ? Body::RequestsEmpty
                                                                         : Body::RequestsLoading;
    }
    // The chat list changes far more often than the requests: only a real change redraws.
    if (next == _state)
        return;
    _state = std::move(next);
    Q_EMIT changed();
}

void FriendRequestsView::report(QCoro::Task<FriendActionResult> action)
{
    spawn(toastWhenDone(QPointer(this), std::move(action)));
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
    // Set before the reload starts: should it end without suspending, the callback's false must
    // still come after this true.
    _refreshing = true;
    Q_EMIT refreshingChanged();
    // The reload can outlive the page, so the callback holds a weak pointer instead of a bare
    // this.
    QPointer<FriendRequestsView> self(this);
    spawn(refreshThen(_social, [self] {
        if (!self)
            return;
        self->_refreshing = false;
        Q_EMIT self->refreshingChanged();
    }));
}

} // namespace tavro
