/*
 * Two setters bring in the session and the conversation id in either order, and whichever comes
 * second lets loadDraft read the stored draft. Until that read, saveDraft does nothing. Afterwards
 * a user's edit runs through setText, which saves it, while text the state puts in itself runs
 * through replaceText, which tells the view and saves nothing. submit starts a coroutine with its
 * own copy of the text, and the outcome comes back through sendFinished.
 */
#include "chat_composer.h"

#include "core/async.h"
#include "social/social_controller.h"
#include "social/voice_road.h"

#include <QGuiApplication>

namespace tavro {

ChatComposerState::ChatComposerState(QObject *parent)
    : QObject(parent)
{
    connect(&_hold, &HoldToTalk::changed, this, &ChatComposerState::updateTrailing);
    // qGuiApp casts whatever application there is; a console one has no application state.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, &_hold,
                &HoldToTalk::applicationStateChanged);
    }
}

ChatComposerState::~ChatComposerState()
{
    // Runs while the members are still alive; if the view has closed the composer already, this
    // call does nothing.
    close();
}

void ChatComposerState::setSocial(SocialController *social)
{
    if (_social == social)
        return;
    // Drops the old session's thread first, so that its later changes no longer refresh this
    // composer's reply.
    if (_social)
        disconnect(_social->thread(), nullptr, this, nullptr);
    _social = social;
    _hold.setClock(social ? &social->clock() : nullptr);
    // Reads _social, so it has to follow the assignment above.
    wireVoiceTarget();
    if (social)
        connect(social->thread(), &SocialPart::changed, this, &ChatComposerState::updateReply);
    Q_EMIT socialChanged();
    // The signal reports only later changes; a reply target the thread already has is picked up
    // here.
    updateReply();
    loadDraft();
}

void ChatComposerState::setConversationId(const QString &id)
{
    if (_conversationId == id)
        return;
    // The composer stands for one thread; its draft was read under the first id.
    if (_draftLoaded) {
        qWarning("A composer keeps the thread it was made for.");
        return;
    }
    _conversationId = id;
    Q_EMIT conversationIdChanged();
    loadDraft();
}

void ChatComposerState::setVoiceTarget(VoiceHoldRecorder *target, QObject *guard)
{
    _voiceTarget = target;
    _voiceGuard = guard;
    wireVoiceTarget();
}

// An explicit recorder wins; otherwise the session records when it can.
void ChatComposerState::wireVoiceTarget()
{
    if (_voiceTarget) {
        _hold.setTarget(_voiceTarget, _voiceGuard);
        return;
    }
    // The session doubles as the guard, so the hold stops using its recorder once the session is
    // destroyed.
    VoiceHoldRecorder *sessionTarget = _social ? &_social->voiceRecorder() : nullptr;
    _hold.setTarget(sessionTarget, _social.data());
}

void ChatComposerState::loadDraft()
{
    if (_draftLoaded || !_social || _conversationId.isEmpty())
        return;
    // Set before the read, so a failed read is not tried again and later edits are saved all the
    // same.
    _draftLoaded = true;
    QString draft;
    try {
        draft = _social->loadDraft(_conversationId);
    } catch (const std::exception &e) {
        qWarning("%s", e.what()); // an unreadable draft starts the field empty
    }
    // Text typed before the draft arrived wins over it. replaceText is used because a draft just
    // read needs no writing back.
    if (!draft.isEmpty() && _text.isEmpty())
        replaceText(draft);
}

void ChatComposerState::saveDraft()
{
    if (!_draftLoaded || !_social)
        return;
    try {
        _social->saveDraft(_conversationId, _text);
    } catch (const std::exception &e) {
        qWarning("%s", e.what()); // the session still holds the text in memory
    }
}

void ChatComposerState::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    Q_EMIT textChanged();
    updateTrailing();
    saveDraft();
}

void ChatComposerState::replaceText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    Q_EMIT textChanged();
    Q_EMIT textReplaced();
    updateTrailing();
}

ChatComposerState::Trailing ChatComposerState::trailing() const
{
    return _trailing;
}

void ChatComposerState::updateTrailing()
{
    // Voice mode outranks the text: with "hi" in the field it still gives Keyboard. Outside voice
    // mode "hi" gives Send, and a field of spaces gives Voice.
    const Trailing next = _voiceMode ? Trailing::Keyboard : (hasText() ? Trailing::Send : Trailing::Voice);
    if (next == _trailing)
        return;
    _trailing = next;
    Q_EMIT trailingChanged();
}

void ChatComposerState::updateReply()
{
    QString id, text;
    if (_social && _social->thread()->replyTarget()) {
        const ChatMessage &target = *_social->thread()->replyTarget();
        // A null _replyId means that no reply is shown, so a target without an id gets an empty,
        // non-null one.
        id = target.id().isNull() ? QStringLiteral("") : target.id();
        text = target.body();
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = text.trimmed();
    }
    // QString compares null and empty as equal, hence the separate isNull test. Without it, going
    // from no target to one with a null id and an empty body would announce nothing.
    if (id == _replyId && id.isNull() == _replyId.isNull() && text == _replyText)
        return;
    _replyId = id;
    _replyText = text;
    Q_EMIT replyChanged();
}

ChatComposerState::EnterAction ChatComposerState::enterActionFor(int key, Qt::KeyboardModifiers modifiers,
                                                                 bool composing)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return EnterAction::Other;
    // Tested before Shift, so Shift+Return during a composition is swallowed too.
    if (composing)
        return EnterAction::Swallow;
    return modifiers.testFlag(Qt::ShiftModifier) ? EnterAction::NewLine : EnterAction::Submit;
}

void ChatComposerState::submit()
{
    if (_sending || _closed || !_social || _social->disposed() || _hold.holding() || !hasText())
        return;
    // The thread this composer stands for must be the one on screen: send() goes to that one.
    if (_conversationId.isEmpty() || _social->thread()->openConversationId() != _conversationId)
        return;
    const std::optional<ChatMessage> &reply = _social->thread()->replyTarget();
    const QString replyToId = reply ? reply->id() : QString();
    // Raised before the coroutine starts, so a second submit returns at the guard above.
    _sending = true;
    Q_EMIT sendingChanged();
    spawn(_runSend(this, _social, _text, replyToId));
}

// Static, with parameters taken by value: they live in the coroutine's frame across the wait, and
// the composer or the session may be destroyed meanwhile without leaving a dangling pointer here.
QCoro::Task<void> ChatComposerState::_runSend(QPointer<ChatComposerState> self, QPointer<SocialController> social,
                                              QString text, QString replyToId)
{
    bool ok = false;
    try {
        co_await social->send(text, replyToId);
        ok = true;
    } catch (...) {
        // The failed copy in the thread shows what went wrong; the field keeps the text.
    }
    if (self)
        self->sendFinished(ok, text);
}

void ChatComposerState::sendFinished(bool ok, const QString &sent)
{
    // Lowered even after close, which skips the rest.
    _sending = false;
    Q_EMIT sendingChanged();
    if (_closed)
        return;
    if (ok) {
        // If "hi" was sent and the field now reads "hi there", the field stays and is saved again;
        // if it still reads "hi", it is emptied.
        if (_text == sent)
            replaceText(QString());
        else
            saveDraft(); // the send took the thread's draft; what was typed meanwhile is the draft now
    }
    // Asked for after a failure too, so the kept text can be edited or sent again.
    Q_EMIT focusRequested();
}

void ChatComposerState::toggleVoiceMode()
{
    if (_hold.holding())
        return;
    _voiceMode = !_voiceMode;
    Q_EMIT voiceModeChanged();
    updateTrailing();
    if (_voiceMode)
        Q_EMIT focusDropped();
    else
        Q_EMIT focusRequested();
}

void ChatComposerState::attach(AttachKind kind)
{
    if (_hold.holding() || _closed)
        return;
    Q_EMIT attachRequested(kind);
}

void ChatComposerState::closeReply()
{
    if (_social)
        _social->setReply(std::nullopt);
}

void ChatComposerState::close()
{
    if (_closed)
        return;
    // Set first: from here on submit and attach refuse, and a send still running leaves the text
    // and the focus alone when it ends.
    _closed = true;
    _hold.dispose();
    saveDraft();
}

} // namespace tavro
