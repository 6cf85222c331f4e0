#pragma once

#include "media_views.h"
#include "social/chat_models.h"
#include "social/social_controller.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// What the image and voice bubbles of a message share: the message (a thread row's), the
// session, the sending state of the message with its upload progress, and sending it again.
// A bubble's state is announced only when what it shows changed, so a voice message that is
// not playing stays still while another one plays.
class MediaMessageState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    // The thread row's ChatMessage (a QVariant: the row's "message" role).
    Q_PROPERTY(QVariant message READ messageVariant WRITE setMessageVariant NOTIFY messageChanged)
    Q_PROPERTY(QString attachmentId READ attachmentId NOTIFY messageChanged)
    Q_PROPERTY(QString clientRequestId READ clientRequestId NOTIFY messageChanged)
    // A failed message can be sent again (it has a client request id).
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY messageChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY messageChanged)
    Q_PROPERTY(bool sendFailed READ sendFailed NOTIFY messageChanged)
    // The upload of a message being sent, 0..100; 0 while nothing is known (a spinning ring).
    Q_PROPERTY(int uploadProgress READ uploadProgress NOTIFY changed)

public:
    using QObject::QObject;

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const ChatMessage &message() const { return _message; }
    void setMessage(const ChatMessage &message);
    QVariant messageVariant() const { return QVariant::fromValue(_message); }
    void setMessageVariant(const QVariant &message) { setMessage(message.value<ChatMessage>()); }
    QString attachmentId() const;
    const QString &clientRequestId() const { return _message.clientRequestId(); }
    bool canRetry() const { return _message.canRetry(); }
    bool sending() const { return _message.delivery() == Chat::MessageDelivery::Sending; }
    bool sendFailed() const { return _message.delivery() == Chat::MessageDelivery::Failed; }
    int uploadProgress() const { return _uploadProgress; }

    // Sends a failed message again; nothing without a client request id.
    Q_INVOKABLE void retrySend();

Q_SIGNALS:
    void socialChanged();
    void messageChanged();
    // What the bubble shows changed (not every change of the session).
    void changed();

protected:
    const ChatAttachment *attachment() const { return _message.attachment() ? &*_message.attachment() : nullptr; }
    // Recomputes what the bubble shows; true when it changed.
    virtual bool refresh();
    // Connects the session's parts whose changes reach refresh(); the transfers here.
    virtual void follow(SocialController *social);
    virtual void attachmentChanged() {}
    void update();

private:
    QPointer<SocialController> _social;
    ChatMessage _message;
    int _uploadProgress = 0;
};

// An image message: its preview through the session's preview cache, shown at the size `fit`
// gives, a placeholder of its own size while there is none, the failure with a retry when a
// retry can help, and the original for the viewer.
class ImageMessageView : public tavro::MediaMessageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::ImageMessageView::Content content READ content NOTIFY changed)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool retryOffered READ retryOffered NOTIFY changed)
    Q_PROPERTY(QSizeF size READ size NOTIFY changed)
    // A tap opens the original: a picture is shown and the message is neither sending nor failed.
    Q_PROPERTY(bool openable READ openable NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)

public:
    // What fills the frame: a placeholder to tap (TapToLoad) or with a spinner (Loading), the
    // picture (Shown), a preview that failed (Failed), or bytes that would not draw (Broken).
    enum class Content { TapToLoad, Loading, Shown, Failed, Broken };
    Q_ENUM(Content)

    static inline const QString kBroken = QStringLiteral("图片数据已损坏，无法预览");
    static inline const QString kOpenFailed = QStringLiteral("原图加载失败，请点击重试");

    using MediaMessageState::MediaMessageState;

    Content content() const { return _content; }
    const QByteArray &bytes() const { return _bytes; }
    QString errorText() const;
    bool retryOffered() const { return _content == Content::Failed && MediaViews::previewRetryOffered(_errorText); }
    QSizeF size() const;
    bool openable() const { return _content == Content::Shown && !sending() && !sendFailed(); }
    bool opening() const { return _opening; }

    // Asks for the preview once (nothing for an expired attachment, one being sent, or one
    // already held or failed); the bubble calls it once shown. ensureLoadedLater asks after
    // the current frame, once the list has placed its rows.
    Q_INVOKABLE void ensureLoaded();
    Q_INVOKABLE void ensureLoadedLater();
    // The placeholder's tap and the retry button: asks again even after a failure.
    Q_INVOKABLE void load();
    // The drawn picture's outcome: its pixel size, or that the bytes do not draw.
    Q_INVOKABLE void imageDecoded(QSize pixelSize);
    Q_INVOKABLE void imageBroken();
    // Loads the original and hands it to originalReady, or reports openFailed.
    Q_INVOKABLE void open();

Q_SIGNALS:
    void originalReady(const QByteArray &bytes);
    void openFailed(const QString &text);

protected:
    bool refresh() override;
    void attachmentChanged() override;

private:
    QCoro::Task<void> openOriginal(ChatAttachment attachment, quint64 epoch);

    Content _content = Content::TapToLoad;
    QByteArray _bytes;
    QString _errorText;
    QSize _decoded;  // the picture's pixel size, once drawn
    bool _broken = false;
    bool _opening = false;
    bool _wanted = false; // the bubble was shown: a new attachment loads at once
    quint64 _epoch = 0; // raised by every new attachment
};

// A voice message: length, waveform and label from the session's playback state, play and
// pause, stop, and sending a failed one again.
class VoiceMessageView : public tavro::MediaMessageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::VoiceBubble bubble READ bubble NOTIFY changed)

public:
    using MediaMessageState::MediaMessageState;

    const VoiceBubble &bubble() const { return _bubble; }

    // Starts, pauses or resumes this message.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void stop();

protected:
    bool refresh() override;
    void follow(SocialController *social) override;

private:
    VoiceBubble _bubble;
    ChatMessage _shownFor; // the message _bubble was computed for
};

} // namespace tavro
