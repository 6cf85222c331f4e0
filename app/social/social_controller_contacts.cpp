#include "social_controller.h"

#include "api/api_client.h"
#include "auth/auth_controller.h"
#include "core/errors.h"
#include "core/json.h"
#include "validation/field_validators.h"
#include "validation/friend_code.h"

#include <QJsonArray>
#include <QUrl>

namespace tavro {

namespace {

const QString kUserNotFound = QStringLiteral("未找到该用户，请核对 Tavro ID 后重试。");
// The lookup has its own wording for an unreachable server.
const QString kLookupNetworkFailure = QStringLiteral("网络连接异常，请检查网络后重试。");
const QString kCannotAddSelf = QStringLiteral("不能添加自己为好友。");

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
    return id.toVariant().toString().toLower();
}

bool holds(const QList<QJsonObject> &entries, const QString &lowerId)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QJsonObject &e) { return entryPublicId(e) == lowerId; });
}

// The text of a required key in a reply; anything else fails the operation.
QString requiredText(const QJsonObject &reply, QStringView key)
{
    if (auto value = json::text(reply, key))
        return *value;
    throw StateError(QStringLiteral("服务器返回的数据格式不正确（%1）。").arg(key.toString()));
}

} // namespace

// --- user lookup ---

QCoro::Task<void> SocialController::search(QString query)
{
    const Busy busy(this);
    const QString normalized = FieldValidators::normalizeFriendQuery(query);
    const int generation = ++_searchGeneration;
    _searchQuery = normalized;
    _searchResult.reset();

    // Judged on the raw text, whose normalised form is exactly what is looked up.
    if (auto invalid = FieldValidators::friendQuery(query)) {
        _searchStatus = FriendSearchStatus::invalid;
        _searchMessage = *invalid;
        _searching = false;
        _emit();
        co_return;
    }

    _searchStatus = FriendSearchStatus::loading;
    _searchMessage.reset();
    _searching = true;
    _emit();

    const QString path = QStringLiteral("/users/lookup?public_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(normalized));
    std::optional<QJsonObject> found;
    std::exception_ptr failure;
    try {
        found = co_await _api(HttpMethod::Get, path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != _searchGeneration)
        co_return; // a newer lookup or clearSearch owns the state now

    if (found) {
        _searchResult = std::move(found);
        _searchStatus = FriendSearchStatus::found;
        _errorText.reset();
    } else {
        QString text = kLookupNetworkFailure;
        _searchStatus = FriendSearchStatus::error;
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            const bool missing = e.status() == 404 || e.code() == QStringLiteral("not_found");
            _searchStatus = missing ? FriendSearchStatus::notFound : FriendSearchStatus::error;
            text = missing ? kUserNotFound : e.message();
        } catch (...) {
        }
        _searchMessage = text;
        _errorText = text;
    }
    _searching = false;
    _emit();
}

void SocialController::clearSearch(bool notify)
{
    const bool wasClear = _searchStatus == FriendSearchStatus::idle && !_searchResult && !_searchMessage
        && !_searching;
    ++_searchGeneration;
    _searchResult.reset();
    _searchStatus = FriendSearchStatus::idle;
    _searchMessage.reset();
    _searchQuery.clear();
    _searching = false;
    if (notify && !wasClear)
        _emit();
}

void SocialController::_rejectFriendCode(const QString &text)
{
    _searchResult.reset();
    _errorText = text;
    _searchMessage = text;
    _searchStatus = FriendSearchStatus::invalid;
    _emit();
}

QCoro::Task<bool> SocialController::previewFriendQr(QString text)
{
    const Busy busy(this);
    // A refused code never leaves the client: not even its id is looked up.
    const std::optional<QString> publicId = publicIdFromFriendQr(text);
    if (!publicId) {
        _rejectFriendCode(friendQrRejectReason(text));
        co_return false;
    }
    if (_auth->publicId().value_or(QString()).toLower() == publicId->toLower()) {
        _rejectFriendCode(kCannotAddSelf);
        co_return false;
    }
    co_await search(*publicId);
    co_return _searchResult.has_value();
}

QCoro::Task<void> SocialController::loadQr()
{
    const Busy busy(this);
    QJsonObject reply;
    try {
        reply = co_await _api(HttpMethod::Get, QStringLiteral("/users/me/qr"));
    } catch (...) {
        co_return; // the last good code stays
    }
    if (_disposed)
        co_return;
    const QJsonValue payload = reply.value(QLatin1StringView("payload"));
    if (payload.isString())
        _myQrPayload = payload.toString();
    else if (payload.isNull())
        _myQrPayload.reset();
    else
        co_return;
    _emit();
}

// --- relations ---

FriendRelation SocialController::relationOf(const QString &publicId) const
{
    const QString id = publicId.trimmed().toLower();
    // An empty id names nobody, not even an entry that lacks its id.
    if (id.isEmpty())
        return FriendRelation::none;
    if (_auth->publicId().value_or(QString()).toLower() == id)
        return FriendRelation::self;
    if (holds(_blocks, id))
        return FriendRelation::blocked;
    if (holds(_friends, id))
        return FriendRelation::friend_;
    if (holds(_incomingRequests, id))
        return FriendRelation::incomingPending;
    if (holds(_outgoingRequests, id))
        return FriendRelation::outgoingPending;
    return FriendRelation::none;
}

std::optional<QString> SocialController::pendingRequestId(const QString &publicId, bool incoming) const
{
    const QString id = publicId.trimmed().toLower();
    for (const QJsonObject &request : incoming ? _incomingRequests : _outgoingRequests) {
        const QJsonValue user = request.value(QLatin1StringView("user"));
        if (!user.isObject())
            continue;
        const QJsonValue userId = user.toObject().value(QLatin1StringView("public_id"));
        if (!userId.isUndefined() && !userId.isNull() && userId.toVariant().toString().toLower() == id)
            return json::text(request, u"id");
    }
    return std::nullopt;
}

// --- friend requests ---

QCoro::Task<FriendActionResult> SocialController::_friendAction(QString key, QString busyText, QString path,
                                                                QJsonObject body, QString okText, StaleWhen stale)
{
    const Busy busy(this);
    if (_pendingFriendActions.contains(key))
        co_return FriendActionResult{busyText, false};
    _pendingFriendActions.insert(key);
    _emit();

    FriendActionResult result{kNetworkFailure, false};
    bool reload = false;
    try {
        co_await _api(HttpMethod::Post, path, body);
        result = FriendActionResult{okText, true};
        reload = true;
    } catch (const ApiException &e) {
        result.message = e.message();
        reload = stale == StaleWhen::requestCodes
            ? e.code() == QStringLiteral("request_exists") || e.code() == QStringLiteral("already_friends")
            : e.status() == 404 || e.status() == 409;
    } catch (...) {
    }
    if (reload && !_disposed)
        co_await refreshLists();

    _pendingFriendActions.remove(key);
    _emit();
    co_return result;
}

QCoro::Task<FriendActionResult> SocialController::sendFriendRequest(QString publicId)
{
    const Busy busy(this);
    QJsonObject body{{QStringLiteral("public_id"), publicId}};
    QString key = QStringLiteral("send:") + publicId.toLower();
    co_return co_await _friendAction(std::move(key), QStringLiteral("正在发送，请稍候"),
                                     QStringLiteral("/friends/requests"), std::move(body),
                                     QStringLiteral("好友申请已发送，等待对方同意"), StaleWhen::requestCodes);
}

QCoro::Task<FriendActionResult> SocialController::respondToFriendRequest(QString requestId, bool accept)
{
    const Busy busy(this);
    QString key = QStringLiteral("respond:") + requestId;
    QString path;
    try {
        path = QStringLiteral("/friends/requests/%1/%2")
                   .arg(pathSegment(requestId), accept ? QStringLiteral("accept") : QStringLiteral("reject"));
    } catch (const Error &e) {
        co_return FriendActionResult{e.message(), false};
    }
    QString done = accept ? QStringLiteral("已同意，现在可以聊天了") : QStringLiteral("已拒绝该申请");
    const QJsonObject noBody;
    co_return co_await _friendAction(std::move(key), QStringLiteral("正在处理，请稍候"), std::move(path),
                                     noBody, std::move(done), StaleWhen::missingOrConflict);
}

QCoro::Task<FriendActionResult> SocialController::cancelFriendRequest(QString requestId)
{
    const Busy busy(this);
    QString key = QStringLiteral("cancel:") + requestId;
    QString path;
    try {
        path = QStringLiteral("/friends/requests/%1/cancel").arg(pathSegment(requestId));
    } catch (const Error &e) {
        co_return FriendActionResult{e.message(), false};
    }
    const QJsonObject noBody;
    co_return co_await _friendAction(std::move(key), QStringLiteral("正在处理，请稍候"), std::move(path),
                                     noBody, QStringLiteral("已撤回好友申请"), StaleWhen::missingOrConflict);
}

// --- friends and blocks ---

QCoro::Task<void> SocialController::removeFriend(QString publicId)
{
    const Busy busy(this);
    const QString path = QStringLiteral("/friends/%1/remove").arg(pathSegment(publicId));
    const QJsonObject body;
    co_await _api(HttpMethod::Post, path, body);
    if (!_disposed)
        co_await refreshLists();
}

QCoro::Task<void> SocialController::blockUser(QString publicId)
{
    const Busy busy(this);
    const QJsonObject body{{QStringLiteral("public_id"), publicId}};
    co_await _api(HttpMethod::Post, QStringLiteral("/blocks"), body);
    if (!_disposed)
        co_await refreshLists();
}

QCoro::Task<void> SocialController::unblockUser(QString publicId)
{
    const Busy busy(this);
    const QString path = QStringLiteral("/blocks/%1/remove").arg(pathSegment(publicId));
    const QJsonObject body;
    co_await _api(HttpMethod::Post, path, body);
    if (!_disposed)
        co_await refreshLists();
}

QCoro::Task<void> SocialController::reportUser(QString publicId, QString reason)
{
    const Busy busy(this);
    const QJsonObject body{{QStringLiteral("target_public_id"), publicId}, {QStringLiteral("reason"), reason}};
    co_await _api(HttpMethod::Post, QStringLiteral("/auth/reports"), body);
}

// --- account ---

QCoro::Task<QString> SocialController::closeCheck()
{
    const Busy busy(this);
    try {
        const QJsonObject body;
        co_await _api(HttpMethod::Post, QStringLiteral("/auth/close-check"), body);
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    co_return QStringLiteral("可以注销：当前不是任何群的群主。");
}

QCoro::Task<bool> SocialController::closeAccount(QString password)
{
    const Busy busy(this);
    try {
        const QJsonObject body{{QStringLiteral("password"), password}, {QStringLiteral("confirm"), true}};
        co_await _api(HttpMethod::Post, QStringLiteral("/auth/close"), body);
        // Signing out may end this controller's life: nothing of it is touched afterwards.
        co_await _auth->logout();
    } catch (...) {
        _errorText = failureText(std::current_exception());
        _emit();
        throw;
    }
    co_return true;
}

// --- groups ---

QCoro::Task<void> SocialController::_openNewGroup(QString path, QJsonObject body, QString title)
{
    const Busy busy(this);
    const QJsonObject reply = co_await _api(HttpMethod::Post, std::move(path), std::move(body));
    if (_disposed)
        co_return;
    co_await refreshLists();
    if (_disposed)
        co_return;
    const QString conversationId = requiredText(reply, u"conversation_id");
    co_await openConversation(conversationId, std::move(title));
    if (_disposed)
        co_return;
    ++_openGeneration;
    _emit();
}

QCoro::Task<void> SocialController::createGroup(QString title, QStringList memberPublicIds)
{
    const Busy busy(this);
    QJsonObject body{{QStringLiteral("title"), title},
                     {QStringLiteral("member_public_ids"), QJsonArray::fromStringList(memberPublicIds)}};
    co_await _openNewGroup(QStringLiteral("/groups"), std::move(body), std::move(title));
}

QCoro::Task<void> SocialController::joinGroup(QString code)
{
    const Busy busy(this);
    QJsonObject body{{QStringLiteral("code"), code}};
    co_await _openNewGroup(QStringLiteral("/groups/join"), std::move(body), QStringLiteral("群聊"));
}

QCoro::Task<std::optional<QString>> SocialController::inviteLink()
{
    const Busy busy(this);
    if (!_openConversationId)
        co_return std::nullopt;
    const QString path = QStringLiteral("/groups/%1/invite-link").arg(pathSegment(*_openConversationId));
    const QJsonObject body;
    const QJsonObject reply = co_await _api(HttpMethod::Post, path, body);
    co_return json::text(reply, u"code");
}

QCoro::Task<void> SocialController::_groupMemberAction(QString action, QJsonObject body)
{
    const Busy busy(this);
    if (!_openConversationId)
        co_return;
    const QString path = QStringLiteral("/groups/%1/%2").arg(pathSegment(*_openConversationId), action);
    co_await _api(HttpMethod::Post, path, std::move(body));
    if (!_disposed)
        co_await loadGroup();
}

QCoro::Task<void> SocialController::kickMember(QString publicId)
{
    const Busy busy(this);
    QJsonObject body{{QStringLiteral("public_id"), publicId}};
    co_await _groupMemberAction(QStringLiteral("kick"), std::move(body));
}

QCoro::Task<void> SocialController::transferOwner(QString publicId)
{
    const Busy busy(this);
    QJsonObject body{{QStringLiteral("public_id"), publicId}};
    co_await _groupMemberAction(QStringLiteral("transfer"), std::move(body));
}

QCoro::Task<void> SocialController::muteMember(QString publicId)
{
    const Busy busy(this);
    // A mute always lasts ten minutes.
    QJsonObject body{{QStringLiteral("public_id"), publicId}, {QStringLiteral("minutes"), 10}};
    co_await _groupMemberAction(QStringLiteral("mute"), std::move(body));
}

} // namespace tavro
