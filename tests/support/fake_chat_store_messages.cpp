// Conversations, messages, read marks and the event log of the in-memory chat service.

#include "chat_store_replies.h"
#include "core/instant.h"
#include "fake_chat_store.h"

#include <QJsonArray>

#include <algorithm>

namespace tavro::test {

namespace {

// Keeps each conversation as one shared message list, with read marks, cleared marks, hidden ids
// and preferences stored beside it per member, so one member's deletion or hiding leaves the
// others' view alone. Seeded and posted messages both enter through storeMessage(), which numbers
// them from one counter. The lists, unread counts and paging rely on that growing seq. Routes on a
// conversation first pass memberConversation(), and changes others should notice are published as
// events, which clients collect from "/sync".
constexpr qint64 kRetractWindowUs = 2 * 60 * 1000000LL;
// A full page tells a client that there may be more to fetch.
constexpr qsizetype kSyncPage = 200;
// Compared with QString::size(), which counts UTF-16 units, so an emoji outside the basic plane
// uses two.
constexpr qsizetype kMaxBody = 5000;

// Stands in until a member changes something for the first time; the null "updated_at" shows that
// this hasn't happened yet.
QJsonObject defaultPreferences()
{
    return QJsonObject{{"is_pinned", false},
                       {"notifications_muted", false},
                       {"contact_remark", QJsonValue()},
                       {"updated_at", QJsonValue()}};
}

// A missing seq reads as 0.
qint64 seqOf(const QJsonObject &message) { return message.value("seq").toInteger(); }

} // namespace

// An id already in use is replaced, messages included. The public ids must be spelled exactly as
// in the accounts, because membership is compared case-sensitively.
void FakeChatStore::addConversation(const QString &id, const QString &firstPublicId, const QString &secondPublicId)
{
    Conversation conversation;
    conversation.members = {firstPublicId, secondPublicId};
    _conversations.insert(id, conversation);
}

QJsonObject FakeChatStore::addMessage(const QString &conversationId, const QString &senderPublicId,
                                      const QString &body, qint64 minutesAgo)
{
    // Without a type in the fields storeMessage() makes this a "text" message. It is dated back in
    // microseconds, 3 minutes being 180,000,000, and not announced.
    return storeMessage(conversationId, senderPublicId, QJsonObject{{"body", body}},
                        now() - minutesAgo * 60 * 1000000, false);
}

const QList<QJsonObject> &FakeChatStore::messages(const QString &conversationId) const
{
    // Gives an unknown conversation something lasting to refer to. For a known one the caller
    // holds the live list and sees later changes through it.
    static const QList<QJsonObject> none;
    auto it = _conversations.constFind(conversationId);
    return it == _conversations.constEnd() ? none : it->messages;
}

FakeChatStore::Conversation *FakeChatStore::memberConversation(Call &call, const QString &id, FakeReply &refusal)
{
    // An unknown id gives 404, a conversation the user isn't in 403. On null the caller must
    // return the refusal; on success it is left untouched. The pointer leads into _conversations,
    // so don't hold it while adding conversations.
    auto it = _conversations.find(id);
    if (it == _conversations.end()) {
        refusal = refused(404, "not_found");
        return nullptr;
    }
    if (!it->members.contains(call.user->publicId)) {
        refusal = refused(403, "forbidden");
        return nullptr;
    }
    return &*it;
}

QString FakeChatStore::directBetween(const QString &a, const QString &b)
{
    // Groups are passed over even when both people are in them.
    for (auto it = _conversations.cbegin(); it != _conversations.cend(); ++it) {
        if (it->kind == u"direct" && it->members.contains(a) && it->members.contains(b))
            return it.key();
    }
    return {};
}

QString FakeChatStore::newConversationId(const QString &prefix)
{
    QString id;
    // Seeded conversations bring ids of their own, so a generated one may be taken: if "d7"
    // exists, the loop goes on to "d8".
    do
        id = prefix + QString::number(_nextId++);
    while (_conversations.contains(id));
    return id;
}

// A stored message as one member sees it, with the read count of the others.
QJsonObject FakeChatStore::messageFor(const Conversation &conversation, const QJsonObject &stored) const
{
    QJsonObject message = stored;
    const QString sender = stored.value("sender_id").toString();
    qint64 read = 0;
    for (const QString &member : conversation.members) {
        // The sender is recognised by "u-" plus the public id, so this count relies on account ids
        // having that form. For seq 5 and two other members with marks 6 and 4, read_count is 1,
        // while member_count is 3 because it includes the sender.
        if ("u-" + member != sender && conversation.readSeq.value(member) >= seqOf(stored))
            ++read;
    }
    message.insert("read_count", read);
    message.insert("member_count", conversation.members.size());
    return message;
}

QJsonObject FakeChatStore::summaryFor(const QString &id, const Conversation &conversation, const Account &user) const
{
    const QSet<QString> hidden = conversation.hidden.value(user.publicId);
    // The -1 tells "never deleted" from a mark that was really set, a difference used further
    // down.
    const qint64 cleared = conversation.clearedSeq.value(user.publicId, -1);
    const qint64 read = conversation.readSeq.value(user.publicId);
    const QJsonObject *last = nullptr;
    qint64 unread = 0;
    for (const QJsonObject &m : conversation.messages) {
        if (seqOf(m) <= cleared || hidden.contains(m.value("id").toString()))
            continue;
        // The list is in seq order, so this ends up on the newest message the user can still see.
        last = &m;
        // With the mark at 4, an own message 5 and others' messages 6 and 7 give 2 unread. A
        // retracted message still counts.
        unread += m.value("sender_id").toString() != user.id && seqOf(m) > read ? 1 : 0;
    }
    // A chat that was never deleted is still listed when it has no messages, just without
    // "last_message" and "last_at".
    if (cleared >= 0 && !last)
        return {}; // a deleted chat comes back with its next message
    const QJsonObject preferences = conversation.preferences.value(user.publicId, defaultPreferences());
    QJsonObject summary{{"id", id}, {"kind", conversation.kind}, {"unread", unread}, {"preferences", preferences}};
    if (last) {
        summary.insert("last_message", messageFor(conversation, *last));
        summary.insert("last_at", last->value("created_at"));
    }
    if (conversation.kind == u"group") {
        summary.insert("title", conversation.title);
        summary.insert("member_count", conversation.members.size());
        return summary;
    }
    // In a direct chat the peer is the entry that isn't the user: index 0 leads to 1, and 1 to 0.
    const QString peerId = conversation.members.value(conversation.members.indexOf(user.publicId) == 0 ? 1 : 0);
    const auto peer = _accounts.constFind(peerId.toLower());
    if (peer != _accounts.cend())
        summary.insert("peer", userCard(*peer));
    const QString remark = preferences.value("contact_remark").toString();
    // The user's own remark wins, then the peer's display name, and the bare public id when the
    // account is gone.
    summary.insert("title", !remark.isEmpty() ? remark : peer != _accounts.cend() ? peer->displayName : peerId);
    return summary;
}

QJsonObject FakeChatStore::storeMessage(const QString &conversationId, const QString &sender, QJsonObject fields,
                                        qint64 createdAt, bool announce)
{
    // Creates the conversation when the id is unknown, and then without members, so a test should
    // call addConversation() first. The posting route has checked the id before.
    Conversation &conversation = _conversations[conversationId];
    // One counter serves all conversations and also makes the message id, so seq 12 is "m12" and
    // neither repeats elsewhere.
    const qint64 seq = _nextSeq++;
    const Account *author = account(sender);
    fields.insert("id", QStringLiteral("m%1").arg(seq));
    fields.insert("conversation_id", conversationId);
    fields.insert("sender_id", author ? author->id : "u-" + sender);
    // Request id and type are filled in only where missing, so posts and attachments keep theirs.
    // The other fields set here overwrite whatever was passed in.
    if (!fields.contains("client_request_id"))
        fields.insert("client_request_id", QStringLiteral("seed-%1").arg(seq));
    if (!fields.contains("type"))
        fields.insert("type", "text");
    fields.insert("created_at", Instant::fromMicros(createdAt).toIso8601());
    fields.insert("seq", seq);
    fields.insert("retracted", false);
    conversation.messages.append(fields);
    // The set holds all members, the sender too, so the sender's other clients hear of the message
    // as well.
    if (announce)
        publish(QJsonObject{{"type", "message_created"}, {"conversation_id", conversationId}, {"message_id", fields.value("id")}},
            QSet<QString>(conversation.members.cbegin(), conversation.members.cend()));
    // A copy: a later retraction changes the stored message, not this one.
    return fields;
}

std::pair<QString, QJsonObject *> FakeChatStore::findMessage(const QString &messageId)
{
    // Message ids are unique over all conversations, so the first hit is the one. The pointer
    // leads to the stored message, which lets the caller change it in place; it holds only until
    // that list changes.
    for (auto it = _conversations.begin(); it != _conversations.end(); ++it) {
        for (QJsonObject &m : it->messages) {
            if (m.value("id").toString() == messageId)
                return {it.key(), &m};
        }
    }
    return {{}, nullptr};
}

FakeReply FakeChatStore::postMessage(Call &c)
{
    FakeReply refusal;
    Conversation *conversation = memberConversation(c, c.args[0], refusal);
    if (!conversation)
        return refusal;
    // Required and trimmed, because a post without a key could not be recognised when it is
    // repeated.
    const QString requestId = c.body.value("client_request_id").toString().trimmed();
    if (requestId.isEmpty())
        return refused(400, "invalid_request", "缺少 client_request_id。");
    // The request id is an idempotency key: a repeated post gets the message already stored.
    for (const QJsonObject &m : std::as_const(conversation->messages)) {
        // The sender is compared too, so two members may use the same key. As this runs before the
        // block and mute checks, repeating a stored post still succeeds after the sender was
        // blocked or muted.
        if (m.value("client_request_id").toString() == requestId && m.value("sender_id").toString() == c.user->id)
            return FakeReply::json(200, messageFor(*conversation, m));
    }
    const QString me = c.user->publicId;
    // Blocks matter in direct chats and mutes in the others. A mute is an end time, so it lapses
    // by itself once now() reaches it.
    if (conversation->kind == u"direct") {
        for (const QString &member : conversation->members) {
            if (member != me && blockedBetween(me, member))
                return refused(403, "blocked");
        }
    } else if (conversation->mutedUntil.value(me) > now()) {
        return refused(403, "muted");
    }

    QJsonObject fields{{"client_request_id", requestId}};
    const QString forwardFrom = c.body.value("forward_from_id").toString();
    if (!forwardFrom.isEmpty()) {
        const auto [sourceConversation, source] = findMessage(forwardFrom);
        // The null test has to come first: with no source the id is empty, and operator[] would
        // create a conversation under it. The poster must belong to the source conversation, and a
        // retracted message can't be forwarded; all three cases give the same reply.
        if (!source || !_conversations[sourceConversation].members.contains(me) || source->value("retracted").toBool())
            return refused(404, "not_found");
        fields.insert("forward_from_id", forwardFrom);
        fields.insert("type", source->value("type"));
        // The content is copied, so retracting the source later leaves the forward intact. A
        // source without a body yields an undefined value, which QJsonObject doesn't store, so the
        // forward has none either.
        fields.insert("body", source->value("body"));
        if (source->contains("attachment"))
            fields.insert("attachment", source->value("attachment"));
    } else if (c.body.contains("upload_id")) {
        // Either adds to the fields or fills the refusal, which is then returned before anything
        // is stored.
        if (!attachUpload(c, c.args[0], fields, refusal))
            return refusal;
    } else {
        const QString body = c.body.value("body").toString();
        // Trimming is for the blank test alone: the body is stored as sent, and surrounding spaces
        // count towards the limit. 5000 units pass, 5001 don't.
        if (body.trimmed().isEmpty() || body.size() > kMaxBody)
            return refused(400, "invalid_request", "消息需为 1 至 5000 个字符。");
        fields.insert("body", body);
    }
    // Applies to texts, uploads and forwards alike. The message replied to must be in this same
    // conversation, and a refusal here comes before anything is stored.
    const QString replyTo = c.body.value("reply_to_id").toString();
    if (!replyTo.isEmpty()) {
        const auto held = std::find_if(conversation->messages.cbegin(), conversation->messages.cend(),
                                       [&](const QJsonObject &m) { return m.value("id").toString() == replyTo; });
        if (held == conversation->messages.cend())
            return refused(400, "invalid_request", "回复的消息不存在。");
        fields.insert("reply_to_id", replyTo);
    }
    const QString id = c.args[0];
    const QJsonObject stored = storeMessage(id, me, fields, now());
    return FakeReply::json(200, messageFor(_conversations[id], stored));
}

void FakeChatStore::addConversationRoutes()
{
    on("GET", "/conversations", Access::User, [this](Call &c) {
        QList<QJsonObject> entries;
        for (auto it = _conversations.cbegin(); it != _conversations.cend(); ++it) {
            if (!it->members.contains(c.user->publicId))
                continue;
            // An empty summary marks a chat this user deleted that has had no visible message
            // since.
            const QJsonObject summary = summaryFor(it.key(), *it, *c.user);
            if (!summary.isEmpty())
                entries.append(summary);
        }
        // Newest activity first; ISO times of one zone sort as text.
        std::sort(entries.begin(), entries.end(), [](const QJsonObject &a, const QJsonObject &b) {
            // A chat without messages has no "last_at"; it compares as empty text and lands at the
            // end.
            return a.value("last_at").toString() > b.value("last_at").toString();
        });
        QJsonArray out;
        for (const QJsonObject &e : std::as_const(entries))
            out.append(e);
        return FakeReply::json(200, QJsonObject{{"conversations", out}});
    });
    on("POST", "/conversations/direct", Access::User, [this](Call &c) {
        const Account *peer = account(c.body.value("public_id").toString());
        if (!peer)
            return refused(404, "not_found");
        if (peer->publicId == c.user->publicId)
            return refused(400, "invalid_request", "不能和自己聊天。");
        if (blockedBetween(c.user->publicId, peer->publicId))
            return refused(403, "blocked");
        // An existing chat is reused, so asking twice returns the same id and never a second chat
        // for the pair.
        QString id = directBetween(c.user->publicId, peer->publicId);
        if (id.isEmpty()) {
            id = newConversationId("d");
            addConversation(id, c.user->publicId, peer->publicId);
        }
        return FakeReply::json(200, QJsonObject{{"conversation_id", id}, {"peer", userCard(*peer)}});
    });
    on("PATCH", "/conversations/*/preferences", Access::User, [this](Call &c) {
        FakeReply refusal;
        Conversation *conversation = memberConversation(c, c.args[0], refusal);
        if (!conversation)
            return refusal;
        const QString me = c.user->publicId;
        // Starts from what is stored and changes only the keys the request contains, so a client
        // may send a single setting.
        QJsonObject preferences = conversation->preferences.value(me, defaultPreferences());
        for (const char *key : {"is_pinned", "notifications_muted"}) {
            if (c.body.contains(QLatin1StringView(key)))
                preferences.insert(QLatin1StringView(key), c.body.value(QLatin1StringView(key)).toBool());
        }
        if (c.body.contains("contact_remark")) {
            const QString remark = c.body.value("contact_remark").toString().trimmed();
            // A blank remark is stored as null, which brings back the peer's own name as the
            // title.
            preferences.insert("contact_remark", remark.isEmpty() ? QJsonValue() : QJsonValue(remark));
        }
        if (c.body.value("delete_chat").toBool()) {
            // Marks the last seq handed out: with _nextSeq at 41 the mark is 40, so this member no
            // longer sees messages up to 40, and message 41 brings the chat back. Other members
            // keep theirs. As this comes after the loop above, deleting also undoes a pin sent in
            // the same request.
            conversation->clearedSeq.insert(me, _nextSeq - 1);
            preferences.insert("is_pinned", false);
        }
        preferences.insert("updated_at", nowText());
        conversation->preferences.insert(me, preferences);
        // Sent to the user alone, since preferences are private to each member; it keeps the
        // user's other clients in step.
        publish(QJsonObject{{"type", "conversation_preferences_changed"},
                            {"conversation_id", c.args[0]},
                            {"preferences", preferences}},
                {me});
        return FakeReply::json(200, QJsonObject{{"preferences", preferences}});
    });
    on("GET", "/sync", Access::User, [this](Call &c) {
        const qint64 after = c.http.query.queryItemValue("after").toLongLong();
        const QList<QJsonObject> feed = _feeds.value(c.user->publicId);
        QJsonArray out;
        // "after" is a position in the user's feed, that is, the number of events already
        // received. With 450 events the calls after 0, 200 and 400 return 200, 200 and 50. A
        // negative or missing value starts at the beginning.
        for (qsizetype i = std::max<qint64>(after, 0); i < feed.size() && out.size() < kSyncPage; ++i)
            out.append(feed[i]);
        return FakeReply::json(200, QJsonObject{{"events", out}});
    });
}

void FakeChatStore::addMessageRoutes()
{
    on("POST", "/conversations/*/messages", Access::User, [this](Call &c) { return postMessage(c); });
    on("GET", "/conversations/*/messages", Access::User, [this](Call &c) {
        FakeReply refusal;
        const Conversation *conversation = memberConversation(c, c.args[0], refusal);
        if (!conversation)
            return refusal;
        const QString before = c.http.query.queryItemValue("before_seq");
        bool given = false;
        const qint64 asked = c.http.query.queryItemValue("limit").toLongLong(&given);
        // Without a readable limit the page has 30 messages. A given one is brought into range: 0
        // becomes 1 and 500 becomes 100.
        const qint64 limit = given ? std::clamp<qint64>(asked, 1, 100) : 30;
        const QSet<QString> hidden = conversation->hidden.value(c.user->publicId);
        const qint64 cleared = conversation->clearedSeq.value(c.user->publicId, -1);
        QList<QJsonObject> page;
        for (const QJsonObject &m : conversation->messages) {
            // Drops what this member deleted or hid before the page is cut, so such messages don't
            // shorten a page. The cursor itself is excluded.
            if (seqOf(m) > cleared && !hidden.contains(m.value("id").toString())
                && (before.isEmpty() || seqOf(m) < before.toLongLong()))
                page.append(m);
        }
        QJsonArray out;
        // Takes the end of the list: with 75 visible messages and a limit of 30 it sends entries
        // 45 to 74, oldest first. The max() covers lists shorter than the limit.
        for (qsizetype i = std::max<qsizetype>(0, page.size() - limit); i < page.size(); ++i)
            out.append(messageFor(*conversation, page[i]));
        return FakeReply::json(200, QJsonObject{{"messages", out}});
    });
    on("POST", "/conversations/*/read", Access::User, [this](Call &c) {
        FakeReply refusal;
        Conversation *conversation = memberConversation(c, c.args[0], refusal);
        if (!conversation)
            return refusal;
        const qint64 seq = c.body.value("last_read_seq").toInteger();
        const QString me = c.user->publicId;
        const qint64 before = conversation->readSeq.value(me);
        // The mark only moves forward, so a late or repeated request with a lower seq is answered
        // normally and changes nothing.
        if (seq > before) {
            conversation->readSeq.insert(me, seq);
            // Only the senders of the messages just read see a read count change.
            QSet<QString> senders;
            for (const QJsonObject &m : std::as_const(conversation->messages)) {
                for (const QString &member : std::as_const(conversation->members)) {
                    // Looks at messages after the old mark up to the new one: moving from 4 to 7
                    // covers 5, 6 and 7. The user's own messages are left out, and the set keeps
                    // one entry per sender.
                    if (member != me && seqOf(m) > before && seqOf(m) <= seq && m.value("sender_id").toString() == "u-" + member)
                        senders.insert(member);
                }
            }
            if (!senders.isEmpty())
                publish(QJsonObject{{"type", "read"}, {"conversation_id", c.args[0]}}, senders);
        }
        return FakeReply::json(200, QJsonObject());
    });
    on("GET", "/conversations/*/search", Access::User, [this](Call &c) {
        FakeReply refusal;
        const Conversation *conversation = memberConversation(c, c.args[0], refusal);
        if (!conversation)
            return refusal;
        const QString query = c.http.query.queryItemValue("q", QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' ')).trimmed();
        const QSet<QString> hidden = conversation->hidden.value(c.user->publicId);
        QJsonArray out;
        for (const QJsonObject &m : conversation->messages) {
            // An empty query finds nothing rather than everything. Retracted messages are skipped,
            // as are those this member hid.
            if (!query.isEmpty() && !m.value("retracted").toBool() && !hidden.contains(m.value("id").toString())
                && m.value("body").toString().contains(query, Qt::CaseInsensitive))
                out.append(messageFor(*conversation, m));
        }
        return FakeReply::json(200, QJsonObject{{"messages", out}});
    });
    on("POST", "/messages/*/retract", Access::User, [this](Call &c) {
        auto [conversationId, message] = findMessage(c.args[0]);
        // Someone outside the conversation gets the same reply as for an unknown id; only members
        // learn, through the 403 below, that the message exists. The null test comes first so that
        // operator[] isn't called with an empty id.
        if (!message || !_conversations[conversationId].members.contains(c.user->publicId))
            return refused(404, "not_found");
        if (message->value("sender_id").toString() != c.user->id)
            return refused(403, "forbidden");
        const auto sent = Instant::parse(message->value("created_at").toString());
        // The window is 120,000,000 microseconds, and a message exactly that old can still be
        // retracted. A time that can't be parsed counts as expired.
        if (!sent || now() - sent->microsSinceEpoch() > kRetractWindowUs)
            return refused(409, "retract_expired");
        // Changes the stored message itself, so all members see it at once. The entry stays in the
        // list with its id and seq, which keeps order, paging and replies to it working; only the
        // content goes.
        message->insert("retracted", true);
        message->insert("body", "");
        message->remove("attachment");
        const Conversation &conversation = _conversations[conversationId];
        publish(QJsonObject{{"type", "message_retracted"}, {"conversation_id", conversationId}, {"message_id", c.args[0]}},
                QSet<QString>(conversation.members.cbegin(), conversation.members.cend()));
        return FakeReply::json(200, QJsonObject());
    });
    on("POST", "/messages/*/hide", Access::User, [this](Call &c) {
        auto [conversationId, message] = findMessage(c.args[0]);
        if (!message || !_conversations[conversationId].members.contains(c.user->publicId))
            return refused(404, "not_found");
        // Recorded for this user alone, with the message left unchanged and no event published.
        // The ids form a set, so hiding twice has no further effect.
        _conversations[conversationId].hidden[c.user->publicId].insert(c.args[0]);
        return FakeReply::json(200, QJsonObject());
    });
}

} // namespace tavro::test
