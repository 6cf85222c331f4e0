#include "social_controller.h"

#include "api/api_client.h"
#include "core/json.h"
#include "diagnostics/startup_diagnostics.h"

#include <QJsonArray>

namespace tavro {

namespace {

// The JSON objects of the list under `key`; other items are skipped and a missing list is empty.
QList<QJsonObject> objectsIn(const QJsonObject &reply, QLatin1StringView key)
{
    QList<QJsonObject> out;
    const QJsonArray items = reply.value(key).toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

// The chat list of a reload. A local preference change that the server has not reflected
// yet (the held entry's update time is later) survives the reload.
QList<ConversationSummary> withHeldPreferences(QList<ConversationSummary> fresh,
                                               const QList<ConversationSummary> &held)
{
    QHash<QString, const ConversationSummary *> heldById;
    for (const auto &c : held) {
        if (c.updatedAt())
            heldById.insert(c.id(), &c);
    }
    for (ConversationSummary &entry : fresh) {
        if (!entry.hasPreferences())
            continue;
        if (const ConversationSummary *old = heldById.value(entry.id());
            old && (!entry.updatedAt() || *entry.updatedAt() < *old->updatedAt()))
            entry = entry.withPreferences(old->preferences());
    }
    return ConversationSummary::normalized(std::move(fresh));
}

} // namespace

QCoro::Task<void> SocialController::refreshLists()
{
    const Busy busy(this);
    // A running reload may have read the server before the caller's change: the caller waits
    // for one more run after it, which every caller arriving meanwhile shares.
    if (_listsInFlight.isRunning())
        _listsAgain = true;
    co_await _listsInFlight.run([this] { return _refreshListsRun(); });
}

QCoro::Task<void> SocialController::_refreshListsRun()
{
    const Busy busy(this);
    do {
        _listsAgain = false;
        co_await _refreshListsBody();
    } while (_listsAgain && !_disposed);
    // The slot is free before a pending tap is opened, so that opening it can start a new reload.
    _listsInFlight.forget();
    if (_taps.pendingTap() && !_taps.drainingTap() && !_disposed)
        spawn(_drainPendingMessageTap());
}

QCoro::Task<void> SocialController::_refreshListsBody()
{
    const Busy busy(this);
    std::exception_ptr failure;
    try {
        // All four replies arrive before any list is replaced.
        const QJsonObject friends = co_await _api(HttpMethod::Get, QStringLiteral("/friends"));
        const QJsonObject inbox = co_await _api(HttpMethod::Get, QStringLiteral("/friends/requests?box=inbox"));
        // The chat list can be long: its reply goes to the fast parser, and only what that
        // parser does not take is read the general way (which also reports a broken reply).
        const QByteArray conversationsJson = co_await _apiJson(HttpMethod::Get, QStringLiteral("/conversations"));
        const auto conversations = ConversationListReply::read(conversationsJson);
        const QJsonObject conversationsObject =
            conversations ? QJsonObject() : _apiClient.replyObject(conversationsJson);
        const QJsonObject unread =
            co_await _api(HttpMethod::Get, QStringLiteral("/friends/requests/unread-count"));

        _contacts.setFriends(objectsIn(friends, QLatin1StringView("friends")));
        _contacts.setIncomingRequests(objectsIn(inbox, QLatin1StringView("requests")));
        _lists.setConversations(withHeldPreferences(
            conversations ? conversations->entries(_clock) : ConversationListReply::entriesOf(conversationsObject, _clock),
            _lists.conversations()));
        if (_thread.isOpen()) {
            if (const auto open = _lists.conversationById(_thread.openConversationId()))
                _thread.setOpenTitle(open->title());
        }
        _contacts.setUnreadRequestCount(json::integer(unread, u"unread").value_or(0));
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        // Each of these keeps its old value when it fails: the lists above are what the
        // reload stands for.
        try {
            const QJsonObject outbox = co_await _api(HttpMethod::Get, QStringLiteral("/friends/requests?box=outbox"));
            _contacts.setOutgoingRequests(objectsIn(outbox, QLatin1StringView("requests")));
        } catch (...) {
            qDebug("outgoing friend requests not reloaded");
        }
        try {
            const QJsonObject blocks = co_await _api(HttpMethod::Get, QStringLiteral("/blocks"));
            _contacts.setBlocks(objectsIn(blocks, QLatin1StringView("blocks")));
        } catch (...) {
            qDebug("block list not reloaded");
        }
        try {
            const QJsonObject announcements = co_await _api(HttpMethod::Get, QStringLiteral("/auth/announcements"));
            _lists.setAnnouncements(objectsIn(announcements, QLatin1StringView("announcements")));
        } catch (...) {
            qDebug("announcements not reloaded");
        }
        try {
            co_await _syncPendingCalls();
        } catch (...) {
            // A failure leaves the held call as it is.
        }

        _errorText = QString();
        _lists.setListsOk(true);
        _lists.setPreferencesStale(false);
        _lists.setListsFailed(false);
        _diagnostics->record(QStringLiteral("6_home_lists_done"), QStringLiteral("ok"));
    } else {
        _errorText = failureText(failure);
        _lists.setListsOk(false);
        _lists.setListsFailed(true);
        _diagnostics->record(QStringLiteral("6_home_lists_done"), QStringLiteral("failed"), true);
    }

    _lists.setListsLoaded(true);
    if (!_retention.retentionChecked() && !_disposed)
        spawn(syncRetention());
    _emit();
}

} // namespace tavro
