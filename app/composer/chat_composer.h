#pragma once

#include "hold_to_talk.h"
#include "social/social_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavro {

class VoiceHoldRecorder;

// The composer at the bottom of a conversation thread: its text and draft, the send, the
// reply target it answers, the switch between typing and holding to talk, and the attachment
// requests. The view mirrors its field into `text` on every edit and takes `text` back when
// the state replaces it (the draft arriving, a sent message leaving the field).
//
// The draft belongs to the thread the composer was made for (`conversationId`): read once
// when both the session and the id are known, written on every edit and when the composer
// closes. One send runs at a time; a send that ends after the composer is gone touches
// nothing of it, and a successful one empties the field only while it still holds the sent
// text (what was typed meanwhile stays, and stays the draft).
class ChatComposerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ hasText NOTIFY textChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool voiceMode READ voiceMode NOTIFY voiceModeChanged)
    Q_PROPERTY(tavro::ChatComposerState::Trailing trailing READ trailing NOTIFY trailingChanged)
    Q_PROPERTY(bool replyShown READ replyShown NOTIFY replyChanged)
    Q_PROPERTY(QString replyText READ replyText NOTIFY replyChanged)
    Q_PROPERTY(tavro::HoldToTalk *hold READ hold CONSTANT)

public:
    // The button after the field: send (text typed), back to the keyboard (voice mode), or
    // to voice mode (nothing typed).
    enum class Trailing { Send, Keyboard, Voice };
    Q_ENUM(Trailing)
    // What the attachment buttons ask for; the thread picks the file and sends it.
    enum class AttachKind { Image, File };
    Q_ENUM(AttachKind)
    // What a key in the field does: send, break the line, nothing (an Enter that ends an
    // input-method composition belongs to it), or what the field does with any other key.
    enum class EnterAction { Submit, NewLine, Swallow, Other };
    Q_ENUM(EnterAction)

    explicit ChatComposerState(QObject *parent = nullptr);
    ~ChatComposerState() override;

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const QString &conversationId() const { return _conversationId; }
    void setConversationId(const QString &id);

    const QString &text() const { return _text; }
    // An edit of the field: saved as the thread's draft.
    void setText(const QString &text);
    bool hasText() const { return !_text.trimmed().isEmpty(); }
    bool sending() const { return _sending; }
    bool voiceMode() const { return _voiceMode; }
    Trailing trailing() const;
    bool replyShown() const { return !_replyId.isNull(); }
    // The reply target's text on one line.
    const QString &replyText() const { return _replyText; }
    HoldToTalk *hold() { return &_hold; }
    // The recorder of voice messages; without one the session is used when it records.
    void setVoiceTarget(VoiceHoldRecorder *target, QObject *guard = nullptr);

    // Shift+Return is a new line; Return while the input method composes belongs to it.
    static EnterAction enterActionFor(int key, Qt::KeyboardModifiers modifiers, bool composing);
    Q_INVOKABLE tavro::ChatComposerState::EnterAction enterAction(int key, int modifiers, bool composing) const
    {
        return enterActionFor(key, Qt::KeyboardModifiers(modifiers), composing);
    }

    // Sends the text to the thread, with the reply target. Blank text, a send in flight, a
    // hold, or a thread that is no longer the open one send nothing.
    Q_INVOKABLE void submit();
    // Ignored while holding. Entering voice mode drops the field's focus; leaving asks for it.
    Q_INVOKABLE void toggleVoiceMode();
    // Ignored while holding.
    Q_INVOKABLE void attach(tavro::ChatComposerState::AttachKind kind);
    Q_INVOKABLE void closeReply();
    // The view goes away: the draft is saved and a hold is thrown away. A hold also ends when
    // the application leaves the front.
    Q_INVOKABLE void close();


Q_SIGNALS:
    void socialChanged();
    void conversationIdChanged();
    void textChanged();
    // The field should show `text` (the draft arrived, or the sent text left it).
    void textReplaced();
    void sendingChanged();
    void voiceModeChanged();
    void trailingChanged();
    void replyChanged();
    void focusRequested();
    void focusDropped();
    void attachRequested(tavro::ChatComposerState::AttachKind kind);

private:
    static QCoro::Task<void> _runSend(QPointer<ChatComposerState> self, QPointer<SocialController> social,
                                      QString text, QString replyToId);
    void loadDraft();
    void saveDraft();
    void replaceText(const QString &text);
    void sendFinished(bool ok, const QString &sent);
    void wireVoiceTarget();
    void updateTrailing();
    void updateReply();

    QPointer<SocialController> _social;
    QString _conversationId;
    QString _text;
    QString _replyId; // the reply target last announced
    QString _replyText;
    bool _draftLoaded = false;
    bool _closed = false;
    bool _sending = false;
    bool _voiceMode = false;
    Trailing _trailing = Trailing::Voice;
    VoiceHoldRecorder *_voiceTarget = nullptr;
    QPointer<QObject> _voiceGuard;
    HoldToTalk _hold;
};

} // namespace tavro
