// Calls of the in-memory chat service: placing, answering, the signals the two sides exchange
// and hanging up. The service relays, it never reads an offer or a candidate; each step is
// announced on the other side's feed ("call_invite", "call_accepted", "call_signal",
// "call_rejected", "call_ended").

#include "chat_store_replies.h"
#include "fake_chat_store.h"

#include <QJsonArray>

namespace tavro::test {

namespace {

// Takes a call between two members from "ringing" to "active" or "rejected" when it is answered,
// and from either live state to "ended" or "timeout" when someone hangs up. Each handler finds the
// call in _calls, changes it and publishes a small event to the other side; signal contents aren't
// in the event, so the receiver fetches them from the signals route. live() holds for the first
// two states and decides whether a call makes its sides busy, is listed as pending, or takes
// signals. Finished calls stay in _calls, so their last state can still be read.
bool live(const QString &status)
{
    return status == u"ringing" || status == u"active";
}

} // namespace

// The helpers are local, and the handlers run after this method has returned, so each handler
// captures them by copy.
void FakeChatStore::addCallRoutes()
{
    // The call as `viewer` sees it.
    const auto callJson = [](const CallRecord &call, const QString &viewer) {
        const bool isCaller = viewer == call.caller;
        // "peer_state" depends on the viewer: the caller sees "joined" from the start, the callee
        // sees "invited" until the call is accepted.
        return QJsonObject{{"call_id", call.id},
                           {"status", call.status},
                           {"media", call.media},
                           {"is_caller", isCaller},
                           {"caller_public_id", call.caller},
                           {"conversation_id", call.conversationId},
                           {"peer_state", isCaller || call.joined ? "joined" : "invited"},
                           {"turn", QJsonObject{{"ice_servers", QJsonArray()}}}};
    };
    // The call with that id when `user` takes part in it.
    const auto find = [this](const QString &id, const QString &user) -> CallRecord * {
        // A call of other people gives null just like an unknown id, so an outsider can't tell the
        // two apart. The pointer leads into _calls and must not be kept across an append.
        for (CallRecord &call : _calls) {
            if (call.id == id)
                return call.caller == user || call.callee == user ? &call : nullptr;
        }
        return nullptr;
    };
    const auto other = [](const CallRecord &call, const QString &user) {
        return user == call.caller ? call.callee : call.caller;
    };

    on("POST", "/calls", Access::User, [this, callJson](Call &c) {
        FakeReply refusal;
        const Conversation *conversation = memberConversation(c, c.body.value("conversation_id").toString(), refusal);
        if (!conversation)
            return refusal;
        const QString me = c.user->publicId;
        if (conversation->kind != u"direct" || conversation->members.size() != 2)
            return refused(400, "invalid_request", "只能与好友一对一通话。");
        // Needs exactly two members, as checked above. With members "ann", "bob" and the caller
        // "bob", the index is 1, so entry 0, "ann", is the peer.
        const QString peer = conversation->members.value(conversation->members.indexOf(me) == 0 ? 1 : 0);
        if (blockedBetween(me, peer))
            return refused(403, "blocked", "无法呼叫对方。");
        // A live call of either side blocks a new one, whichever conversation it belongs to. This
        // includes a second call to the same peer while the first still rings.
        for (const CallRecord &call : std::as_const(_calls)) {
            if (live(call.status) && (call.caller == peer || call.callee == peer || call.caller == me || call.callee == me))
                return refused(409, "busy", "对方正在通话中。");
        }
        // Anything other than "video", a missing field included, makes an audio call.
        const QString media = c.body.value("media").toString() == u"video" ? QStringLiteral("video") : QStringLiteral("audio");
        // Filled by position: id, conversation, caller, callee, media, status. Reordering the
        // fields of CallRecord could swap the two sides without a compile error.
        CallRecord call{QStringLiteral("call-%1").arg(_nextId++), c.body.value("conversation_id").toString(), me, peer,
                        media, QStringLiteral("ringing")};
        _calls.append(call);
        // Only the peer is told; the caller learns the call id from the reply.
        publish(QJsonObject{{"type", "call_invite"}, {"call_id", call.id}}, {peer});
        return FakeReply::json(200, callJson(call, me));
    });
    on("GET", "/calls/pending", Access::User, [this, callJson](Call &c) {
        // The newest first: one's own outgoing and active calls as well as the incoming ones.
        QJsonArray out;
        for (auto it = _calls.crbegin(); it != _calls.crend(); ++it) {
            // A client that missed the invitation finds the ringing call here.
            if (live(it->status) && (it->caller == c.user->publicId || it->callee == c.user->publicId))
                out.append(callJson(*it, c.user->publicId));
        }
        return FakeReply::json(200, QJsonObject{{"calls", out}});
    });
    on("GET", "/calls/*/ice", Access::User, [find](Call &c) {
        if (!find(c.args[0], c.user->publicId))
            return refused(404, "not_found");
        return FakeReply::json(200, QJsonObject{{"turn", QJsonObject{{"ice_servers", QJsonArray()}}}});
    });
    on("POST", "/calls/*/answer", Access::User, [this, find](Call &c) {
        CallRecord *call = find(c.args[0], c.user->publicId);
        // The caller can't accept their own call and gets the reply for an unknown one.
        if (!call || call->callee != c.user->publicId)
            return refused(404, "not_found");
        // Refuses a second answer, and one that arrives after the caller hung up, so a finished
        // call can't come back to life.
        if (call->status != u"ringing")
            return refused(409, "call_not_ringing", "通话已结束。");
        // A missing or non-boolean "accept" reads as false and rejects the call.
        const bool accept = c.body.value("accept").toBool();
        call->status = accept ? QStringLiteral("active") : QStringLiteral("rejected");
        call->joined = accept;
        publish(QJsonObject{{"type", accept ? "call_accepted" : "call_rejected"}, {"call_id", call->id}}, {call->caller});
        return FakeReply::json(200, QJsonObject{{"status", call->status}});
    });
    on("POST", "/calls/*/signal", Access::User, [this, find, other](Call &c) {
        CallRecord *call = find(c.args[0], c.user->publicId);
        if (!call)
            return refused(404, "not_found");
        if (!live(call->status))
            return refused(409, "call_ended", "通话已结束。");
        // The content comes from a different field for each type but is stored as "payload", so
        // the reader needs just one. An unknown type is refused before anything is stored.
        const QString type = c.body.value("type").toString();
        QString payload;
        if (type == u"offer" || type == u"answer")
            payload = c.body.value("sdp").toString();
        else if (type == u"ice")
            payload = c.body.value("candidate").toString();
        else if (type == u"mode")
            payload = c.body.value("payload").toString();
        else
            return refused(400, "invalid_request");
        // The recorded media can only go down to audio. A "mode" signal with other content is
        // passed on and leaves it as it is.
        if (type == u"mode" && payload == u"audio")
            call->media = QStringLiteral("audio");
        // Ids are counted over all calls, so one call may show gaps; the "after" cursor needs only
        // that they grow.
        call->signals_.append(QJsonObject{{"id", _nextSignalId++}, {"from", c.user->publicId}, {"type", type}, {"payload", payload}});
        publish(QJsonObject{{"type", "call_signal"}, {"call_id", call->id}}, {other(*call, c.user->publicId)});
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });
    on("GET", "/calls/*/signals", Access::User, [find](Call &c) {
        const CallRecord *call = find(c.args[0], c.user->publicId);
        if (!call)
            return refused(404, "not_found");
        const qint64 after = c.http.query.queryItemValue("after").toLongLong();
        QJsonArray out;
        for (const QJsonObject &signal : call->signals_) {
            // Own signals are left out. With 4 from "ann", 5 from "bob" and 6 from "ann", "bob"
            // asking after 4 gets just 6. Nothing is removed by reading, so a repeated request
            // returns the same.
            if (signal.value("from").toString() != c.user->publicId && signal.value("id").toInteger() > after)
                out.append(QJsonObject{{"id", signal.value("id")}, {"type", signal.value("type")}, {"payload", signal.value("payload")}});
        }
        // Status and media come along even without new signals, so polling alone shows that the
        // call ended or went to audio.
        return FakeReply::json(200, QJsonObject{{"call_status", call->status}, {"call_media", call->media}, {"signals", out}});
    });
    on("POST", "/calls/*/hangup", Access::User, [this, find, other](Call &c) {
        CallRecord *call = find(c.args[0], c.user->publicId);
        if (!call)
            return refused(404, "not_found");
        // When both sides hang up, the second request is answered with ok but announces nothing.
        if (live(call->status)) {
            const QString reason = c.body.value("reason").toString();
            // Only "timeout" becomes a status of its own; other reasons end as "ended", while the
            // event passes on the reason as given.
            call->status = reason == u"timeout" ? QStringLiteral("timeout") : QStringLiteral("ended");
            publish(QJsonObject{{"type", "call_ended"}, {"call_id", call->id}, {"reason", reason}},
                    {other(*call, c.user->publicId)});
        }
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });
}

} // namespace tavro::test
