/*
 * Implements the longer lookups and updates of the chat list, the open thread and the contacts.
 * Setters compare first and mark their part as changed only on a real difference; nothing here
 * emits changed(), so the owner has to call flush() after a step. List updates are built on a copy
 * and handed to the setter, which needs the old list intact to compare with. Contact lookups work
 * on the raw JSON entries and match public ids in lower case.
 */
#include "social_parts.h"

#include "core/json.h"

#include <algorithm>

namespace tavro {

// --- chat lists ---

std::optional<ConversationSummary> ChatLists::conversationById(const QString &id) const
{
    for (const auto &c : _conversations) {
        if (c.id() == id)
            return c;
    }
    return std::nullopt;
}

void ChatLists::setConversations(QList<ConversationSummary> conversations)
{
    if (conversations == _conversations)
        return;
    // The argument is empty after the move, so the model is fed from the stored list.
    _conversations = std::move(conversations);
    _chatList.apply(_conversations);
    markChanged();
}

bool ChatLists::applyPreferences(const QString &conversationId, const QJsonObject &preferences)
{
    // A copy, because setConversations() compares with the held list: edits made in place would
    // look like no change and the model would never be told.
    QList<ConversationSummary> entries = _conversations;
    bool changed = false;
    for (ConversationSummary &entry : entries) {
        if (entry.id() != conversationId)
            continue;
        ConversationSummary updated = entry.withPreferences(preferences);
        // An update older than the held entry is dropped: held at 10:05, a change stamped 10:03 is
        // skipped. Equal times pass, and so does a change when either side has no time.
        if (entry.updatedAt() && updated.updatedAt() && *updated.updatedAt() < *entry.updatedAt())
            continue;
        entry = std::move(updated);
        changed = true;
    }
    // The list must stay in normalized order, so it is normalized again after an entry was
    // replaced.
    if (changed)
        setConversations(ConversationSummary::normalized(std::move(entries)));
    return changed;
}

// --- open thread ---

bool OpenThread::holds(const QString &messageId) const
{
    return std::any_of(_messages.cbegin(), _messages.cend(), [&](const ChatMessage &m) { return m.id() == messageId; });
}

const ChatMessage *OpenThread::heldCopy(const QString &clientRequestId) const
{
    // Messages without a client request id would all match an empty one. The pointer returned
    // below leads into _messages and holds only until that list is next changed.
    if (clientRequestId.isEmpty())
        return nullptr;
    for (const ChatMessage &m : _messages) {
        if (m.clientRequestId() == clientRequestId)
            return &m;
    }
    return nullptr;
}

void OpenThread::begin(const QString &conversationId, const QString &title)
{
    // Raised even when the same conversation is opened again, so results of the earlier opening no
    // longer count. Group info, reply target, highlight and the opening flag are not reset here.
    ++_epoch;
    assign(_openConversationId, conversationId);
    assign(_openTitle, title);
    assign(_messages, QList<ChatMessage>());
    assign(_hasMore, true);
    assign(_loadingOlder, false);
    assign(_peerOfficial, false);
}

void OpenThread::setOpenConversationId(const QString &conversationId)
{
    // Unlike begin(), this leaves the title, the messages and hasMore as they are.
    ++_epoch;
    assign(_openConversationId, conversationId);
    assign(_loadingOlder, false);
    assign(_openingConversation, false);
}

void OpenThread::replaceLocal(const ChatMessage &message)
{
    if (message.clientRequestId().isEmpty())
        return;
    for (auto &m : _messages) {
        // A copy equal to the new message is skipped, so that an update without news does not wake
        // the screen.
        if (m.clientRequestId() == message.clientRequestId() && !(m == message)) {
            m = message;
            markChanged();
        }
    }
}

// `requestId` must not be empty, or each message without a client request id would be taken out.
void OpenThread::acceptDelivered(const QString &requestId, const ChatMessage &delivered)
{
    QList<ChatMessage> next;
    next.reserve(_messages.size() + 1);
    for (const auto &m : std::as_const(_messages)) {
        if (m.clientRequestId() != requestId)
            next.append(m);
    }
    next.append(delivered);
    // With seqs 4 and 6 held, a delivered 5 ends up between them. The sort is stable, so messages
    // with equal seq keep their present order.
    std::stable_sort(next.begin(), next.end(), [](const ChatMessage &a, const ChatMessage &b) { return a.seq() < b.seq(); });
    setMessages(std::move(next));
}

// --- contacts ---

namespace {

// The public id a list entry stands for, lower-cased: its own "public_id", else that of its
// "user" object. Requests carry the other side under "user"; friends and blocks at the top.
QString entryPublicId(const QJsonObject &entry)
{
    QJsonValue id = entry.value(QLatin1StringView("public_id"));
    if (id.isUndefined() || id.isNull()) {
        const QJsonValue user = entry.value(QLatin1StringView("user"));
        id = user.isObject() ? user.toObject().value(QLatin1StringView("public_id")) : QJsonValue();
    }
    if (id.isUndefined() || id.isNull())
        return {};
    // Going through a variant lets a numeric id match its text form: 42 becomes "42".
    return id.toVariant().toString().toLower();
}

bool holdsId(const QList<QJsonObject> &entries, const QString &lowerId)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QJsonObject &e) { return entryPublicId(e) == lowerId; });
}

} // namespace

FriendRelation Contacts::relationOf(const QString &publicId) const
{
    const QString id = publicId.trimmed().toLower();
    // An empty id names nobody, not even an entry that lacks its id.
    if (id.isEmpty())
        return FriendRelation::None;
    // The function may be unset, and calling it then would throw. Self is tested before the lists,
    // so the user's own id gives Self even if a list holds it.
    if (_ownPublicId && _ownPublicId().toLower() == id)
        return FriendRelation::Self;
    if (holdsId(_blocks, id))
        return FriendRelation::Blocked;
    if (holdsId(_friends, id))
        return FriendRelation::Friend;
    if (holdsId(_incomingRequests, id))
        return FriendRelation::IncomingPending;
    if (holdsId(_outgoingRequests, id))
        return FriendRelation::OutgoingPending;
    return FriendRelation::None;
}

QString Contacts::pendingRequestId(const QString &publicId, bool incoming) const
{
    const QString id = publicId.trimmed().toLower();
    for (const QJsonObject &request : incoming ? _incomingRequests : _outgoingRequests) {
        const QJsonValue user = request.value(QLatin1StringView("user"));
        if (!user.isObject())
            continue;
        const QJsonValue userId = user.toObject().value(QLatin1StringView("public_id"));
        // The first request with a matching user ends the search, even if it has no readable id of
        // its own; the result is then a null string.
        if (!userId.isUndefined() && !userId.isNull() && userId.toVariant().toString().toLower() == id)
            return json::text(request, u"id").value_or(QString());
    }
    return {};
}

} // namespace tavro
