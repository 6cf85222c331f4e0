#pragma once

#include "message_list_model.h"
#include "social/social_controller.h"
#include "thread_presentation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The open conversation as the thread page shows it: the header, the status strips and the
// reply banner, the message list (a MessageListModel fed from the open thread by keyed
// differences), paging, following the newest message, bringing a highlighted message into
// view, and the message actions. Actions are keyed by message id and run here, not in a
// bubble: a bubble may be recycled while its menu or a confirmation is open, and a flow that
// finishes after its message has gone does nothing.
class ThreadView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(tavro::MessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString avatarText READ avatarText NOTIFY headerChanged)
    Q_PROPERTY(bool official READ official NOTIFY headerChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY headerChanged)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY headerChanged)
    Q_PROPERTY(bool offline READ offline NOTIFY headerChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY threadStateChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY threadStateChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY threadStateChanged)
    Q_PROPERTY(bool replying READ replying NOTIFY threadStateChanged)
    Q_PROPERTY(QString replyText READ replyText NOTIFY threadStateChanged)

public:
    explicit ThreadView(QObject *parent = nullptr);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    MessageListModel *messages() { return &_model; }

    QString title() const;
    QString avatarText() const { return thread::avatarText(_social ? _social->thread()->openTitle() : QString()); }
    bool official() const { return _social && _social->openOfficial(); }
    bool isGroup() const;
    QString connectionText() const;
    bool offline() const;
    QString errorText() const { return _social ? _social->errorText() : QString(); }
    bool loadingOlder() const { return _social && _social->thread()->loadingOlder(); }
    bool opening() const { return _social && _social->thread()->openingConversation(); }
    bool hasMessages() const { return _model.rowCount() > 0; }
    bool replying() const { return _social && _social->thread()->replyTarget().has_value(); }
    QString replyText() const;

    // The menu of a message: [{"action": Thread.MessageAction, "text"}]; empty when it is gone.
    Q_INVOKABLE QVariantList actionsFor(const QString &messageId) const;
    // Runs a chosen entry. Retract and hide ask first (confirmationRequested), forward asks for
    // the target (forwardRequested); an entry the message no longer offers does nothing.
    Q_INVOKABLE void choose(const QString &messageId, tavro::Thread::MessageAction action);
    // The keyed confirm button of a confirmation: the only way a retract or hide runs.
    Q_INVOKABLE void confirm(const QString &messageId, tavro::Thread::MessageAction action);
    // The forward dialog's friends: [{"publicId", "label"}].
    Q_INVOKABLE QVariantList forwardFriends() const;
    // Forwards to the trimmed target; a blank target forwards nothing.
    Q_INVOKABLE void forwardTo(const QString &messageId, const QString &publicId);

    // Asks for the page before the oldest server message once the view is near the top.
    // False when there is nothing to ask for (no server message, a page already loading, none
    // older).
    Q_INVOKABLE bool loadOlder();
    // Pages a message in (for the search page), then highlights it.
    Q_INVOKABLE void jumpTo(const QString &messageId);
    Q_INVOKABLE bool followsNewMessage(bool firstBatch, qreal distanceFromBottom) const
    {
        return thread::followsNewMessage(firstBatch, distanceFromBottom);
    }

    // The attachment of a message shown (a ChatAttachment), or an invalid value.
    Q_INVOKABLE QVariant attachmentOf(const QString &messageId) const;

    Q_INVOKABLE void closeThread();
    Q_INVOKABLE void clearError();
    Q_INVOKABLE void clearReply();
    // Starts a call, or brings back the one already held.
    Q_INVOKABLE void call(bool video);

Q_SIGNALS:
    void socialChanged();
    void headerChanged();
    void threadStateChanged();
    void errorTextChanged();
    // Around a change of the newest row (not a page of older ones): the view measures how far
    // from the bottom it was before, then decides whether to follow.
    void newestChanging();
    void newestChanged(bool firstBatch);
    // A page of older messages was asked for and has been applied.
    void olderLoaded();
    // The highlighted message to bring into view; `nearEnd` when it is one of the last two.
    void scrollToMessage(int index, bool nearEnd);
    void confirmationRequested(const QString &messageId, tavro::Thread::MessageAction action, const QString &title,
                               const QString &text, const QString &confirmLabel, const QString &confirmKey);
    void forwardRequested(const QString &messageId);
    void copied();

private:
    void onThread();
    void followHighlight();
    const ChatMessage *find(const QString &messageId) const { return _model.messageById(messageId); }
    bool own(const ChatMessage &m) const { return _social && m.isMine(_social->userId()); }
    qint64 nowMicros() const { return _social ? _social->clock().nowMicros() : 0; }

    QPointer<SocialController> _social;
    MessageListModel _model;
    QString _scrolledHighlightId;
    quint64 _olderEpoch = 0; // the thread an older page was asked for; 0: none
};

} // namespace tavro
