/*
 * Runs the open thread against the server: opens conversations, pages through their messages,
 * sends, retries, forwards, searches and updates chat preferences. A load takes the thread's epoch
 * before its request and compares it afterwards, so a late reply does not land in a thread opened
 * meanwhile. An outgoing message enters the thread as a local copy, and its client request id ties
 * it to the server's copy, whether that comes from the post's reply or from a reload. Results go
 * into the shared thread and list state, then _emit() announces them; most request failures end up
 * in _errorText.
 */
#include "social_controller.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "core/errors.h"
#include "core/json.h"
#include "ids.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>

namespace tavro {

using namespace Qt::StringLiterals;

namespace {

// Error texts of updateConversationPreferences: the first when the chat has no preferences to
// change, the second when the reply lacks the expected flags.
const QString kPreferencesUnavailable = QStringLiteral("当前服务尚未启用会话偏好");
const QString kPreferencesUnconfirmed = QStringLiteral("服务未确认偏好设置");
// The page size is both the limit sent and the test for more: 30 messages mean older ones may
// exist, 29 end the paging. A lookup runs at most 24 rounds, so it asks for no more than 24 * 30 =
// 720 messages.
constexpr int kPageSize = 30;
constexpr int kLookupPages = 24;


// Keeps the order of the reply. The merging in _loadMessages counts on oldest first: older pages
// go in front, unsent messages at the back, and the newest is searched from the end.
QList<ChatMessage> messagesIn(const QJsonObject &reply, const Clock *clock)
{
    QList<ChatMessage> out;
    const QJsonArray items = reply.value(QLatin1StringView("messages")).toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (item.isObject())
            out.append(ChatMessage::fromMap(item.toObject(), clock));
    }
    return out;
}

// A query component: space as "+", everything outside the unreserved set percent-encoded.
QString queryComponent(const QString &text)
{
    // Encoding comes first, so a "%20" found here can only be a space: a typed "+" is already
    // "%2B" and a typed "%" is "%25". "a+b c" becomes "a%2Bb+c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text)).replace(QLatin1StringView("%20"),
                                                                     QLatin1StringView("+"));
}

// The conversation id of a POST /conversations/direct reply.
QString directConversationId(const QJsonObject &reply)
{
    const QString id = json::textOr(reply, u"conversation_id");
    // Stops here rather than building a path around an empty id. Both callers catch this and put
    // its text in _errorText.
    if (id.isEmpty())
        throw StateError(QStringLiteral("服务未返回会话。"));
    return id;
}

// "/conversations/<id>" followed by `tail`.
QString conversationPath(const QString &conversationId, QLatin1StringView tail = {})
{
    // The tail is appended unescaped because it may hold "/" or the start of a query, as in
    // "/search?q=". Text from the user must be encoded before it is added.
    return QStringLiteral("/conversations/") + pathSegment(conversationId) + tail;
}

} // namespace

void SocialController::setOpenConversationId(const QString &conversationId)
{
    _thread.setOpenConversationId(conversationId);
    _emit();
}

void SocialController::setHighlightedMessageId(const QString &messageId)
{
    _thread.setHighlightedMessageId(messageId);
    _emit();
}

// Starts a new thread and loads its newest page. A chat missing from the list may be a group, so
// its group details are requested too; a failed group request just leaves them empty.
QCoro::Task<void> SocialController::openConversation(QString conversationId, QString title)
{
    const Busy busy(this);
    _thread.begin(conversationId, title);
    const auto entry = _lists.conversationById(conversationId);
    const bool knownDirect = entry && !entry->isGroup();
    // Read after begin(), so that it stands for this opening and not for the thread before it.
    const quint64 epoch = _thread.epoch();
    _thread.setOpeningConversation(true);
    _emit();

    std::exception_ptr failure;
    try {
        if (knownDirect) {
            _thread.setGroupInfo(std::nullopt);
            co_await loadMessages();
        } else {
            // Both requests are under way before either is awaited.
            QCoro::Task<void> page = loadMessages();
            QCoro::Task<void> group = loadGroup();
            co_await std::move(page);
            co_await std::move(group);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A later opening has set this flag for itself; clearing it from here would end that one's
    // loading state too early.
    if (epoch == _thread.epoch())
        _thread.setOpeningConversation(false);
    _emit();
    if (failure)
        std::rethrow_exception(failure);
}

// Without a conversation id the server is asked for one by public id, and the current thread is
// left alone until that succeeds. With an id given, that request is skipped and the peer counts as
// not official until a list entry says otherwise.
QCoro::Task<void> SocialController::openDirect(QString publicId, QString conversationId)
{
    const Busy busy(this);
    bool official = false;
    if (conversationId.isEmpty()) {
        try {
            QJsonObject body{{QStringLiteral("public_id"), publicId}};
            const QJsonObject reply = co_await _api(HttpMethod::Post, QStringLiteral("/conversations/direct"), body);
            conversationId = directConversationId(reply);
            official = json::flag(json::object(reply, u"peer").value_or(QJsonObject()), u"official");
        } catch (...) {
            _errorText = failureText(std::current_exception());
            _emit();
            co_return;
        }
    }

    _thread.begin(conversationId, publicId);
    _thread.setPeerOfficial(official);
    _thread.bumpOpenGeneration();
    _thread.setGroupInfo(std::nullopt);
    _thread.setOpeningConversation(true);
    const quint64 epoch = _thread.epoch();
    _emit();

    // Needs no try block: a failed request is caught inside and shows up as _errorText.
    co_await loadMessages();
    if (epoch == _thread.epoch())
        _thread.setOpeningConversation(false);
    _emit();
}

QCoro::Task<void> SocialController::loadGroup()
{
    const Busy busy(this);
    // Cleared before the request, so the details of an earlier group are not shown while this one
    // loads.
    _thread.setGroupInfo(std::nullopt);
    if (!_thread.isOpen())
        co_return;
    const quint64 epoch = _thread.epoch();
    std::optional<QJsonObject> info;
    try {
        info = co_await _api(HttpMethod::Get, QStringLiteral("/groups/") + pathSegment(_thread.openConversationId()));
    } catch (...) {
        qDebug("group details not loaded; the thread shows none");
    }
    if (epoch != _thread.epoch())
        co_return;
    _thread.setGroupInfo(std::move(info));
    _emit();
}

// The chat list entry decides when it holds this chat. The flag from the opening reply serves a
// direct chat that has not reached the list yet.
bool SocialController::openOfficial() const
{
    if (_thread.isOpen()) {
        if (const auto entry = _lists.conversationById(_thread.openConversationId()); entry && !entry->isGroup())
            return entry->official();
    }
    return _thread.peerOfficial();
}

QCoro::Task<void> SocialController::loadMessages(std::optional<qint64> before)
{
    const Busy busy(this);
    co_await _loadMessages(before);
}

// Without `before`, the newest page replaces the thread's delivered messages; with it, an older
// page goes in front. False means that this load failed while its thread was still open. A closed
// thread, a thread left meanwhile and an older load that is not needed return true.
QCoro::Task<bool> SocialController::_loadMessages(std::optional<qint64> before)
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return true;
    if (before) {
        // One older load at a time: the flag is set before the first await, so a second call made
        // while scrolling ends here.
        if (_thread.loadingOlder() || !_thread.hasMore())
            co_return true;
        _thread.setLoadingOlder(true);
        _emit();
    }
    const QString conversationId = _thread.openConversationId();
    const quint64 epoch = _thread.epoch();

    std::exception_ptr failure;
    try {
        // A page before seq 120 gives "/messages?limit=30&before_seq=120".
        QString path = conversationPath(conversationId, "/messages"_L1) + QStringLiteral("?limit=%1").arg(kPageSize);
        if (before)
            path += QStringLiteral("&before_seq=%1").arg(*before);
        const QJsonObject reply = co_await _api(HttpMethod::Get, path);
        if (epoch != _thread.epoch())
            co_return true; // another conversation is open now
        QList<ChatMessage> page = messagesIn(reply, _clock);
        // Counted before the merge, so local messages added below do not look like a full page. A
        // history of exactly 30 messages leaves this true until one more load comes back empty.
        _thread.setHasMore(page.size() >= kPageSize);
        const QList<ChatMessage> &held = _thread.messages();

        // A fresh page keeps just the held messages that are not delivered. Older pages loaded
        // before are dropped, which fits the hasMore value taken from this page. With held r1
        // (failed) and r2 (sending) and a page that contains r1, the page's r1 stands and r2 is
        // appended.
        if (!before) {
            QSet<QString> delivered;
            for (const auto &m : std::as_const(page))
                delivered.insert(m.clientRequestId());
            for (const auto &m : held) {
                if (m.delivery() == MessageDelivery::Sent)
                    continue;
                if (!delivered.contains(m.clientRequestId()))
                    page.append(m);
                else
                    _clearResentDraft(m); // its reply was lost, but the server holds it
            }
            _thread.setMessages(std::move(page));
        } else {
            // Pages can overlap: when ids 1 to 30 arrive and 30 is already held, 1 to 29 go in
            // front.
            QSet<QString> heldIds;
            for (const auto &m : held)
                heldIds.insert(m.id());
            page.removeIf([&](const ChatMessage &m) { return heldIds.contains(m.id()); });
            _thread.setMessages(page + held);
        }
        // A message still being sent is left out; _sendPending adds the id the server gave it.
        for (const auto &m : _thread.messages()) {
            if (m.delivery() != MessageDelivery::Sending)
                _thread.addKnownMessageId(m.id());
        }
        _emit();

        const QList<ChatMessage> &messages = _thread.messages();
        const auto newest = std::find_if(messages.crbegin(), messages.crend(),
                                         [](const ChatMessage &m) { return m.delivery() == MessageDelivery::Sent; });
        // The read position only moves forward. With 40 stored and 42 newest, 42 is reported; the
        // next load compares 42 with 42 and posts nothing. Unsent messages at the end are passed
        // over.
        if (newest != messages.crend() && newest->seq() > _thread.readSeqs().value(conversationId, 0) && !_disposed) {
            const qint64 seq = newest->seq();
            // Stored first, so overlapping loads report each seq once.
            _thread.setReadSeq(conversationId, seq);
            QJsonObject body{{QStringLiteral("last_read_seq"), seq}};
            co_await _api(HttpMethod::Post, conversationPath(conversationId, "/read"_L1), body);
            if (epoch != _thread.epoch())
                co_return true;
        }
        _errorText = QString();
    } catch (...) {
        failure = std::current_exception();
    }
    // The error text and the loading flag now belong to the other thread, so neither is touched.
    if (epoch != _thread.epoch())
        co_return true; // what failed belongs to a thread that was left
    if (failure)
        _errorText = failureText(failure);
    if (failure && !before)
        _threadReloadOwed = true; // nothing new may come to ask for it again: the next sync page reads it
    _thread.setLoadingOlder(false);
    _emit();
    co_return !failure;
}

// Shows the message at once, then posts it. A failed post throws out of here before the draft is
// cleared, so the text is kept.
QCoro::Task<void> SocialController::send(QString text, QString replyToId)
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return;
    const QString conversationId = _thread.openConversationId();
    ChatMessage::PendingOptions options;
    options.replyToId = std::move(replyToId);
    // The request id made here identifies the message from now on: a retry posts it again, and a
    // reload uses it to recognise the delivered copy.
    const ChatMessage local = ChatMessage::pending(text.trimmed(), newRequestId(), conversationId,
                                                   _account->userId(), _clock->now(), options);
    _thread.appendMessage(local);
    _errorText = QString();
    _emit();

    co_await _sendPending(local);
    // The draft belongs to the conversation the message went to, even when another is open now.
    // The message is sent: a draft file that cannot be removed must not make the caller keep
    // the text and send it again.
    try {
        _drafts.clear(conversationId);
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

// Shared by send and retryMessage. Returning normally tells them that the draft may go; a failed
// post marks the local copy failed and throws.
QCoro::Task<void> SocialController::_sendPending(ChatMessage local)
{
    const Busy busy(this);
    const QString requestId = local.clientRequestId();
    if (_transfers.pendingUpload(requestId)) {
        // A voice message whose bytes are waiting goes up first.
        co_await _deliverAttachment(std::move(local));
        co_return;
    }
    std::exception_ptr failure;
    try {
        QJsonObject body{{QStringLiteral("client_request_id"), requestId}, {QStringLiteral("body"), local.body()}};
        if (!local.replyToId().isEmpty())
            body.insert(QStringLiteral("reply_to_id"), local.replyToId());
        const QJsonObject reply = co_await _api(HttpMethod::Post, conversationPath(local.conversationId(), "/messages"_L1), body);
        const ChatMessage delivered = ChatMessage::fromMap(reply, _clock);

        _thread.addKnownMessageId(delivered.id());
        _thread.unqueueRetry(requestId);
        // The thread may have moved on to another conversation meanwhile.
        if (_thread.openConversationId() == local.conversationId()) {
            _thread.acceptDelivered(requestId, delivered);
            // Cleared on delivery, so a failed send leaves the reply target in place.
            _thread.setReplyTarget(std::nullopt);
        }
        _errorText = QString();
        // Not awaited: the sender need not wait for the lists, and trouble in that reload cannot
        // turn a delivered message into a failed one.
        if (!_disposed)
            spawn(refreshLists());
        _emit();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // A reload found the message delivered while this post was failing: it stays delivered.
    if (const ChatMessage *held = _thread.heldCopy(requestId); held && held->delivery() == MessageDelivery::Sent) {
        _thread.unqueueRetry(requestId);
        co_return;
    }
    const QString text = failureText(failure);
    // The retry queue holds failures that may pass by themselves. The message is shown as failed
    // either way, with the reason stored on it.
    if (worthResending(failure))
        _thread.queueRetry(requestId);
    _thread.replaceLocal(local.copyWith(MessageDelivery::Failed, text));
    _errorText = text;
    _emit();
    std::rethrow_exception(failure);
}

// The caller's copy may be out of date, so it serves just as a first check and to find the held
// message.
QCoro::Task<void> SocialController::retryMessage(ChatMessage message)
{
    const Busy busy(this);
    if (!message.canRetry() || _thread.openConversationId() != message.conversationId())
        co_return;
    // The held copy decides: a second tap while the first retry runs finds it sending.
    const ChatMessage *held = _thread.heldCopy(message.clientRequestId());
    if (!held || !held->canRetry())
        co_return;
    // Copied before replaceLocal, because `held` points into the list which that call changes.
    const ChatMessage sending = held->copyWith(MessageDelivery::Sending);
    _thread.replaceLocal(sending);
    _emit();
    co_await _sendPending(sending);
    _clearResentDraft(sending);
}

// A resent message is delivered (or a reload found a failed one delivered): its conversation's
// draft goes when it still holds exactly that text, so the composer does not invite the same
// message again under a new id. A draft the user has changed since stays.
void SocialController::_clearResentDraft(const ChatMessage &message)
{
    // send() trims the text, so the draft is trimmed before comparing: "hello " matches a sent
    // "hello", while "hello again" stays.
    if (_drafts.load(message.conversationId()).trimmed() != message.body())
        return;
    try {
        _drafts.clear(message.conversationId());
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

QCoro::Task<void> SocialController::retract(QString messageId)
{
    return _messageAction(std::move(messageId), QStringLiteral("retract"));
}

QCoro::Task<void> SocialController::hide(QString messageId)
{
    return _messageAction(std::move(messageId), QStringLiteral("hide"));
}

// Nothing is changed locally; the thread is read again to show the result. A failure returns
// before that reload, since a successful load would clear the error text.
QCoro::Task<void> SocialController::_messageAction(QString messageId, QString action)
{
    const Busy busy(this);
    try {
        std::optional<QJsonObject> body = QJsonObject();
        co_await _api(HttpMethod::Post, QStringLiteral("/messages/") + pathSegment(messageId) + u'/' + action, body);
    } catch (...) {
        _errorText = failureText(std::current_exception());
        _emit();
        co_return;
    }
    co_await loadMessages();
}

// Finds the direct chat with the receiver first, then posts a message with an empty body that
// names the original by id. The open thread gets no local copy, and each call has a new request
// id, so calling twice makes two separate requests.
QCoro::Task<void> SocialController::forward(QString messageId, QString publicId)
{
    const Busy busy(this);
    try {
        QJsonObject direct{{QStringLiteral("public_id"), publicId}};
        const QJsonObject reply = co_await _api(HttpMethod::Post, QStringLiteral("/conversations/direct"), direct);
        const QString target = directConversationId(reply);
        QJsonObject body{{QStringLiteral("client_request_id"), newRequestId()},
                         {QStringLiteral("forward_from_id"), messageId},
                         {QStringLiteral("body"), QString()}};
        co_await _api(HttpMethod::Post, conversationPath(target, "/messages"_L1), body);
    } catch (...) {
        _errorText = failureText(std::current_exception());
        _emit();
        co_return;
    }
    // Cleared before the reload, so that an error the reload reports is not wiped.
    _errorText = QString();
    co_await refreshLists();
}

void SocialController::setReply(std::optional<ChatMessage> message)
{
    _thread.setReplyTarget(std::move(message));
    _emit();
}

// Changes just the fields that are given and returns true once the server has confirmed them.
QCoro::Task<bool> SocialController::updateConversationPreferences(QString conversationId, std::optional<bool> pinned,
                                                                  std::optional<bool> muted,
                                                                  std::optional<QString> remark, bool deleteChat)
{
    const Busy busy(this);
    // A second change to the same chat is turned down while one runs, without an error text.
    if (_lists.updatingPreferences(conversationId))
        co_return false;
    const auto entry = _lists.conversationById(conversationId);
    if (!entry || !entry->hasPreferences()) {
        _errorText = kPreferencesUnavailable;
        _emit();
        co_return false;
    }
    _lists.setUpdatingPreferences(conversationId, true);
    _emit();

    QString failure; // null: none
    QJsonObject preferences;
    try {
        // The fields go out in this order, whatever their number.
        QList<JsonBody::Field> fields;
        // Tests whether a value was given, not what it is: pinned = false is sent as "is_pinned":
        // false, and an empty remark is sent as well.
        if (pinned)
            fields.append({QStringLiteral("is_pinned"), *pinned});
        if (muted)
            fields.append({QStringLiteral("notifications_muted"), *muted});
        if (remark)
            fields.append({QStringLiteral("contact_remark"), *remark});
        if (deleteChat)
            fields.append({QStringLiteral("delete_chat"), true});
        const JsonBody body = JsonBody::ordered(fields);
        const QString path = conversationPath(conversationId, "/preferences"_L1);
        const QJsonObject reply = co_await _api(HttpMethod::Patch, path, body);
        // Pinning and muting are applied from the reply below; a remark or a deletion needs the
        // list itself read again.
        if (deleteChat || remark)
            co_await refreshLists();
        // Compared after the awaits, because the user may have opened another chat in the
        // meantime.
        if (deleteChat && _thread.openConversationId() == conversationId) {
            _thread.setMessages({});
            setOpenConversationId(QString());
        }
        preferences = json::object(reply, u"preferences").value_or(QJsonObject());
        // Both flags must come back, whichever field was sent: a reply with is_pinned alone counts
        // as unconfirmed.
        if (!preferences.value(QLatin1StringView("is_pinned")).isBool()
            || !preferences.value(QLatin1StringView("notifications_muted")).isBool())
            failure = kPreferencesUnconfirmed;
    } catch (...) {
        failure = failureText(std::current_exception());
    }

    // Reached after success and failure alike; otherwise the chat would refuse later changes.
    _lists.setUpdatingPreferences(conversationId, false);
    if (!failure.isNull()) {
        _errorText = failure;
        _emit();
        co_return false;
    }

    // Comes after any list reload, so the confirmed values are applied on top of what it read.
    _lists.applyPreferences(conversationId, preferences);
    _errorText = QString();
    _emit();
    co_return true;
}

// Pages backwards until the message is held, for example to jump to a search hit or a quoted
// message. False means it was not found, or another thread was opened.
QCoro::Task<bool> SocialController::ensureMessageLoaded(QString messageId)
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return false;
    const quint64 epoch = _thread.epoch();
    for (int round = 0; round < kLookupPages; ++round) {
        if (_thread.holds(messageId))
            co_return true;
        if (!_thread.hasMore())
            co_return false;
        // Only delivered messages have a seq to page from. With 51, 52 and a failed message held,
        // the next page is the one before 51.
        std::optional<qint64> oldest;
        for (const auto &m : _thread.messages()) {
            if (m.delivery() == MessageDelivery::Sent && (!oldest || m.seq() < *oldest))
                oldest = m.seq();
        }
        if (oldest) {
            const qsizetype held = _thread.messages().size();
            co_await loadMessages(oldest);
            if (epoch != _thread.epoch())
                co_return false;
            // Nothing was added: the load failed, brought just known messages, or gave way to an
            // older load already running. Going on would repeat the same request for the remaining
            // rounds.
            if (_thread.messages().size() == held)
                co_return _thread.holds(messageId);
        } else {
            // No delivered message is held yet, so there is no seq to start from and the newest
            // page comes first.
            co_await loadMessages();
            if (epoch != _thread.epoch())
                co_return false;
        }
    }
    // The last round's page has not been checked inside the loop.
    co_return _thread.holds(messageId);
}

// Returns the matches as raw objects and leaves the thread alone. A failed request is thrown to
// the caller instead of going to _errorText.
QCoro::Task<QList<QJsonObject>> SocialController::searchMessages(QString query)
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return QList<QJsonObject>();
    const QString path = conversationPath(_thread.openConversationId(), "/search?q="_L1) + queryComponent(query);
    const QJsonObject reply = co_await _api(HttpMethod::Get, path);
    QList<QJsonObject> out;
    for (const QJsonValue &item : reply.value(QLatin1StringView("messages")).toArray()) {
        if (item.isObject())
            out.append(item.toObject());
    }
    co_return out;
}

// A refusal below 500 stays failed until the user retries; anything else is resent after the
// next successful sync page.
bool SocialController::worthResending(std::exception_ptr failure)
{
    // Rethrown to tell its type. A status of 503 gives true and 404 gives false; an ApiException
    // without a status gives true.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return !e.status() || *e.status() >= 500;
    } catch (...) {
        return true;
    }
}

} // namespace tavro
