/*
 * Connects the social controller's open thread to the thread page. Each change of the thread runs
 * through onThread, which updates the row model and wraps the update in signals, so that the page
 * can measure its scroll position before the rows move and adjust it after. Message actions look
 * their message up again by id at every step, since it may have gone between menu, confirmation
 * and execution. Paging and jumping run as coroutines that compare the thread's epoch after
 * waiting, so a late answer does not act on another thread.
 */
#include "thread_view.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavro {

namespace {

// Applies the page when it arrives and tells the view, unless the view or its thread is gone.
QCoro::Task<void> pageOlder(QPointer<ThreadView> view, QPointer<SocialController> social, qint64 before,
                            quint64 epoch)
{
    const std::optional<qint64> seq = before;
    co_await social->loadMessages(seq);
    // Both objects may have been destroyed during the wait, hence the pointer tests before the
    // epoch is read. A different epoch means the answer belongs to a thread that is no longer
    // open, and the page is not told.
    if (view && social && social->thread()->epoch() == epoch)
        Q_EMIT view->olderLoaded();
}

QCoro::Task<void> highlightWhenLoaded(QPointer<SocialController> social, QString messageId, quint64 epoch)
{
    const bool held = co_await social->ensureMessageLoaded(messageId);
    // The highlight is set only after the message is held, and only if the thread that was open at
    // the jump still is; otherwise the id would be set on a different thread.
    if (held && social && social->thread()->epoch() == epoch)
        social->setHighlightedMessageId(messageId);
}

} // namespace

ThreadView::ThreadView(QObject *parent)
    : QObject(parent)
{
}

void ThreadView::setSocial(SocialController *social)
{
    if (_social == social)
        return;
    if (_social) {
        // The connections below start from the controller and from three of its parts, so each of
        // these sources has to be cut separately. One left connected would keep refreshing this
        // view from the old controller.
        for (QObject *source : {static_cast<QObject *>(_social.data()), static_cast<QObject *>(_social->thread()),
                                static_cast<QObject *>(_social->session()), static_cast<QObject *>(_social->lists())})
            disconnect(source, nullptr, this, nullptr);
    }
    _social = social;
    if (social) {
        connect(social->thread(), &SocialPart::changed, this, &ThreadView::onThread);
        connect(social->session(), &SocialPart::changed, this, &ThreadView::headerChanged);
        connect(social->lists(), &SocialPart::changed, this, &ThreadView::headerChanged);
        connect(social, &SocialController::errorTextChanged, this, &ThreadView::errorTextChanged);
        _model.setOwnUserId(social->userId());
    }
    // Run by hand because the new controller's thread may already hold messages and need not emit
    // a change soon. With a null controller it empties the model.
    onThread();
    Q_EMIT socialChanged();
    Q_EMIT errorTextChanged();
}

void ThreadView::onThread()
{
    static const QList<ChatMessage> kNone;
    const QList<ChatMessage> &next = _social ? _social->thread()->messages() : kNone;
    // Compared with the model's last key before apply replaces the rows; afterwards the two would
    // be equal. A page of older messages leaves the last key alone, and so does a server copy that
    // takes over its local copy's request id, so neither counts as a new newest row.
    const QString newestKey = next.isEmpty() ? QString() : MessageListModel::keyOf(next.constLast());
    const bool newest = !newestKey.isNull() && newestKey != _model.lastKey();
    // Also has to be read before apply, while an empty model still shows that nothing was
    // displayed.
    const bool firstBatch = _model.rowCount() == 0;
    // Emitted while the old rows are still in place, so the page can measure its distance from the
    // bottom; newestChanged follows once the new rows are in.
    if (newest)
        Q_EMIT newestChanging();
    if (_social)
        _model.setOwnUserId(_social->userId());
    _model.apply(next);
    _model.setHighlightedId(_social ? _social->thread()->highlightedMessageId() : QString());
    Q_EMIT threadStateChanged();
    Q_EMIT headerChanged();
    if (newest)
        Q_EMIT newestChanged(firstBatch);
    // Comes after apply because the row index it emits must refer to the updated list.
    followHighlight();
}

void ThreadView::followHighlight()
{
    const QString id = _social ? _social->thread()->highlightedMessageId() : QString();
    if (id.isEmpty())
        _scrolledHighlightId.clear(); // the same message highlighted again is brought back into view
    // This runs on every thread change, so an id already scrolled to is skipped; otherwise each
    // new message would pull the reader back to the highlight.
    if (id.isEmpty() || id == _scrolledHighlightId)
        return;
    const int index = _model.indexOf(id);
    // The id is not remembered here, so a later change that brings the row in tries again.
    if (index < 0)
        return; // brought into view once it is paged in
    _scrolledHighlightId = id;
    // With 10 rows, indexes 8 and 9 count as near the end.
    Q_EMIT scrollToMessage(index, index >= _model.rowCount() - 2);
}

QString ThreadView::title() const
{
    const QString t = _social ? _social->thread()->openTitle() : QString();
    return t.isEmpty() ? QStringLiteral("聊天") : t;
}

bool ThreadView::isGroup() const
{
    if (!_social)
        return false;
    if (_social->thread()->groupInfo())
        return true;
    // The conversation list is the fallback while the open thread has no group info; a
    // conversation missing from it too counts as not a group.
    const auto entry = _social->lists()->conversationById(_social->thread()->openConversationId());
    return entry && entry->isGroup();
}

QString ThreadView::connectionText() const
{
    if (!_social)
        return thread::connectionText(false, false, false);
    const RealtimeSession &s = *_social->session();
    return thread::connectionText(s.socketConnected(), s.socketReconnecting(), s.showOfflineBanner());
}

bool ThreadView::offline() const
{
    return _social && !_social->session()->socketConnected() && _social->session()->showOfflineBanner();
}

QString ThreadView::replyText() const
{
    if (!_social || !_social->thread()->replyTarget())
        return {};
    return _social->thread()->replyTarget()->body();
}

QVariantList ThreadView::actionsFor(const QString &messageId) const
{
    const ChatMessage *m = find(messageId);
    if (!m)
        return {};
    QVariantList out;
    for (MessageAction action : thread::actionsFor(*m, own(*m), nowMicros()))
        out << QVariantMap{{QStringLiteral("action"), QVariant::fromValue(action)},
                           {QStringLiteral("text"), thread::actionTitle(action)}};
    return out;
}

void ThreadView::choose(const QString &messageId, MessageAction action)
{
    const ChatMessage *m = find(messageId);
    // The entry is checked again at the moment of choosing, because a menu may stay open past the
    // retraction window or while the message changes.
    if (!m || !thread::actionsFor(*m, own(*m), nowMicros()).contains(action))
        return;
    switch (action) {
    case MessageAction::Reply:
        _social->setReply(*m);
        break;
    case MessageAction::Copy:
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(m->body());
        Q_EMIT copied();
        break;
    case MessageAction::Retry:
        spawn(_social->retryMessage(*m), [](std::exception_ptr) {
            // The failed copy shows the failure and offers the retry again.
        });
        break;
    case MessageAction::Retract:
        Q_EMIT confirmationRequested(messageId, action, QStringLiteral("撤回消息"),
                                     QStringLiteral("确认撤回这条消息吗？撤回后双方均不可见。"),
                                     QStringLiteral("确认撤回"), QStringLiteral("confirm-retract-") + messageId);
        // The key joins action and message id, so a confirm button belongs to one action on one
        // message.
        break;
    case MessageAction::Hide:
        Q_EMIT confirmationRequested(messageId, action, QStringLiteral("仅自己删除"),
                                     QStringLiteral("确认从当前账号视图中删除这条消息吗？"),
                                     QStringLiteral("确认删除"), QStringLiteral("confirm-hide-") + messageId);
        break;
    case MessageAction::Forward:
        Q_EMIT forwardRequested(messageId);
        break;
    }
}

void ThreadView::confirm(const QString &messageId, MessageAction action)
{
    if (!find(messageId))
        return;
    // Only these two actions go through a confirmation; other values do nothing here.
    if (action == MessageAction::Retract)
        spawn(_social->retract(messageId));
    else if (action == MessageAction::Hide)
        spawn(_social->hide(messageId));
}

QVariantList ThreadView::forwardFriends() const
{
    QVariantList out;
    if (!_social)
        return out;
    for (const QJsonObject &f : _social->contacts()->friends()) {
        // A friend without a public id is left out, as forwardTo needs one as its target.
        const QString publicId = f.value(u"public_id").toString();
        if (publicId.isEmpty())
            continue;
        const QString name = f.value(u"display_name").toString();
        out << QVariantMap{{QStringLiteral("publicId"), publicId},
                           {QStringLiteral("label"), name.isEmpty() ? publicId : QStringLiteral("%1 (%2)").arg(name, publicId)}};
    }
    return out;
}

void ThreadView::forwardTo(const QString &messageId, const QString &publicId)
{
    const QString target = publicId.trimmed();
    const ChatMessage *m = find(messageId);
    if (target.isEmpty() || !m || m->delivery() != MessageDelivery::Sent)
        return;
    spawn(_social->forward(messageId, target));
}

bool ThreadView::loadOlder()
{
    if (!_social)
        return false;
    const OpenThread &t = *_social->thread();
    if (t.loadingOlder() || !t.hasMore())
        return false;
    // The first sent message marks where the older page ends; local copies still sending or failed
    // are passed over. True means that a request was started, not that messages have arrived.
    for (const ChatMessage &m : t.messages()) {
        if (m.delivery() == MessageDelivery::Sent) {
            spawn(pageOlder(this, _social, m.seq(), t.epoch()));
            return true;
        }
    }
    return false;
}

void ThreadView::jumpTo(const QString &messageId)
{
    if (_social && !messageId.isEmpty())
        spawn(highlightWhenLoaded(_social, messageId, _social->thread()->epoch()));
}

void ThreadView::closeThread()
{
    if (!_social)
        return;
    // The reply target is dropped first, while its conversation is still the open one.
    _social->setReply(std::nullopt);
    _social->setOpenConversationId(QString());
}

void ThreadView::clearError()
{
    if (_social)
        _social->setErrorText(QString());
}

void ThreadView::clearReply()
{
    if (_social)
        _social->setReply(std::nullopt);
}

void ThreadView::call(bool video)
{
    if (!_social)
        return;
    if (_social->call()->held())
        _social->restoreCallFullscreen();
    else
        spawn(_social->startCall(video));
}

QVariant ThreadView::attachmentOf(const QString &messageId) const
{
    if (!_social)
        return {};
    // Searches the thread's own messages rather than the model's rows, and a match without an
    // attachment gives an invalid value.
    for (const ChatMessage &message : _social->thread()->messages()) {
        if (message.id() == messageId && message.attachment())
            return QVariant::fromValue(*message.attachment());
    }
    return {};
}

} // namespace tavro
