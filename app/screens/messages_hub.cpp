/*
 * Backs the messages screen: the pane widths, the chat list with its search, and the actions on a
 * conversation. ChatListView reads through the current SocialController; setSocial() moves its
 * connections, and rows() hands out the session's list model or, while a filter is typed, the
 * ChatListFilter proxy over it. updateBody() reduces load state, row count and filter to one Body
 * value and runs again when the lists or the proxy change. Actions such as choose(), open() and
 * retry() spawn coroutines on the controller, and a failed preference change comes back as
 * preferenceFailed().
 */
#include "messages_hub.h"

#include "core/async.h"
#include "social/chat_list_model.h"
#include "social/social_controller.h"

#include <QCoroTask>

#include <algorithm>

namespace tavro {

// --- layout ---

void MessagesHubLayout::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(_windowWidth, width))
        return;
    _windowWidth = width;
    Q_EMIT layoutChanged();
}

void MessagesHubLayout::resizeList(qreal dx)
{
    // Clamping comes before the comparison, so a drag beyond kListMin or kListMax ends at the
    // limit already held and emits nothing.
    const qreal next = std::clamp(_listWidth + dx, kListMin, kListMax);
    if (next == _listWidth)
        return;
    _listWidth = next;
    Q_EMIT layoutChanged();
}

void MessagesHubLayout::resizeDetail(qreal dx)
{
    // The sign is opposite to resizeList(): a dx of 10 takes 10 off the detail pane's width, where
    // it would add 10 to the list's.
    const qreal next = std::clamp(_detailWidth - dx, kDetailMin, kDetailMax);
    if (next == _detailWidth)
        return;
    _detailWidth = next;
    Q_EMIT layoutChanged();
}

void MessagesHubLayout::toggleDetail()
{
    _detailOpen = !_detailOpen;
    Q_EMIT layoutChanged();
}

// QString's == holds null and "" equal, so the isNull() comparison is what tells them apart: going
// from one to the other still raises _threadKey and emits.
void MessagesHubLayout::setOpenConversationId(const QString &conversationId)
{
    // Null and "" both mean no conversation.
    if (_shownConversationId == conversationId && _shownConversationId.isNull() == conversationId.isNull())
        return;
    _shownConversationId = conversationId;
    ++_threadKey;
    Q_EMIT threadChanged();
}

// --- filter ---

bool ChatListFilter::matches(const QString &title, const QString &publicId, const QString &filter)
{
    if (filter.isEmpty())
        return true;
    // Title and id are searched as one text, case ignored. The space keeps them from running
    // together: title "Ann" with id "bob" matches "BOB" but not "nb".
    return (title + u' ' + publicId).toLower().contains(filter.toLower());
}

void ChatListFilter::setFilter(const QString &text)
{
    if (text == _filter)
        return;
    _filter = text;
    invalidateRowsFilter();
}

bool ChatListFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (_filter.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return matches(index.data(ChatListModel::TitleRole).toString(), index.data(ChatListModel::PublicIdRole).toString(),
                   _filter);
}

// --- the list ---

ChatListView::ChatListView(QObject *parent)
    : QObject(parent)
{
    // Rows enter and leave the proxy as the filter text or the source changes, which can move the
    // body between Rows and NoMatch. The two signals in the loop share one signature, which the
    // list of member pointers requires.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&_filter, signal, this, &ChatListView::updateBody);
    connect(&_filter, &QAbstractItemModel::modelReset, this, &ChatListView::updateBody);
    connect(&_filter, &QAbstractItemModel::layoutChanged, this, &ChatListView::updateBody);
}

ChatLists *ChatListView::lists() const
{
    return _social ? _social->lists() : nullptr;
}

void ChatListView::setSocial(SocialController *social)
{
    if (_social == social)
        return;
    if (_social) {
        // The old controller's parts are cut off before the switch; otherwise their changes would
        // keep driving this view.
        disconnect(_social->lists(), nullptr, this, nullptr);
        disconnect(_social->thread(), nullptr, this, nullptr);
    }
    _social = social;
    attachFilter();
    if (ChatLists *now = lists()) {
        connect(now, &SocialPart::changed, this, [this] {
            updateBody();
            Q_EMIT announcementChanged();
            // draftFor() has no signal of its own, so the raised counter tells its readers to ask
            // again.
            ++_draftRevision;
            Q_EMIT draftRevisionChanged();
        });
        // Queued: the thread view that the hub replaces saves its draft as it goes.
        connect(social->thread(), &SocialPart::changed, this, [this] {
            // Delivery is late, so the controller may have gone or been replaced by now. Changes
            // that leave the open conversation the same are skipped. A switch matters because
            // draftFor() hides the open conversation's draft, so both the row left and the row
            // entered can change.
            if (!_social || _social->thread()->openConversationId() == _seenOpenId)
                return;
            _seenOpenId = _social->thread()->openConversationId();
            ++_draftRevision;
            Q_EMIT draftRevisionChanged();
        }, Qt::QueuedConnection);
        _seenOpenId = social->thread()->openConversationId();
    }
    Q_EMIT socialChanged();
    Q_EMIT rowsChanged();
    Q_EMIT announcementChanged();
    updateBody();
}

void ChatListView::setFilter(const QString &text)
{
    if (text == _filter.filter())
        return;
    const bool wasEmpty = _filter.filter().isEmpty();
    // The text goes in before attachFilter(), which reads it to choose the proxy's source.
    _filter.setFilter(text);
    attachFilter();
    Q_EMIT filterChanged();
    // rows() swaps between model and proxy only when the text goes from empty to typed or back.
    // From "a" to "an" the proxy stays and reports its own row changes.
    if (wasEmpty != text.isEmpty())
        Q_EMIT rowsChanged();
    updateBody();
}

// The proxy follows the session's model only while a filter is typed: unfiltered, the list
// shows the model itself and a reload should not pay for a mapping nobody reads.
void ChatListView::attachFilter()
{
    QAbstractItemModel *source = _social && !_filter.filter().isEmpty() ? _social->lists()->chatList() : nullptr;
    if (_filter.sourceModel() != source)
        _filter.setSourceModel(source);
}

QAbstractItemModel *ChatListView::rows() const
{
    if (!_social)
        return nullptr;
    if (_filter.filter().isEmpty())
        return _social->lists()->chatList();
    // The proxy is a member and this method is const, while the model pointer handed out is not.
    return const_cast<ChatListFilter *>(&_filter);
}

void ChatListView::updateBody()
{
    Body next = Body::Loading;
    if (ChatLists *l = lists()) {
        // The order of the tests matters. Loading and Failed need an empty conversation list, so
        // chats already held stay visible during a reload or after a failed one. With 3 chats and
        // a filter that hits none, rowCount() is 0 and the body is NoMatch; with no filter and
        // nothing loaded it ends at Empty.
        if (l->conversations().isEmpty() && !l->listsLoaded())
            next = Body::Loading;
        else if (l->conversations().isEmpty() && l->listsFailed())
            next = Body::Failed;
        else if (rows()->rowCount() > 0)
            next = Body::Rows;
        else
            next = _filter.filter().isEmpty() ? Body::Empty : Body::NoMatch;
    }
    if (next == _body)
        return;
    _body = next;
    Q_EMIT bodyChanged();
}

bool ChatListView::showAnnouncement() const
{
    const ChatLists *l = lists();
    return l && !l->announcements().isEmpty() && _filter.filter().isEmpty();
}

QString ChatListView::announcementTitle() const
{
    const ChatLists *l = lists();
    if (!l || l->announcements().isEmpty())
        return {};
    const QString title = l->announcements().first().value(u"title").toString();
    return title.isEmpty() ? QStringLiteral("系统公告") : title;
}

// Formats the time in the zone it carries; conversationTime() converts to local time before it
// calls this.
QString ChatListView::messageTime(const QDateTime &time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QString ChatListView::conversationTime(const std::optional<QDateTime> &time, const QDateTime &now)
{
    if (!time || !time->isValid())
        return {};
    const QDateTime local = time->toLocalTime();
    const QDateTime here = now.toLocalTime();
    if (local.date() == here.date())
        return messageTime(local);
    // The span is counted in elapsed time, not calendar days. If now is Wednesday 10:00, last
    // Wednesday 10:01 still reads 三, while last Wednesday 10:00 is exactly 7 days back and falls
    // through to month/day, such as 3/5.
    if (local.msecsTo(here) < qint64(7) * 24 * 3600 * 1000) {
        static const QString kWeekdays[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so Wednesday, 3, picks index 2.
        return kWeekdays[local.date().dayOfWeek() - 1];
    }
    return QStringLiteral("%1/%2").arg(local.date().month()).arg(local.date().day());
}

QString ChatListView::badgeText(qint64 unread)
{
    if (unread <= 0)
        return {};
    // 99 is shown as it is; 100 becomes 99+.
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

QString ChatListView::timeLabel(const QDateTime &time) const
{
    // The session's clock is used when there is one, so "today" follows the same time source as
    // the controller.
    const QDateTime now = _social ? _social->clock().now().toDateTime() : QDateTime::currentDateTime();
    return conversationTime(time.isValid() ? std::optional(time) : std::nullopt, now);
}

QString ChatListView::draftFor(const QString &conversationId) const
{
    // The open conversation shows no draft in its row. For the others, a draft of nothing but
    // spaces trims to "" and counts as none.
    if (!_social || conversationId == _social->thread()->openConversationId())
        return {};
    return _social->drafts().cached(conversationId).trimmed();
}

QVariantList ChatListView::menuEntries(const QString &conversationId) const
{
    const ChatLists *l = lists();
    const auto c = l ? l->conversationById(conversationId) : std::nullopt;
    if (!c)
        return {};
    // Pin and mute are toggles worked out from the current state, so they are disabled while a
    // change for this conversation is under way. Remark and delete do not depend on this flag and
    // are left out for groups.
    const bool enabled = c->hasPreferences() && !l->updatingPreferences(conversationId);
    auto entry = [](MenuAction action, const QString &text, bool on) {
        return QVariantMap{{QStringLiteral("action"), QVariant::fromValue(action)}, {QStringLiteral("text"), text}, {QStringLiteral("enabled"), on}};
    };
    QVariantList entries;
    if (!c->hasPreferences())
        entries << entry(MenuAction::Notice, QStringLiteral("当前服务尚未启用会话偏好"), false);
    entries << entry(MenuAction::Pin, c->isPinned() ? QStringLiteral("取消置顶") : QStringLiteral("置顶会话"), enabled);
    entries << entry(MenuAction::Mute, c->notificationsMuted() ? QStringLiteral("关闭免打扰") : QStringLiteral("开启免打扰"), enabled);
    if (!c->isGroup()) {
        entries << entry(MenuAction::Remark, QStringLiteral("修改备注"), true);
        entries << entry(MenuAction::Delete, QStringLiteral("删除该聊天"), true);
    }
    return entries;
}

namespace {

// The arguments are taken by value because the coroutine outlives the call in choose(), whose
// locals would be gone after the first suspension.
QCoro::Task<void> runPreferenceChange(QPointer<ChatListView> view, QPointer<SocialController> social,
                                      QString conversationId, std::optional<bool> pinned, std::optional<bool> muted,
                                      std::optional<QString> remark, bool deleteChat)
{
    const bool ok = co_await social->updateConversationPreferences(conversationId, pinned, muted, remark, deleteChat);
    // Either object may have been destroyed during the await. Without the view there is nobody to
    // tell, and without the controller there is no error text to read.
    if (ok || !view || !social)
        co_return;
    const QString error = social->errorText();
    Q_EMIT view->preferenceFailed(error.isEmpty() ? QStringLiteral("设置失败，请重试") : error);
}

} // namespace

void ChatListView::choose(const QString &conversationId, MenuAction action, const QString &remark)
{
    const ChatLists *l = lists();
    // Looked up again because the conversation may have gone or changed since the menu was built;
    // the toggles below flip the state found now.
    const auto c = l ? l->conversationById(conversationId) : std::nullopt;
    if (!c || action == MenuAction::Notice)
        return;
    std::optional<bool> pinned, muted;
    std::optional<QString> newRemark;
    if (action == MenuAction::Pin)
        pinned = !c->isPinned();
    if (action == MenuAction::Mute)
        muted = !c->notificationsMuted();
    // Just the chosen setting gets a value and the others stay nullopt. A remark left blank is
    // still passed, as an empty string rather than nullopt.
    if (action == MenuAction::Remark)
        newRemark = remark.trimmed();
    spawn(runPreferenceChange(this, _social, conversationId, pinned, muted, newRemark, action == MenuAction::Delete));
}

void ChatListView::open(const QString &conversationId)
{
    const ChatLists *l = lists();
    const auto c = l ? l->conversationById(conversationId) : std::nullopt;
    if (!c)
        return;
    // Groups are opened by conversation id and title, direct chats by the other side's public id
    // together with the conversation id.
    if (c->isGroup())
        spawn(_social->openConversation(c->id(), c->title()));
    else
        spawn(_social->openDirect(c->publicId(), c->id()));
}

void ChatListView::retry()
{
    if (_social)
        spawn(_social->refreshLists());
}

void ChatListView::closeConversation()
{
    if (!_social)
        return;
    // The reply is cleared along with the conversation, so that it is not left set with no thread
    // open.
    _social->setReply(std::nullopt);
    _social->setOpenConversationId(QString());
}

} // namespace tavro
