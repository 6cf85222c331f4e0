// The administrator console of the chat service: the session, message records, transcripts
// and attachment bytes. Every console route goes through onConsole(), which lets only accounts
// with an administrator role through: the server decides, whatever the client shows.
#include "fake_chat_store.h"

#include "chat_store_replies.h"

#include <algorithm>

namespace tavro::test {

namespace {

// Answers the console's read requests from the conversations, accounts and attachments held in
// memory, and seeds the roles and attachment messages a test needs. onConsole() puts the prefix
// before a route and wraps its handler in the role check, so an account needs an accepted role
// before a handler runs. The message routes turn stored messages into records with consoleRecord()
// and hand them, newest first, to page(), which cuts one page and names the cursor for the next.
// That order is a precondition of page(), so a new list route has to sort before calling it.
const QString kConsolePrefix = QStringLiteral("/admin-api/r3w8n/");

qint64 seqOf(const QJsonObject &message) { return message.value("seq").toInteger(); }

// The records before the cursor (all without one), newest first, one page of them, and the
// cursor of the next page when there is one.
QJsonObject page(QList<QJsonObject> newestFirst, const QString &before, int size, bool oldestFirst)
{
    // An empty or non-numeric cursor leaves ok false and the list uncut, which gives the first
    // page.
    bool ok = false;
    const qint64 cursor = before.toLongLong(&ok);
    if (ok)
        newestFirst.removeIf([&](const QJsonObject &m) { return m.value("seq").toInteger() >= cursor; });
    // Counted before the cut, so a remainder of exactly one page gets no cursor. With size 2 and
    // seqs 9, 7, 4 the page is 9, 7 and next_before is "7"; the next call drops 9 and 7 and
    // returns 4 without a cursor.
    const bool more = newestFirst.size() > size;
    QList<QJsonObject> taken = newestFirst.mid(0, size);
    QJsonObject reply;
    if (more)
        reply.insert("next_before", QString::number(seqOf(taken.last())));
    // Turned round only after the cursor was read, because last() must still be the oldest record
    // taken.
    if (oldestFirst)
        std::reverse(taken.begin(), taken.end());
    QJsonArray list;
    for (QJsonObject &m : taken) {
        // The records carry seq for sorting and paging alone, so it goes once both are done.
        m.remove("seq");
        list.append(m);
    }
    reply.insert("messages", list);
    return reply;
}

} // namespace

// Stores the role unchecked: onConsole() decides on each request whether it counts. An unknown
// public id aborts the test program.
void FakeChatStore::setAdminRole(const QString &publicId, const QString &role)
{
    Account *a = account(publicId);
    if (!a)
        qFatal("no account %s", qPrintable(publicId));
    a->adminRole = role;
}

QJsonObject FakeChatStore::addAttachmentMessage(const QString &conversationId, const QString &senderPublicId,
                                                const QJsonObject &card, const QByteArray &bytes, qint64 minutesAgo)
{
    const QString id = QStringLiteral("att-%1").arg(_nextId++);
    QJsonObject withId = card;
    withId.insert("id", id);
    // A card that states its own size keeps it, so a test can announce a size other than that of
    // the bytes.
    if (!withId.contains("size_bytes"))
        withId.insert("size_bytes", bytes.size());
    Attachment attachment;
    attachment.bytes = bytes;
    attachment.card = withId;
    _attachments.insert(id, attachment);
    // The card's kind becomes the message type. The message is stored without an announcement,
    // dated back in microseconds: 5 minutes are 300,000,000.
    const QString kind = withId.value("kind").toString();
    return storeMessage(conversationId, senderPublicId, QJsonObject{{"type", kind}, {"attachment", withId}},
                        now() - minutesAgo * 60 * 1000000, false);
}

void FakeChatStore::onConsole(const QByteArray &method, const QString &pattern, Handler handler)
{
    // The role is read on each request, not at registration, so a grant or revoke counts from the
    // next call on.
    on(method, kConsolePrefix + pattern, Access::User, [handler = std::move(handler)](Call &c) {
        static const QStringList roles{QStringLiteral("super"), QStringLiteral("admin"), QStringLiteral("ops")};
        if (!c.user || !roles.contains(c.user->adminRole))
            return refused(403, "forbidden", QStringLiteral("没有管理权限。"));
        return handler(c);
    });
}

// One message as the console's record lists send it.
QJsonObject FakeChatStore::consoleRecord(const QString &conversationId, const Conversation &conversation,
                                         const QJsonObject &stored) const
{
    // Accounts are keyed by the lower-case public id. A member without an account still gets an
    // entry, with "u-" before the public id and that id as the name.
    auto party = [this](const QString &publicId) {
        const auto it = _accounts.constFind(publicId.toLower());
        return QJsonObject{{"id", it != _accounts.cend() ? it->id : "u-" + publicId},
                           {"display_name", it != _accounts.cend() ? it->displayName : publicId}};
    };
    const QString senderId = stored.value("sender_id").toString();
    QString sender;
    QJsonArray receivers;
    // Members are public ids while the message holds an account id, so each member is resolved
    // before comparing. Those who don't match become receivers.
    for (const QString &member : conversation.members) {
        if (party(member).value("id").toString() == senderId)
            sender = member;
        else
            receivers.append(party(member));
    }
    // Sorted so that both orders of a pair give one key: members "bob", "ann" become "ann|bob". A
    // group uses its conversation id instead.
    QStringList pair = conversation.members;
    pair.sort();
    QJsonObject record{{"pair_key", conversation.kind == u"group" ? conversationId : pair.join('|')},
                       {"conversation_id", conversationId},
                       {"sender", party(sender.isEmpty() ? senderId : sender)},
                       {"receivers", receivers},
                       {"msg_type", stored.value("type")},
                       {"created_at", stored.value("created_at")},
                       {"retracted", stored.value("retracted").toBool()},
                       {"seq", stored.value("seq")}};
    if (stored.contains("body"))
        record.insert("body", stored.value("body"));
    if (stored.contains("attachment"))
        record.insert("attachment", stored.value("attachment"));
    return record;
}

void FakeChatStore::addAdminRoutes()
{
    onConsole("GET", "session", [](Call &c) {
        return FakeReply::json(200, QJsonObject{{"role", c.user->adminRole}, {"public_id", c.user->publicId}});
    });

    // Every retained message whose conversation has a member matching the query (public id or
    // name, any case), newest first.
    onConsole("GET", "messages", [this](Call &c) {
        const QString query = c.http.query.queryItemValue("q", QUrl::FullyDecoded).replace('+', ' ').trimmed().toLower();
        QList<QJsonObject> found;
        for (auto it = _conversations.cbegin(); it != _conversations.cend(); ++it) {
            // An empty query matches all conversations. Otherwise one matching member brings in
            // the whole conversation, including what the others wrote.
            bool match = query.isEmpty();
            for (const QString &member : it->members) {
                const auto account = _accounts.constFind(member.toLower());
                match = match || member.toLower().contains(query)
                        || (account != _accounts.cend() && account->displayName.toLower().contains(query));
            }
            if (!match)
                continue;
            for (const QJsonObject &m : it->messages)
                found.append(consoleRecord(it.key(), *it, m));
        }
        // The loop leaves the records grouped by conversation. Since seq is counted across all
        // conversations, sorting on it merges them into the order page() needs.
        std::sort(found.begin(), found.end(), [](const QJsonObject &a, const QJsonObject &b) { return seqOf(a) > seqOf(b); });
        return FakeReply::json(200, page(found, c.http.query.queryItemValue("before"), _consolePageSize, false));
    });

    // One conversation, a page at a time from the newest, each page oldest first.
    onConsole("GET", "conversations/*/messages", [this](Call &c) {
        const auto it = _conversations.constFind(c.args[0]);
        if (it == _conversations.cend())
            return refused(404, "not_found", QStringLiteral("会话不存在。"));
        QList<QJsonObject> records;
        // storeMessage() appends with a growing seq, so walking backwards gives newest first
        // without a sort.
        for (auto m = it->messages.crbegin(); m != it->messages.crend(); ++m)
            records.append(consoleRecord(it.key(), *it, *m));
        return FakeReply::json(200, page(records, c.http.query.queryItemValue("before"), _consolePageSize, true));
    });

    onConsole("GET", "attachments/*", [this](Call &c) {
        const auto it = _attachments.constFind(c.args[0]);
        if (it == _attachments.cend())
            return refused(404, "not_found", QStringLiteral("附件不存在。"));
        FakeReply reply;
        // A card without a text "mime" is sent as plain binary data.
        reply.contentType = it->card.value("mime").toString("application/octet-stream").toUtf8();
        reply.body = it->bytes;
        return reply;
    });
}

} // namespace tavro::test
