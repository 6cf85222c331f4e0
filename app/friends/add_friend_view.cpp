/*
 * Holds the state behind a friend search and behind the card for a user. The search view keeps no
 * copy of the search: its getters read the contacts' status, message and result each time, and one
 * changed signal tells bindings to read again. The card combines a user map with the relation the
 * contacts report for that id, and derives its request id and busy state from the relation.
 * Actions are spawned as coroutines on the controller.
 */
#include "add_friend_view.h"

#include "core/async.h"
#include "friends_common.h"
#include "friends_list_view.h"

namespace tavro {

AddFriendView::AddFriendView(QObject *parent)
    : QObject(parent)
{
}

// Invalid shares the hint with Idle because its message is shown through fieldError instead.
AddFriendView::Outcome AddFriendView::outcomeFor(FriendSearchStatus status)
{
    switch (status) {
    case FriendSearchStatus::Idle:
    case FriendSearchStatus::Invalid:
        return Outcome::Hint;
    case FriendSearchStatus::Loading:
        return Outcome::Searching;
    case FriendSearchStatus::Found:
        return Outcome::Result;
    case FriendSearchStatus::NotFound:
        return Outcome::NotFound;
    case FriendSearchStatus::Error:
        return Outcome::Failed;
    }
    return Outcome::Hint;
}

void AddFriendView::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    // Without this the former controller's contacts would keep triggering changed on this view.
    disconnect(_connection);
    _social = social;
    if (social)
        _connection = connect(social->contacts(), &Contacts::changed, this, &AddFriendView::changed);
    Q_EMIT socialChanged();
    // Every getter reads from the controller, so replacing it can change them all at once.
    Q_EMIT changed();
}

AddFriendView::Outcome AddFriendView::outcome() const
{
    return _social ? outcomeFor(_social->contacts()->searchStatus()) : Outcome::Hint;
}

bool AddFriendView::loading() const
{
    return _social && _social->contacts()->searchStatus() == FriendSearchStatus::Loading;
}

QString AddFriendView::fieldError() const
{
    // Other states may carry a message too, but that one belongs to errorText rather than to the
    // input field.
    if (!_social || _social->contacts()->searchStatus() != FriendSearchStatus::Invalid)
        return QString();
    return _social->contacts()->searchMessage();
}

QString AddFriendView::notFoundText() const
{
    const QString query = _social ? _social->contacts()->searchQuery() : QString();
    return QStringLiteral("请核对 Tavro ID（%1）是否完整、大小写是否正确。").arg(query);
}

QString AddFriendView::errorText() const
{
    const QString message = _social ? _social->contacts()->searchMessage() : QString();
    return message.isEmpty() ? QStringLiteral("网络连接异常，请稍后重试。") : message;
}

QVariantMap AddFriendView::result() const
{
    if (!_social || !_social->contacts()->searchResult())
        return {};
    return _social->contacts()->searchResult()->toVariantMap();
}

void AddFriendView::submit(const QString &text)
{
    // A submit during a running search is dropped, not queued.
    if (_social && !loading())
        spawn(_social->search(text));
}

void AddFriendView::edited()
{
    if (!_social)
        return;
    const FriendSearchStatus status = _social->contacts()->searchStatus();
    // Editing makes a finished result or message stale, so it is cleared. Idle has nothing to
    // clear, and a running search is left to finish.
    if (status != FriendSearchStatus::Idle && status != FriendSearchStatus::Loading)
        _social->clearSearch();
}

void AddFriendView::clear()
{
    if (_social)
        _social->clearSearch();
}

void AddFriendView::copyId(const QString &publicId) const
{
    copyPlainText(publicId);
}

FriendResultCardState::FriendResultCardState(QObject *parent)
    : QObject(parent)
{
}

// None yields an empty text, as there is nothing to explain about a user with no relation.
QString FriendResultCardState::statusFor(FriendRelation relation)
{
    switch (relation) {
    case FriendRelation::None:
        return QString();
    case FriendRelation::Self:
        return QStringLiteral("这是你自己，不能添加自己为好友");
    case FriendRelation::Friend:
        return QStringLiteral("已经是好友");
    case FriendRelation::OutgoingPending:
        return QStringLiteral("申请已发送，等待对方同意");
    case FriendRelation::IncomingPending:
        return QStringLiteral("对方已向你发送好友申请");
    case FriendRelation::Blocked:
        return QStringLiteral("该用户在你的黑名单中，请先在“联系人管理”里解除");
    }
    return QString();
}

void FriendResultCardState::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    _social = social;
    followSocial(_connections, social, this, [this] { Q_EMIT changed(); }, false);
    Q_EMIT socialChanged();
    Q_EMIT changed();
}

void FriendResultCardState::setUser(const QVariantMap &user)
{
    // Setting an equal map again emits nothing, which spares bindings a needless refresh.
    if (user == _user)
        return;
    _user = user;
    Q_EMIT changed();
}

QString FriendResultCardState::publicId() const
{
    return _user.value(QStringLiteral("public_id")).toString();
}

QString FriendResultCardState::displayName() const
{
    const QVariant name = _user.value(QStringLiteral("display_name"));
    // QVariant would turn a number into text, so a display_name of 7 would show as "7"; the type
    // test makes it empty instead.
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

QString FriendResultCardState::avatarPng() const
{
    const QVariant avatar = _user.value(QStringLiteral("avatar_png"));
    return avatar.typeId() == QMetaType::QString ? avatar.toString() : QString();
}

bool FriendResultCardState::official() const
{
    const QVariant official = _user.value(QStringLiteral("official"));
    // The value must be a real boolean: the number 1 or the string "true" does not mark a user as
    // official.
    return official.typeId() == QMetaType::Bool && official.toBool();
}

FriendRelation FriendResultCardState::relation() const
{
    return _social ? _social->contacts()->relationOf(publicId()) : FriendRelation::None;
}

QString FriendResultCardState::requestId() const
{
    if (!_social)
        return QString();
    const FriendRelation r = relation();
    if (r != FriendRelation::OutgoingPending && r != FriendRelation::IncomingPending)
        return QString();
    // The flag selects the direction of the request: true looks for one received from this user,
    // false for one sent to them.
    return _social->contacts()->pendingRequestId(publicId(), r == FriendRelation::IncomingPending);
}

// Looks for the key of the one action that fits the current relation. A new request has no id yet,
// so it is keyed by the lower-cased public id, "Ab12" giving "send:ab12"; cancelling and
// responding are keyed by request id.
bool FriendResultCardState::busy() const
{
    if (!_social)
        return false;
    const QSet<QString> &pending = _social->contacts()->pendingFriendActions();
    switch (relation()) {
    case FriendRelation::None:
        return pending.contains(QStringLiteral("send:") + publicId().toLower());
    case FriendRelation::OutgoingPending:
        return pending.contains(QStringLiteral("cancel:") + requestId());
    case FriendRelation::IncomingPending:
        return pending.contains(QStringLiteral("respond:") + requestId());
    default:
        return false;
    }
}

void FriendResultCardState::report(QCoro::Task<FriendActionResult> action)
{
    // The card may be destroyed before the action finishes, hence a QPointer instead of a plain
    // this.
    spawn(toastWhenDone(QPointer(this), std::move(action)));
}

void FriendResultCardState::add()
{
    if (_social)
        report(_social->sendFriendRequest(publicId()));
}

void FriendResultCardState::withdraw()
{
    // The id is looked up at the moment of the click. It is empty when no request is pending, and
    // then nothing is sent.
    const QString id = requestId();
    if (_social && !id.isEmpty())
        report(_social->cancelFriendRequest(id));
}

void FriendResultCardState::respond(bool accept)
{
    // Accepting and declining share this path and differ only in the flag passed on; an empty id
    // again means there is nothing to answer.
    const QString id = requestId();
    if (_social && !id.isEmpty())
        report(_social->respondToFriendRequest(id, accept));
}

void FriendResultCardState::chat()
{
    if (_social)
        spawn(_social->openDirect(publicId()));
}

} // namespace tavro
