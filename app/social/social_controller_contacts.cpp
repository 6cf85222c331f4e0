/*
 * Implements the contact, account and group operations of SocialController as coroutines that call
 * the server through _api and then update shared state. Contact methods write search, QR and
 * pending-action fields in _contacts and publish them with _emit; group methods act on the
 * conversation open in _thread or open a new one. After a successful change, the lists or the
 * group are fetched again instead of being patched locally. Because state can change during a
 * co_await, code that resumes checks _disposed or the search generation before going on. Some
 * methods turn failures into text or a result, while others let exceptions reach the caller.
 */
#include "social_controller.h"

#include "api/api_client.h"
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
    // Taken before validation, so even an invalid query makes an older lookup still in flight drop
    // its reply. If that lookup holds 5 and this one gets 6, it resumes, sees the mismatch and
    // leaves without writing.
    const int generation = _contacts.nextSearchGeneration();
    _contacts.setSearchQuery(normalized);
    _contacts.setSearchResult(std::nullopt);

    // Judged on the raw text, whose normalised form is exactly what is looked up.
    if (auto invalid = FieldValidators::friendQuery(query)) {
        _contacts.setSearchStatus(FriendSearchStatus::Invalid);
        _contacts.setSearchMessage(*invalid);
        _contacts.setSearching(false);
        _emit();
        co_return;
    }

    _contacts.setSearchStatus(FriendSearchStatus::Loading);
    _contacts.setSearchMessage(QString());
    _contacts.setSearching(true);
    _emit();

    // The encoding keeps reserved characters inside the parameter value: "a+b" is sent as "a%2Bb".
    // Its output is pure ASCII, so fromLatin1 loses nothing.
    const QString path = QStringLiteral("/users/lookup?public_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(normalized));
    std::optional<QJsonObject> found;
    // Kept outside the try so that success and failure both pass the generation check below before
    // touching any state. Exactly one of found and failure is set after the try, which is what
    // makes the later rethrow valid.
    std::exception_ptr failure;
    try {
        found = co_await _api(HttpMethod::Get, path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (generation != _contacts.searchGeneration())
        co_return; // a newer lookup or clearSearch owns the state now

    if (found) {
        _contacts.setSearchResult(std::move(found));
        _contacts.setSearchStatus(FriendSearchStatus::Found);
        _errorText = QString();
    } else {
        QString text = kLookupNetworkFailure;
        FriendSearchStatus status = FriendSearchStatus::Error;
        try {
            // Rethrowing sorts the stored failure by type. A 404, or a not_found code with any
            // status, gives NotFound and the fixed sentence; a 500 with another code gives Error
            // and the server's own message; anything that is not an ApiException keeps the
            // defaults set above.
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            const bool missing = e.status() == 404 || e.code() == QStringLiteral("not_found");
            status = missing ? FriendSearchStatus::NotFound : FriendSearchStatus::Error;
            text = missing ? kUserNotFound : e.message();
        } catch (...) {
            // Not a reply of the server: the lookup's own network sentence.
        }
        _contacts.setSearchStatus(status);
        _contacts.setSearchMessage(text);
        _errorText = text;
    }
    _contacts.setSearching(false);
    _emit();
}

// Resets the search to Idle. Advancing the generation comes first in effect: without it, a lookup
// still waiting would put its result back into the cleared state. With notify false the fields
// change silently, leaving the caller to publish them.
void SocialController::clearSearch(bool notify)
{
    _contacts.nextSearchGeneration();
    _contacts.setSearchResult(std::nullopt);
    _contacts.setSearchStatus(FriendSearchStatus::Idle);
    _contacts.setSearchMessage(QString());
    _contacts.setSearchQuery(QString());
    _contacts.setSearching(false);
    if (notify && _contacts.pendingChange())
        _emit();
}

void SocialController::_rejectFriendCode(const QString &text)
{
    _contacts.setSearchResult(std::nullopt);
    _errorText = text;
    _contacts.setSearchMessage(text);
    _contacts.setSearchStatus(FriendSearchStatus::Invalid);
    _emit();
}

// Returns true only if a result is present once the lookup has ended. Refusals and failed lookups
// give false, with the reason left in the search message and _errorText.
QCoro::Task<bool> SocialController::previewFriendQr(QString text)
{
    const Busy busy(this);
    // A refused code never leaves the client: not even its id is looked up.
    const std::optional<QString> publicId = publicIdFromFriendQr(text);
    if (!publicId) {
        _rejectFriendCode(friendQrRejectReason(text));
        co_return false;
    }
    // Compared without regard to case, so a code reading "AB12" is refused for the account "ab12"
    // before any request is made.
    if (_account->publicId().toLower() == publicId->toLower()) {
        _rejectFriendCode(kCannotAddSelf);
        co_return false;
    }
    co_await search(*publicId);
    co_return _contacts.searchResult().has_value();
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
    // Three cases: a string replaces the code, null or an absent key clears it, and any other
    // type, such as a number, leaves the old code in place without notifying.
    const QJsonValue payload = reply.value(QLatin1StringView("payload"));
    if (payload.isString())
        _contacts.setMyQrPayload(payload.toString());
    else if (payload.isNull() || payload.isUndefined())
        _contacts.setMyQrPayload(QString()); // the server has no code for this account
    else
        co_return;
    _emit();
}

// --- friend requests ---

QCoro::Task<FriendActionResult> SocialController::_friendAction(QString key, QString busyText, QString path,
                                                                QJsonObject body, QString okText, StaleWhen stale)
{
    const Busy busy(this);
    if (_contacts.pendingFriendActions().contains(key))
        co_return FriendActionResult{busyText, false};
    // Set before the first suspension, so no second call on the same thread can slip in between
    // the check and the mark.
    _contacts.setFriendActionPending(key, true);
    _emit();

    FriendActionResult result{kNetworkFailure, false};
    bool reload = false;
    try {
        co_await _api(HttpMethod::Post, path, body);
        result = FriendActionResult{okText, true};
        reload = true;
    } catch (const ApiException &e) {
        result.message = e.message();
        // Decides whether the refusal shows that the local lists are out of date. A 404 while
        // answering a request reloads them; a 404 while sending does not, unless its code is
        // request_exists or already_friends.
        reload = stale == StaleWhen::RequestCodes
            ? e.code() == QStringLiteral("request_exists") || e.code() == QStringLiteral("already_friends")
            : e.status() == 404 || e.status() == 409;
    } catch (...) {
        // Not a reply of the server: the network sentence, and the lists stay.
    }
    // The reload waits until here because co_await is not allowed inside a catch handler. The key
    // is still pending meanwhile, so the action cannot be repeated against the old lists.
    if (reload && !_disposed)
        co_await refreshLists();

    _contacts.setFriendActionPending(key, false);
    _emit();
    co_return result;
}

QCoro::Task<FriendActionResult> SocialController::sendFriendRequest(QString publicId)
{
    const Busy busy(this);
    QJsonObject body{{QStringLiteral("public_id"), publicId}};
    // Lower case makes "AB12" and "ab12" share one pending key, while the body keeps the spelling
    // that was passed in.
    QString key = QStringLiteral("send:") + publicId.toLower();
    co_return co_await _friendAction(std::move(key), QStringLiteral("正在发送，请稍候"),
                                     QStringLiteral("/friends/requests"), std::move(body),
                                     QStringLiteral("好友申请已发送，等待对方同意"), StaleWhen::RequestCodes);
}

QCoro::Task<FriendActionResult> SocialController::respondToFriendRequest(QString requestId, bool accept)
{
    const Busy busy(this);
    QString key = QStringLiteral("respond:") + requestId;
    QString path;
    try {
        // Both values go into a single arg call, which replaces them in one pass. With chained
        // calls, an id containing "%2", as in an encoded slash "%2F", would be taken for the
        // second placeholder.
        path = QStringLiteral("/friends/requests/%1/%2")
                   .arg(pathSegment(requestId), accept ? QStringLiteral("accept") : QStringLiteral("reject"));
    } catch (const Error &e) {
        co_return FriendActionResult{e.message(), false};
    }
    QString done = accept ? QStringLiteral("已同意，现在可以聊天了") : QStringLiteral("已拒绝该申请");
    const QJsonObject noBody;
    co_return co_await _friendAction(std::move(key), QStringLiteral("正在处理，请稍候"), std::move(path),
                                     noBody, std::move(done), StaleWhen::MissingOrConflict);
}

QCoro::Task<FriendActionResult> SocialController::cancelFriendRequest(QString requestId)
{
    const Busy busy(this);
    QString key = QStringLiteral("cancel:") + requestId;
    QString path;
    // An id that pathSegment rejects with an Error becomes a failed result here, before any key is
    // marked pending or any request is sent.
    try {
        path = QStringLiteral("/friends/requests/%1/cancel").arg(pathSegment(requestId));
    } catch (const Error &e) {
        co_return FriendActionResult{e.message(), false};
    }
    const QJsonObject noBody;
    co_return co_await _friendAction(std::move(key), QStringLiteral("正在处理，请稍候"), std::move(path),
                                     noBody, QStringLiteral("已撤回好友申请"), StaleWhen::MissingOrConflict);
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

// The result is either true or an exception, never false. A failure of the closing request or of
// the logout is first stored in _errorText and published, then rethrown unchanged.
QCoro::Task<bool> SocialController::closeAccount(QString password)
{
    const Busy busy(this);
    try {
        const QJsonObject body{{QStringLiteral("password"), password}, {QStringLiteral("confirm"), true}};
        co_await _api(HttpMethod::Post, QStringLiteral("/auth/close"), body);
        // Signing out may end this controller's life: nothing of it is touched afterwards.
        co_await _account->logout();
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
    // Done before the id is required, so a reply without conversation_id still leaves refreshed
    // lists behind when requiredText throws.
    co_await refreshLists();
    if (_disposed)
        co_return;
    const QString conversationId = requiredText(reply, u"conversation_id");
    co_await openConversation(conversationId, std::move(title));
    if (_disposed)
        co_return;
    // Reached only when the conversation was opened without an exception and the controller was
    // not disposed during the wait.
    _thread.bumpOpenGeneration();
    _emit();
}

QCoro::Task<void> SocialController::createGroup(QString title, QStringList memberPublicIds)
{
    const Busy busy(this);
    // The title is copied into the body first, because the call below moves it away.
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

// An empty string means that no conversation is open or that the reply has no code text; a failed
// request throws instead.
QCoro::Task<QString> SocialController::inviteLink()
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return QString();
    const QString path = QStringLiteral("/groups/%1/invite-link").arg(pathSegment(_thread.openConversationId()));
    const QJsonObject body;
    const QJsonObject reply = co_await _api(HttpMethod::Post, path, body);
    co_return json::text(reply, u"code").value_or(QString());
}

QCoro::Task<void> SocialController::_groupMemberAction(QString action, QJsonObject body)
{
    const Busy busy(this);
    if (!_thread.isOpen())
        co_return;
    // Built before the wait, so the POST goes to the group open at the time of the call even if
    // the user switches meanwhile. With "g1" open and the action "mute", the path is
    // /groups/g1/mute.
    const QString path = QStringLiteral("/groups/%1/%2").arg(pathSegment(_thread.openConversationId()), action);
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

// The caller cannot choose the duration: it travels in the body, while the action name only forms
// the end of the path.
QCoro::Task<void> SocialController::muteMember(QString publicId)
{
    const Busy busy(this);
    // A mute always lasts ten minutes.
    QJsonObject body{{QStringLiteral("public_id"), publicId}, {QStringLiteral("minutes"), 10}};
    co_await _groupMemberAction(QStringLiteral("mute"), std::move(body));
}

} // namespace tavro
