// Users, friends and their requests, blocks and groups of the in-memory chat service.

#include "chat_store_replies.h"
#include "core/instant.h"
#include "fake_chat_store.h"

#include <QJsonArray>
#include <QRandomGenerator>

#include <algorithm>

namespace tavro::test {

// Registers the handlers for lookup, friends, requests and blocks. A path segment written as *
// reaches its handler through c.args, in order. Changes are made in the store first and then
// published to the accounts concerned, so a listener that reads back sees the new state.
void FakeChatStore::addSocialRoutes()
{
    on("GET", "/users/lookup", Access::User, [this](Call &c) {
        const Account *a = account(c.http.query.queryItemValue("public_id", QUrl::FullyDecoded));
        return a ? FakeReply::json(200, userCard(*a)) : refused(404, "not_found");
    });
    on("GET", "/users/me/qr", Access::User, [](Call &c) {
        return FakeReply::json(200, QJsonObject{{"payload", "tavro:add:" + c.user->publicId}});
    });
    on("GET", "/friends", Access::User, [this](Call &c) {
        QJsonArray out;
        // Ids whose account no longer resolves are skipped. The direct conversation is looked up
        // on each call because the friend set holds ids alone.
        for (const QString &id : std::as_const(c.user->friends)) {
            if (const Account *a = account(id)) {
                QJsonObject card = userCard(*a);
                card.insert("conversation_id", directBetween(c.user->publicId, a->publicId));
                out.append(card);
            }
        }
        return FakeReply::json(200, QJsonObject{{"friends", out}});
    });
    on("GET", "/friends/requests", Access::User, [this](Call &c) {
        // Any value other than outbox, or no box at all, lists the requests sent to the caller.
        const bool outbox = c.http.query.queryItemValue("box") == u"outbox";
        QJsonArray out;
        for (const FriendRequest &r : std::as_const(_requests)) {
            if ((outbox ? r.from : r.to) != c.user->publicId)
                continue;
            const Account *other = account(outbox ? r.to : r.from);
            if (!other)
                continue;
            out.append(QJsonObject{{"id", r.id},
                                   {"status", "pending"},
                                   {"created_at", Instant::fromMicros(r.createdAt).toIso8601()},
                                   {"user", userCard(*other)}});
        }
        return FakeReply::json(200, QJsonObject{{"requests", out}});
    });
    on("GET", "/friends/requests/unread-count", Access::User, [this](Call &c) {
        // Counts the requests still waiting for the caller. Nothing marks a request as seen, so
        // listing them leaves the number as it is, while accept, reject and cancel lower it by
        // removing the request.
        qint64 unread = 0;
        for (const FriendRequest &r : std::as_const(_requests))
            unread += r.to == c.user->publicId ? 1 : 0;
        return FakeReply::json(200, QJsonObject{{"unread", unread}});
    });
    on("POST", "/friends/requests", Access::User, [this](Call &c) {
        const Account *target = account(c.body.value("public_id").toString());
        if (!target)
            return refused(404, "not_found");
        const QString me = c.user->publicId;
        if (target->publicId == me)
            return refused(400, "invalid_request", "不能添加自己为好友。");
        if (c.user->friends.contains(target->publicId))
            return refused(409, "already_friends");
        if (blockedBetween(me, target->publicId))
            return refused(403, "blocked");
        // One pending request per pair, whichever side sent it. If A has asked B, then B asking A
        // gets 409 and has to accept the waiting request instead.
        for (const FriendRequest &r : std::as_const(_requests)) {
            if ((r.from == me && r.to == target->publicId) || (r.to == me && r.from == target->publicId))
                return refused(409, "request_exists");
        }
        // The counter is shared with upload and attachment ids, so the numbers of requests can
        // have gaps.
        _requests.append(FriendRequest{QStringLiteral("fr-%1").arg(_nextId++), me, target->publicId, now()});
        publish(QJsonObject{{"type", "friend_request"}}, {me, target->publicId});
        return FakeReply::json(200, QJsonObject{{"id", _requests.last().id}});
    });
    // Shared by accept, reject and cancel. With outgoing false the caller must be the recipient,
    // with true the sender. A request that belongs to others gets the same 404 as an unknown id.
    // The routes capture this lambda by copy because it is a local that ends with the function.
    auto answer = [this](Call &c, bool outgoing, const std::function<void(const FriendRequest &)> &apply) {
        for (qsizetype i = 0; i < _requests.size(); ++i) {
            // A copy, not a reference: the entry is removed below, while apply and publish still
            // need its ids.
            const FriendRequest r = _requests[i];
            if (r.id != c.args[0] || (outgoing ? r.from : r.to) != c.user->publicId)
                continue;
            _requests.removeAt(i);
            // Runs before the event goes out, so that after an accept the friendship and its
            // conversation exist by the time either side is told.
            apply(r);
            publish(QJsonObject{{"type", "friend_request"}}, {r.from, r.to});
            return FakeReply::json(200, QJsonObject());
        }
        return refused(404, "not_found");
    };
    on("POST", "/friends/requests/*/accept", Access::User, [this, answer](Call &c) {
        return answer(c, false, [this](const FriendRequest &r) {
            addFriendship(r.from, r.to);
            // Removing a friend leaves the conversation in place, so a pair that become friends
            // again keep their old one instead of getting a second.
            if (directBetween(r.from, r.to).isEmpty())
                addConversation(newConversationId("d"), r.from, r.to);
        });
    });
    on("POST", "/friends/requests/*/reject", Access::User,
       [answer](Call &c) { return answer(c, false, [](const FriendRequest &) {}); });
    on("POST", "/friends/requests/*/cancel", Access::User,
       [answer](Call &c) { return answer(c, true, [](const FriendRequest &) {}); });
    on("POST", "/friends/*/remove", Access::User, [this](Call &c) {
        Account *other = account(c.args[0]);
        if (!other || !c.user->friends.contains(other->publicId))
            return refused(404, "not_found");
        // Friendship is stored in both accounts. Clearing one side alone would leave the caller in
        // the other's friend list.
        c.user->friends.remove(other->publicId);
        other->friends.remove(c.user->publicId);
        publish(QJsonObject{{"type", "friends_changed"}}, {c.user->publicId, other->publicId});
        return FakeReply::json(200, QJsonObject());
    });
    on("GET", "/blocks", Access::User, [this](Call &c) {
        QJsonArray out;
        for (const QString &id : std::as_const(c.user->blocked)) {
            if (const Account *a = account(id))
                out.append(userCard(*a));
        }
        return FakeReply::json(200, QJsonObject{{"blocks", out}});
    });
    // Blocking changes the caller's own set and nothing else: friendship and pending requests
    // stay. Blocking the same account twice still succeeds and publishes again. The event goes to
    // the caller alone, so the blocked account gets no notice of it.
    on("POST", "/blocks", Access::User, [this](Call &c) {
        const Account *target = account(c.body.value("public_id").toString());
        if (!target)
            return refused(404, "not_found");
        if (target->publicId == c.user->publicId)
            return refused(400, "invalid_request", "不能拉黑自己。");
        c.user->blocked.insert(target->publicId);
        publish(QJsonObject{{"type", "blocks_changed"}}, {c.user->publicId});
        return FakeReply::json(200, QJsonObject());
    });
    on("POST", "/blocks/*/remove", Access::User, [this](Call &c) {
        const Account *target = account(c.args[0]);
        // remove returns false when the id was not in the set, so an account that was never
        // blocked gets 404 and no event.
        if (!target || !c.user->blocked.remove(target->publicId))
            return refused(404, "not_found");
        publish(QJsonObject{{"type", "blocks_changed"}}, {c.user->publicId});
        return FakeReply::json(200, QJsonObject());
    });
}

// Stores a group without publishing anything; the route that creates groups does that itself. The
// first member becomes the owner, and an empty list gives an empty owner. The list is kept as
// passed, so the caller has to drop duplicates, and an id already in use is overwritten.
void FakeChatStore::addGroup(const QString &id, const QString &title, const QStringList &members)
{
    Conversation group;
    group.kind = QStringLiteral("group");
    group.title = title;
    group.members = members;
    group.owner = members.value(0);
    _conversations.insert(id, group);
}

void FakeChatStore::addGroupRoutes()
{
    // Finds the group named in the path for its caller. On null the refusal is filled in and must
    // be returned as the answer. A direct conversation is reported as 404, so group routes cannot
    // change one. The pointer leads to the stored conversation, so edits through it last.
    auto groupOf = [this](Call &c, FakeReply &refusal) -> Conversation * {
        Conversation *group = memberConversation(c, c.args[0], refusal);
        if (group && group->kind != u"group") {
            refusal = refused(404, "not_found");
            return nullptr;
        }
        return group;
    };
    auto reply = [](const QString &id) { return FakeReply::json(200, QJsonObject{{"conversation_id", id}}); };
    on("POST", "/groups", Access::User, [this, reply](Call &c) {
        const QString title = c.body.value("title").toString().trimmed();
        // The length is measured after trimming, so blanks alone are refused. size() counts UTF-16
        // units, which means a character outside the basic plane, such as most emoji, uses two of
        // the 40.
        if (title.isEmpty() || title.size() > 40)
            return refused(400, "invalid_request", "群名称需为 1 至 40 个字符。");
        // The creator goes in first because addGroup takes the first member as owner.
        QStringList members{c.user->publicId};
        for (const QJsonValue &v : c.body.value("member_public_ids").toArray()) {
            const Account *a = account(v.toString());
            // One unknown id refuses the whole request. Nothing has been stored yet at this point,
            // so there is nothing to undo.
            if (!a)
                return refused(404, "not_found");
            // Drops repeated ids, and the creator's own if the client listed it.
            if (!members.contains(a->publicId))
                members.append(a->publicId);
        }
        const QString id = newConversationId("g");
        addGroup(id, title, members);
        publish(QJsonObject{{"type", "group_changed"}, {"conversation_id", id}},
                QSet<QString>(members.cbegin(), members.cend()));
        return reply(id);
    });
    on("POST", "/groups/join", Access::User, [this, reply](Call &c) {
        const QString code = c.body.value("code").toString().trimmed();
        for (auto it = _conversations.begin(); it != _conversations.end(); ++it) {
            // Groups that never made an invite link have an empty code. Without the first test, an
            // empty code from the client would match such a group and join it.
            if (code.isEmpty() || it->kind != u"group" || it->inviteCode != code)
                continue;
            // Joining again is answered with the same id, but adds no second entry and sends no
            // event.
            if (!it->members.contains(c.user->publicId)) {
                it->members.append(c.user->publicId);
                // The recipients are collected after the append, so the newcomer is told as well.
                publish(QJsonObject{{"type", "group_changed"}, {"conversation_id", it.key()}},
                        QSet<QString>(it->members.cbegin(), it->members.cend()));
            }
            return reply(it.key());
        }
        return refused(404, "not_found");
    });
    on("GET", "/groups/*", Access::User, [this, groupOf](Call &c) {
        FakeReply refusal;
        const Conversation *group = groupOf(c, refusal);
        if (!group)
            return refusal;
        QJsonArray members;
        for (const QString &id : group->members) {
            const Account *a = account(id);
            // Members without an account are left out, and member_count below counts the cards, so
            // it can be lower than the stored list.
            if (!a)
                continue;
            QJsonObject card = userCard(*a);
            card.insert("role", id == group->owner ? "owner" : "member");
            // A member who was never muted has 0 here, which is in the past. An expired mute stays
            // stored but reads as not muted.
            card.insert("muted", group->mutedUntil.value(id) > now());
            members.append(card);
        }
        return FakeReply::json(200, QJsonObject{{"id", c.args[0]},
                                                {"title", group->title},
                                                {"notice", group->notice},
                                                {"owner_public_id", group->owner},
                                                {"member_count", members.size()},
                                                {"members", members}});
    });
    on("POST", "/groups/*/invite-link", Access::User, [groupOf](Call &c) {
        FakeReply refusal;
        Conversation *group = groupOf(c, refusal);
        if (!group)
            return refusal;
        // The code is made on the first request and returned unchanged afterwards, so links
        // already shared keep working. The upper bound is exclusive: codes run from 10000000 to
        // 99999998 and have eight digits.
        if (group->inviteCode.isEmpty())
            group->inviteCode = QString::number(QRandomGenerator::system()->bounded(10000000, 99999999));
        return FakeReply::json(200, QJsonObject{{"code", group->inviteCode}});
    });
    // Owner actions on one member: remove, hand over the group, mute.
    auto ownerAction = [this, groupOf](Call &c, const std::function<void(Conversation &, const QString &)> &apply) {
        FakeReply refusal;
        Conversation *group = groupOf(c, refusal);
        if (!group)
            return refusal;
        if (group->owner != c.user->publicId)
            return refused(403, "forbidden");
        const Account *target = account(c.body.value("public_id").toString());
        // The owner cannot be the target, so kicking oneself cannot leave the group with an owner
        // who is not a member. Self, strangers and unknown ids get the same 404.
        if (!target || !group->members.contains(target->publicId) || target->publicId == c.user->publicId)
            return refused(404, "not_found");
        apply(*group, target->publicId);
        // The members are read after the change, so a kicked one is missing from them. The target
        // is added back to be told too; for transfer and mute the set absorbs the duplicate.
        publish(QJsonObject{{"type", "group_changed"}, {"conversation_id", c.args[0]}},
                QSet<QString>(group->members.cbegin(), group->members.cend()) << target->publicId);
        return FakeReply::json(200, QJsonObject());
    };
    on("POST", "/groups/*/kick", Access::User, [ownerAction](Call &c) {
        return ownerAction(c, [](Conversation &g, const QString &id) { g.members.removeAll(id); });
    });
    on("POST", "/groups/*/transfer", Access::User, [ownerAction](Call &c) {
        // The former owner stays a plain member, and a further owner action from them gets 403.
        // The order of members is untouched, so the owner need not be first any more.
        return ownerAction(c, [](Conversation &g, const QString &id) { g.owner = id; });
    });
    on("POST", "/groups/*/mute", Access::User, [this, ownerAction](Call &c) {
        // Without a usable number the mute lasts 10 minutes. Others are held between one minute
        // and a week: 0 becomes 1, and 20000 becomes 10080.
        const qint64 minutes = std::clamp<qint64>(c.body.value("minutes").toInteger(10), 1, 7 * 24 * 60);
        return ownerAction(c, [this, minutes](Conversation &g, const QString &id) {
            // Times are in microseconds, so 10 minutes add 600000000. A new mute replaces the old
            // end time and can therefore also shorten it.
            g.mutedUntil.insert(id, now() + minutes * 60 * 1000000);
        });
    });
}

} // namespace tavro::test
