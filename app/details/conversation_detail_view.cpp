/*
 * Turns the state of the open conversation into values and signals for a detail pane, and runs
 * member actions, invites and calls through the controller. A change of the thread part reaches
 * onThread, which refreshes the group, then the parsed members, then the row maps. A member action
 * goes from choose either straight to runNow or through a stored confirmation and confirm. The
 * thread's epoch ties that confirmation, and an awaited invite code, to one conversation. The
 * controller is held by a QPointer, so it may be absent or vanish during an await.
 */
#include "conversation_detail_view.h"

#include "core/async.h"
#include "core/errors.h"

#include <QJsonArray>

namespace tavro {

namespace {

// A missing key, a null and a number all read as an empty string, so callers need to test for
// emptiness alone.
QString textOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

QString actionText(ConversationDetailView::MemberAction action)
{
    switch (action) {
    case ConversationDetailView::MemberAction::Mute:
        return QStringLiteral("禁言");
    case ConversationDetailView::MemberAction::Kick:
        return QStringLiteral("移除");
    case ConversationDetailView::MemberAction::Transfer:
        return QStringLiteral("转让群主");
    }
    return {};
}

// Joins the action and the member into one key, so entries of different members stay distinct:
// Kick on "u7" gives "kick-u7", and the matching confirm button gets "confirm-kick-u7".
QString actionKey(ConversationDetailView::MemberAction action, const QString &publicId)
{
    switch (action) {
    case ConversationDetailView::MemberAction::Mute:
        return QStringLiteral("mute-") + publicId;
    case ConversationDetailView::MemberAction::Kick:
        return QStringLiteral("kick-") + publicId;
    case ConversationDetailView::MemberAction::Transfer:
        return QStringLiteral("transfer-") + publicId;
    }
    return {};
}

} // namespace

QString ConversationDetailView::Member::subtitle() const
{
    QString line = publicId + QStringLiteral(" · ") + roleLabel(role);
    if (muted)
        line += QStringLiteral(" · 已禁言");
    return line;
}

// An unknown word, or a value that is not a string, falls back to Member, the role with an empty
// menu, so unexpected data grants no management entries.
ConversationDetailView::Role ConversationDetailView::roleOf(const QJsonValue &role)
{
    const QString word = role.toString();
    if (word == u"owner")
        return Role::Owner;
    if (word == u"admin")
        return Role::Admin;
    return Role::Member;
}

QString ConversationDetailView::roleLabel(Role role)
{
    switch (role) {
    case Role::Owner:
        return QStringLiteral("群主");
    case Role::Admin:
        return QStringLiteral("管理员");
    case Role::Member:
        break;
    }
    return QStringLiteral("成员");
}

QString ConversationDetailView::letterOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("T");
    // A character outside the BMP takes two UTF-16 units. Both are joined into one code point
    // here, because the first unit alone would not be a valid character. The size check covers a
    // name that ends right after a high surrogate.
    const char32_t first = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1
                               ? QChar::surrogateToUcs4(trimmed.at(0), trimmed.at(1))
                               : char32_t(trimmed.at(0).unicode());
    return QString::fromUcs4(&first, 1).toUpper();
}

QList<ConversationDetailView::Member> ConversationDetailView::membersOf(const QJsonObject &group)
{
    QList<Member> out;
    for (const QJsonValue &entry : group.value(QLatin1StringView("members")).toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject o = entry.toObject();
        Member m;
        m.publicId = textOf(o, QLatin1StringView("public_id"));
        const QJsonValue name = o.value(QLatin1StringView("display_name"));
        m.name = name.isString() ? name.toString() : QString();
        // The id stands in when the name is not a string, but a name that is present and blank
        // still goes to letterOf. With id "bob", a missing name gives "B" and an empty one gives
        // "T".
        m.letter = letterOf(name.isString() ? m.name : m.publicId);
        m.role = roleOf(o.value(QLatin1StringView("role")));
        m.muted = o.value(QLatin1StringView("muted")).toBool();
        out.append(std::move(m));
    }
    return out;
}

// This table is the one source of management rights: canManage, offers, actionsFor and the
// "manageable" flag of each row are all derived from it. An empty list means the role manages
// nobody.
QList<ConversationDetailView::MemberAction> ConversationDetailView::menuFor(Role myRole)
{
    switch (myRole) {
    case Role::Owner:
        return {MemberAction::Mute, MemberAction::Kick, MemberAction::Transfer};
    case Role::Admin:
        return {MemberAction::Mute, MemberAction::Kick};
    case Role::Member:
        break;
    }
    return {};
}

// The 72 hours are fixed text, not a value read from the server's answer.
QString ConversationDetailView::inviteText(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("无法创建邀请");
    return QStringLiteral("邀请码：") + code + QStringLiteral("\n有效期 72 小时。");
}

ConversationDetailView::ConversationDetailView(QObject *parent)
    : QObject(parent)
{
}

void ConversationDetailView::setSocial(SocialController *social)
{
    if (_social == social)
        return;
    // The connections come from three separate objects, so each one has to be disconnected;
    // otherwise the previous controller's parts would go on refreshing this view.
    if (_social) {
        for (QObject *source : {static_cast<QObject *>(_social.data()), static_cast<QObject *>(_social->thread()),
                                static_cast<QObject *>(_social->call())})
            disconnect(source, nullptr, this, nullptr);
    }
    _social = social;
    if (social) {
        connect(social->thread(), &SocialPart::changed, this, &ConversationDetailView::onThread);
        connect(social->call(), &SocialPart::changed, this, &ConversationDetailView::callChanged);
        connect(social, &SocialController::errorTextChanged, this, &ConversationDetailView::errorTextChanged);
        // Taken before onThread runs, so that attaching a controller is not mistaken there for a
        // change of conversation.
        _epoch = social->thread()->epoch();
    }
    // Called directly because the new controller may not emit a change for a while, and the pane
    // must not keep showing the former group until then.
    onThread();
    Q_EMIT socialChanged();
    Q_EMIT callChanged();
    Q_EMIT errorTextChanged();
}

void ConversationDetailView::onThread()
{
    const quint64 epoch = _social ? _social->thread()->epoch() : 0;
    // Epochs differ when another conversation was opened. The pending confirmation is dropped
    // before the signal, so a slot that reacts to dialogsDismissed can no longer confirm it.
    if (epoch != _epoch) {
        _epoch = epoch;
        _pending.reset();
        Q_EMIT dialogsDismissed();
    }
    _group = _social ? _social->thread()->groupInfo() : std::nullopt;
    _members = _group ? membersOf(*_group) : QList<Member>();

    // myRole searches _members, so it can be asked only after the list above has been replaced.
    const std::optional<Role> mine = myRole();
    const QString me = _social ? _social->publicId() : QString();
    QVariantList rows;
    rows.reserve(_members.size());
    for (const Member &m : _members) {
        rows.append(QVariantMap{{QStringLiteral("publicId"), m.publicId},
                                {QStringLiteral("name"), m.name},
                                {QStringLiteral("letter"), m.letter},
                                {QStringLiteral("subtitle"), m.subtitle()},
                                {QStringLiteral("manageable"), mine && !menuFor(*mine).isEmpty() && m.publicId != me}});
    }
    // The thread part changes with every message; the rows are rebuilt only when they differ.
    if (rows != _memberRows) {
        _memberRows = std::move(rows);
        Q_EMIT membersChanged();
    }
    Q_EMIT paneChanged();
}

QString ConversationDetailView::title() const
{
    const QString t = _social ? _social->thread()->openTitle() : QString();
    return t.isEmpty() ? QStringLiteral("详情") : t;
}

QString ConversationDetailView::groupTitle() const
{
    const QString t = _group ? textOf(*_group, QLatin1StringView("title")) : QString();
    return t.isEmpty() ? QStringLiteral("群资料") : t;
}

QString ConversationDetailView::groupNotice() const
{
    return _group ? textOf(*_group, QLatin1StringView("notice")) : QString();
}

QString ConversationDetailView::memberCountText() const
{
    if (!_group)
        return {};
    const QJsonValue count = _group->value(QLatin1StringView("member_count"));
    // The server's count wins when it is numeric, since it may differ from the number of entries
    // listed. With no numeric count, the parsed members are counted.
    const qint64 n = count.isDouble() ? count.toInteger() : _members.size();
    return QStringLiteral("成员 ") + QString::number(n);
}

// Finds the user by public id among the parsed members. No controller, an empty own id or an
// unlisted user all give no role, which callers treat as having no rights.
std::optional<ConversationDetailView::Role> ConversationDetailView::myRole() const
{
    const QString me = _social ? _social->publicId() : QString();
    if (me.isEmpty())
        return std::nullopt;
    for (const Member &m : _members) {
        if (m.publicId == me)
            return m.role;
    }
    return std::nullopt;
}

bool ConversationDetailView::canManage() const
{
    const std::optional<Role> mine = myRole();
    return mine && !menuFor(*mine).isEmpty();
}

QString ConversationDetailView::callStatusText() const
{
    return _social ? _social->call()->callStatusText() : QString();
}

// The single gate for member actions. It is consulted when the menu is built, when an entry is
// chosen and again on confirmation, because roles and members can change between those moments.
bool ConversationDetailView::offers(const QString &publicId, MemberAction action) const
{
    const std::optional<Role> mine = myRole();
    // A role exists only when a controller supplied the user's id, so _social is set once the
    // first test has passed. The last test keeps users from acting on themselves.
    if (!mine || publicId.isEmpty() || publicId == _social->publicId())
        return false;
    const bool listed = std::any_of(_members.cbegin(), _members.cend(),
                                    [&publicId](const Member &m) { return m.publicId == publicId; });
    return listed && menuFor(*mine).contains(action);
}

QVariantList ConversationDetailView::actionsFor(const QString &publicId) const
{
    QVariantList out;
    const std::optional<Role> mine = myRole();
    if (!mine)
        return out;
    for (MemberAction action : menuFor(*mine)) {
        if (offers(publicId, action)) {
            out.append(QVariantMap{{QStringLiteral("action"), QVariant::fromValue(action)},
                                   {QStringLiteral("text"), actionText(action)},
                                   {QStringLiteral("key"), actionKey(action, publicId)}});
        }
    }
    return out;
}

void ConversationDetailView::choose(const QString &publicId, MemberAction action)
{
    if (!_social || !offers(publicId, action))
        return;
    switch (action) {
    case MemberAction::Mute:
        spawn(runNow(publicId, action));
        return;
    case MemberAction::Kick:
        // One slot holds the pending confirmation, so a later request replaces an earlier one. It
        // is stored before the signal because a receiver may answer at once.
        _pending = Pending{publicId, action, _epoch};
        Q_EMIT confirmationRequested(publicId, action, QStringLiteral("移除群成员"),
                                     QStringLiteral("确认将“%1”移出当前群聊吗？").arg(publicId),
                                     QStringLiteral("确认移除"), QStringLiteral("confirm-kick-") + publicId);
        return;
    case MemberAction::Transfer:
        _pending = Pending{publicId, action, _epoch};
        Q_EMIT confirmationRequested(publicId, action, QStringLiteral("转让群主"),
                                     QStringLiteral("确认将群主身份转让给“%1”吗？").arg(publicId),
                                     QStringLiteral("确认转让"), QStringLiteral("confirm-transfer-") + publicId);
        return;
    }
}

void ConversationDetailView::confirm(const QString &publicId, MemberAction action)
{
    // The request is taken out whether or not it matches, so a double click on the button runs the
    // action once and a mismatched confirm uses the request up.
    const std::optional<Pending> pending = std::exchange(_pending, std::nullopt);
    // The live epoch is compared rather than the cached _epoch, and offers is asked again, as the
    // member may have left or the user's role may have changed while the dialog was open.
    if (!_social || !pending || pending->publicId != publicId || pending->action != action
        || pending->epoch != _social->thread()->epoch() || !offers(publicId, action))
        return;
    spawn(runNow(publicId, action));
}

// The id is taken by value because the coroutine can outlive the caller's string. After the await
// it uses its local pointer and no member of the view, so the view may be gone by then.
QCoro::Task<void> ConversationDetailView::runNow(QString publicId, MemberAction action)
{
    const QPointer<SocialController> social = _social;
    if (!social)
        co_return;
    try {
        switch (action) {
        case MemberAction::Mute:
            co_await social->muteMember(publicId);
            break;
        case MemberAction::Kick:
            co_await social->kickMember(publicId);
            break;
        case MemberAction::Transfer:
            co_await social->transferOwner(publicId);
            break;
        }
    } catch (...) {
        // The controller can be destroyed while the action is awaited; its error text is then
        // dropped with it.
        if (social)
            social->setErrorText(lineText(std::current_exception(), SocialController::kNetworkFailure));
    }
}

void ConversationDetailView::invite()
{
    spawn(inviteNow());
}

QCoro::Task<void> ConversationDetailView::inviteNow()
{
    // A second request while one is running is ignored, and the right to manage is checked here as
    // well as in the pane.
    if (!_social || _inviting || !canManage())
        co_return;
    const QPointer<ConversationDetailView> self(this);
    const QPointer<SocialController> social = _social;
    const quint64 epoch = social->thread()->epoch();
    _inviting = true;
    Q_EMIT invitingChanged();
    QString code;
    std::exception_ptr failure;
    try {
        code = co_await social->inviteLink();
    } catch (...) {
        // The exception is kept rather than handled on the spot, so success and failure share the
        // steps below that reset the inviting state.
        failure = std::current_exception();
    }
    // Reported before the view is checked, so the failure still reaches the controller after the
    // pane has been closed.
    if (failure && social)
        social->setErrorText(lineText(failure, SocialController::kNetworkFailure));
    // Everything from here on touches members, which are gone if the view was destroyed during the
    // await.
    if (!self)
        co_return;
    // Reset before the epoch test, so that leaving the conversation does not leave the view stuck
    // in its inviting state.
    _inviting = false;
    Q_EMIT invitingChanged();
    // A code of the conversation that was left is not shown over another one.
    if (!failure && social && social->thread()->epoch() == epoch)
        Q_EMIT inviteShown(inviteText(code));
}

void ConversationDetailView::call(bool video)
{
    if (!_social)
        return;
    // With a call already held, the video argument has no effect.
    if (_social->call()->held())
        _social->restoreCallFullscreen();
    else
        spawn(_social->startCall(video));
}

} // namespace tavro
