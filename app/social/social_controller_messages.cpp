#include "social_controller.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "auth/auth_controller.h"
#include "core/errors.h"
#include "core/json.h"
#include "ids.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>

namespace tavro {

using namespace Qt::StringLiterals;

namespace {

const QString kNotYetSupported = QStringLiteral("尚未支持");
const QString kPreferencesUnavailable = QStringLiteral("当前服务尚未启用会话偏好");
const QString kPreferencesUnconfirmed = QStringLiteral("服务未确认偏好设置");
constexpr int kPageSize = 30;
constexpr int kLookupPages = 24;


// A refusal below 500 stays failed until the user retries; anything else is resent after the
// next successful sync page.
bool worthResending(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return !e.status() || *e.status() >= 500;
    } catch (...) {
        return true;
    }
}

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
    return QString::fromLatin1(QUrl::toPercentEncoding(text)).replace(QLatin1StringView("%20"),
                                                                     QLatin1StringView("+"));
}

// The conversation id of a POST /conversations/direct reply.
QString directConversationId(const QJsonObject &reply)
{
    const QString id = json::textOr(reply, u"conversation_id");
    if (id.isEmpty())
        throw StateError(QStringLiteral("服务未返回会话。"));
    return id;
}

// "/conversations/<id>" followed by `tail`.
QString conversationPath(const QString &conversationId, QLatin1StringView tail = {})
{
    return QStringLiteral("/conversations/") + pathSegment(conversationId) + tail;
}

} // namespace

std::optional<ConversationSummary> SocialController::_conversationById(const QString &id) const
{
    for (const auto &c : _conversations) {
        if (c.id() == id)
            return c;
    }
    return std::nullopt;
}

bool SocialController::_holdsMessage(const QString &messageId) const
{
    return std::any_of(_messages.cbegin(), _messages.cend(), [&](const ChatMessage &m) { return m.id() == messageId; });
}

// What every open has in common: a fresh, empty thread whose earlier work no longer applies.
void SocialController::_beginOpen(const QString &conversationId, const QString &title)
{
    ++_openEpoch;
    _openConversationId = conversationId;
    _openTitle = title;
    _messages.clear();
    _hasMore = true;
    _loadingOlder = false;
    _peerOfficial = false;
}

void SocialController::setOpenConversationId(std::optional<QString> conversationId)
{
    ++_openEpoch;
    _openConversationId = std::move(conversationId);
    // Work for the thread that was left can no longer clear these.
    _loadingOlder = false;
    _openingConversation = false;
    _emit();
}

void SocialController::setHighlightedMessageId(std::optional<QString> messageId)
{
    _highlightedMessageId = std::move(messageId);
    _emit();
}

void SocialController::setErrorText(std::optional<QString> text)
{
    _errorText = std::move(text);
    _emit();
}

QCoro::Task<void> SocialController::openConversation(QString conversationId, QString title)
{
    const Busy busy(this);
    _beginOpen(conversationId, title);
    const auto entry = _conversationById(conversationId);
    const bool knownDirect = entry && !entry->isGroup();
    const quint64 epoch = _openEpoch;
    _openingConversation = true;
    _emit();

    std::exception_ptr failure;
    try {
        if (knownDirect) {
            _groupInfo.reset();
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
    if (epoch == _openEpoch)
        _openingConversation = false;
    _emit();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> SocialController::openDirect(QString publicId, std::optional<QString> conversationId)
{
    const Busy busy(this);
    bool official = false;
    if (!conversationId) {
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

    _beginOpen(*conversationId, publicId);
    _peerOfficial = official;
    ++_openGeneration;
    _groupInfo.reset();
    _openingConversation = true;
    const quint64 epoch = _openEpoch;
    _emit();

    co_await loadMessages();
    if (epoch == _openEpoch)
        _openingConversation = false;
    _emit();
}

QCoro::Task<void> SocialController::loadGroup()
{
    const Busy busy(this);
    _groupInfo.reset();
    if (!_openConversationId)
        co_return;
    const quint64 epoch = _openEpoch;
    std::optional<QJsonObject> info;
    try {
        info = co_await _api(HttpMethod::Get, QStringLiteral("/groups/") + pathSegment(*_openConversationId));
    } catch (...) {
    }
    if (epoch != _openEpoch)
        co_return;
    _groupInfo = std::move(info);
    _emit();
}

bool SocialController::openOfficial() const
{
    if (_openConversationId) {
        if (const auto entry = _conversationById(*_openConversationId); entry && !entry->isGroup())
            return entry->official();
    }
    return _peerOfficial;
}

QCoro::Task<void> SocialController::loadMessages(std::optional<qint64> before)
{
    const Busy busy(this);
    if (!_openConversationId)
        co_return;
    if (before) {
        if (_loadingOlder || !_hasMore)
            co_return;
        _loadingOlder = true;
        _emit();
    }
    const QString conversationId = *_openConversationId;
    const quint64 epoch = _openEpoch;

    std::exception_ptr failure;
    try {
        QString path = conversationPath(conversationId, "/messages"_L1) + QStringLiteral("?limit=%1").arg(kPageSize);
        if (before)
            path += QStringLiteral("&before_seq=%1").arg(*before);
        const QJsonObject reply = co_await _api(HttpMethod::Get, path);
        if (epoch != _openEpoch)
            co_return; // another conversation is open now
        QList<ChatMessage> page = messagesIn(reply, _clock);
        _hasMore = page.size() >= kPageSize;

        if (!before) {
            QSet<QString> delivered;
            for (const auto &m : std::as_const(page))
                delivered.insert(m.clientRequestId());
            for (const auto &m : std::as_const(_messages)) {
                if (m.delivery() != MessageDelivery::sent && !delivered.contains(m.clientRequestId()))
                    page.append(m);
            }
            _messages = std::move(page);
        } else {
            QSet<QString> held;
            for (const auto &m : std::as_const(_messages))
                held.insert(m.id());
            page.removeIf([&](const ChatMessage &m) { return held.contains(m.id()); });
            _messages = page + _messages;
        }
        for (const auto &m : std::as_const(_messages)) {
            if (m.delivery() != MessageDelivery::sending)
                _knownMessageIds.insert(m.id());
        }
        _emit();

        const auto newest = std::find_if(_messages.crbegin(), _messages.crend(),
                                         [](const ChatMessage &m) { return m.delivery() == MessageDelivery::sent; });
        if (newest != _messages.crend() && newest->seq() > _readSeqs.value(conversationId, 0) && !_disposed) {
            const qint64 seq = newest->seq();
            // Stored first, so overlapping loads report each seq once.
            _readSeqs.insert(conversationId, seq);
            QJsonObject body{{QStringLiteral("last_read_seq"), seq}};
            co_await _api(HttpMethod::Post, conversationPath(conversationId, "/read"_L1), body);
            if (epoch != _openEpoch)
                co_return;
        }
        _errorText.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (epoch != _openEpoch)
        co_return;
    if (failure)
        _errorText = failureText(failure);
    _loadingOlder = false;
    _emit();
}

QCoro::Task<void> SocialController::send(QString text, std::optional<QString> replyToId)
{
    const Busy busy(this);
    if (!_openConversationId)
        co_return;
    const QString conversationId = *_openConversationId;
    ChatMessage::PendingOptions options;
    options.replyToId = std::move(replyToId);
    const ChatMessage local = ChatMessage::pending(text.trimmed(), newRequestId(), conversationId,
                                                   _auth->userId().value_or(QString()), _clock->now(), options);
    _messages.append(local);
    _errorText.reset();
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

QCoro::Task<void> SocialController::_sendPending(ChatMessage local)
{
    const Busy busy(this);
    const QString requestId = local.clientRequestId();
    if (_pendingUploads.contains(requestId))
        throw StateError(kNotYetSupported); // voice uploads come with the attachment delivery

    std::exception_ptr failure;
    try {
        QJsonObject body{{QStringLiteral("client_request_id"), requestId}, {QStringLiteral("body"), local.body()}};
        if (local.replyToId())
            body.insert(QStringLiteral("reply_to_id"), *local.replyToId());
        const QJsonObject reply = co_await _api(HttpMethod::Post, conversationPath(local.conversationId(), "/messages"_L1), body);
        const ChatMessage delivered = ChatMessage::fromMap(reply, _clock);

        _knownMessageIds.insert(delivered.id());
        _retryQueue.remove(requestId);
        // The thread may have moved on to another conversation meanwhile.
        if (_openConversationId == local.conversationId()) {
            QList<ChatMessage> next;
            next.reserve(_messages.size() + 1);
            for (const auto &m : std::as_const(_messages)) {
                if (m.clientRequestId() != requestId)
                    next.append(m);
            }
            next.append(delivered);
            std::stable_sort(next.begin(), next.end(),
                             [](const ChatMessage &a, const ChatMessage &b) { return a.seq() < b.seq(); });
            _messages = std::move(next);
            _replyTarget.reset();
        }
        _errorText.reset();
        if (!_disposed)
            spawn(refreshLists());
        _emit();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    const QString text = failureText(failure);
    if (worthResending(failure))
        _retryQueue.insert(requestId);
    _replaceLocal(local.copyWith(MessageDelivery::failed, text));
    _errorText = text;
    _emit();
    std::rethrow_exception(failure);
}

void SocialController::_replaceLocal(const ChatMessage &message)
{
    // Server copies from other clients carry no request id; only a local copy is replaced.
    if (message.clientRequestId().isEmpty())
        return;
    for (auto &m : _messages) {
        if (m.clientRequestId() == message.clientRequestId())
            m = message;
    }
    _emit();
}

QCoro::Task<void> SocialController::retryMessage(ChatMessage message)
{
    const Busy busy(this);
    if (!message.canRetry() || _openConversationId != message.conversationId())
        co_return;
    // The held copy decides: a second tap while the first retry runs finds it sending.
    const auto held = std::find_if(_messages.cbegin(), _messages.cend(), [&](const ChatMessage &m) {
        return m.clientRequestId() == message.clientRequestId();
    });
    if (held == _messages.cend() || !held->canRetry())
        co_return;
    const ChatMessage sending = held->copyWith(MessageDelivery::sending, std::nullopt);
    _replaceLocal(sending);
    co_await _sendPending(sending);
}

QCoro::Task<void> SocialController::retract(QString messageId)
{
    return _messageAction(std::move(messageId), QStringLiteral("retract"));
}

QCoro::Task<void> SocialController::hide(QString messageId)
{
    return _messageAction(std::move(messageId), QStringLiteral("hide"));
}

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
    _errorText.reset();
    co_await refreshLists();
}

void SocialController::setReply(std::optional<ChatMessage> message)
{
    _replyTarget = std::move(message);
    _emit();
}

QCoro::Task<bool> SocialController::updateConversationPreferences(QString conversationId, std::optional<bool> pinned,
                                                                  std::optional<bool> muted,
                                                                  std::optional<QString> remark, bool deleteChat)
{
    const Busy busy(this);
    if (_updatingPreferences.contains(conversationId))
        co_return false;
    const auto entry = _conversationById(conversationId);
    if (!entry || !entry->hasPreferences()) {
        _errorText = kPreferencesUnavailable;
        _emit();
        co_return false;
    }
    _updatingPreferences.insert(conversationId);
    _emit();

    std::optional<QString> failure;
    QJsonObject preferences;
    try {
        QJsonObject body;
        if (pinned)
            body.insert(QStringLiteral("is_pinned"), *pinned);
        if (muted)
            body.insert(QStringLiteral("notifications_muted"), *muted);
        if (remark)
            body.insert(QStringLiteral("contact_remark"), *remark);
        if (deleteChat)
            body.insert(QStringLiteral("delete_chat"), true);
        const QString path = conversationPath(conversationId, "/preferences"_L1);
        const QJsonObject reply = co_await _api(HttpMethod::Patch, path, body);
        if (deleteChat || remark)
            co_await refreshLists();
        if (deleteChat && _openConversationId == conversationId) {
            _messages.clear();
            setOpenConversationId(std::nullopt);
        }
        preferences = json::object(reply, u"preferences").value_or(QJsonObject());
        if (!preferences.value(QLatin1StringView("is_pinned")).isBool()
            || !preferences.value(QLatin1StringView("notifications_muted")).isBool())
            failure = kPreferencesUnconfirmed;
    } catch (...) {
        failure = failureText(std::current_exception());
    }

    _updatingPreferences.remove(conversationId);
    if (failure) {
        _errorText = failure;
        _emit();
        co_return false;
    }

    _applyPreferences(conversationId, preferences);
    _errorText.reset();
    _emit();
    co_return true;
}

// Preferences confirmed by the server or announced by another device: the entry takes them,
// unless it already holds a later change.
bool SocialController::_applyPreferences(const QString &conversationId, const QJsonObject &preferences)
{
    QList<ConversationSummary> entries = _conversations;
    bool changed = false;
    for (ConversationSummary &entry : entries) {
        if (entry.id() != conversationId)
            continue;
        ConversationSummary updated = entry.withPreferences(preferences);
        if (entry.updatedAt() && updated.updatedAt() && *updated.updatedAt() < *entry.updatedAt())
            continue;
        entry = std::move(updated);
        changed = true;
    }
    if (changed)
        _setConversations(ConversationSummary::normalized(std::move(entries)));
    return changed;
}

QCoro::Task<bool> SocialController::ensureMessageLoaded(QString messageId)
{
    const Busy busy(this);
    if (!_openConversationId)
        co_return false;
    const quint64 epoch = _openEpoch;
    for (int round = 0; round < kLookupPages; ++round) {
        if (_holdsMessage(messageId))
            co_return true;
        if (!_hasMore)
            co_return false;
        std::optional<qint64> oldest;
        for (const auto &m : std::as_const(_messages)) {
            if (m.delivery() == MessageDelivery::sent && (!oldest || m.seq() < *oldest))
                oldest = m.seq();
        }
        if (oldest) {
            const qsizetype held = _messages.size();
            co_await loadMessages(oldest);
            if (epoch != _openEpoch)
                co_return false;
            if (_messages.size() == held)
                co_return _holdsMessage(messageId);
        } else {
            co_await loadMessages();
            if (epoch != _openEpoch)
                co_return false;
        }
    }
    co_return _holdsMessage(messageId);
}

QCoro::Task<QList<QJsonObject>> SocialController::searchMessages(QString query)
{
    const Busy busy(this);
    if (!_openConversationId)
        co_return QList<QJsonObject>();
    const QString path = conversationPath(*_openConversationId, "/search?q="_L1) + queryComponent(query);
    const QJsonObject reply = co_await _api(HttpMethod::Get, path);
    QList<QJsonObject> out;
    for (const QJsonValue &item : reply.value(QLatin1StringView("messages")).toArray()) {
        if (item.isObject())
            out.append(item.toObject());
    }
    co_return out;
}

} // namespace tavro
