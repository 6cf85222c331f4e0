/*
 * Keeps the display state of image and voice bubbles in step with a chat message and the session's
 * transfers and playback. Changes of the session or the message reach update(), which calls the
 * virtual refresh() and emits changed() only if that reports a difference. Each override runs the
 * base refresh first, so one signal covers upload progress and the bubble's own state. Image
 * previews are read from the transfers rather than returned by the load calls, while an original
 * comes back through a coroutine guarded by _epoch.
 */
#include "media_message_views.h"

#include "core/async.h"

namespace tavro {

namespace {

const QString kLocalPrefix = QStringLiteral("local-");

// Compares the address and length, not the content, which is cheap for large pictures. An equal
// copy in another buffer counts as different.
bool sameBuffer(const QByteArray &a, const QByteArray &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

} // namespace

// ---- MediaMessageState ----

void MediaMessageState::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    // Both parts are disconnected here because an override of follow() may have connected voice as
    // well; a leftover connection would let the old session trigger updates.
    if (_social) {
        disconnect(_social->transfers(), nullptr, this, nullptr);
        disconnect(_social->voice(), nullptr, this, nullptr);
    }
    _social = social;
    if (social)
        follow(social);
    Q_EMIT socialChanged();
    update();
}

void MediaMessageState::follow(SocialController *social)
{
    connect(social->transfers(), &SocialPart::changed, this, [this] { update(); });
}

void MediaMessageState::setMessage(const ChatMessage &message)
{
    if (message == _message)
        return;
    // Compared before _message is replaced. attachmentChanged() runs after the replacement, so an
    // override already sees the new attachment.
    const bool newAttachment = attachmentId() != (message.attachment() ? message.attachment()->id() : QString());
    _message = message;
    if (newAttachment)
        attachmentChanged();
    Q_EMIT messageChanged();
    update();
}

QString MediaMessageState::attachmentId() const
{
    return _message.attachment() ? _message.attachment()->id() : QString();
}

void MediaMessageState::retrySend()
{
    if (_social && _message.canRetry())
        spawn(_social->retryMessage(_message));
}

bool MediaMessageState::refresh()
{
    int progress = 0;
    // A negative progress becomes 0, the same value a message that is not being sent has.
    if (_social && sending() && !_message.clientRequestId().isEmpty())
        progress = std::max(0, _social->transfers()->uploadProgress(_message.clientRequestId()));
    if (progress == _uploadProgress)
        return false;
    _uploadProgress = progress;
    return true;
}

void MediaMessageState::update()
{
    if (refresh())
        Q_EMIT changed();
}

// ---- ImageMessageView ----

QString ImageMessageView::errorText() const
{
    if (_content == Content::Broken)
        return kBroken;
    return _content == Content::Failed ? _errorText : QString();
}

QSizeF ImageMessageView::size() const
{
    switch (_content) {
    case Content::Shown:
        // Until the drawn picture reports its pixel size, a square holds the place.
        return _decoded.isValid() ? MediaViews::fit(_decoded.width(), _decoded.height()) : QSizeF(180, 180);
    case Content::TapToLoad:
    case Content::Loading:
        return {180, 140};
    case Content::Failed:
    case Content::Broken:
        break;
    }
    return {180, 120};
}

void ImageMessageView::attachmentChanged()
{
    // Raising the epoch makes an original still loading for the previous attachment end without a
    // signal.
    ++_epoch;
    _decoded = {};
    _broken = false;
    _opening = false;
    if (_wanted)
        ensureLoaded();
}

bool ImageMessageView::refresh()
{
    bool changed = MediaMessageState::refresh();
    Content content = Content::TapToLoad;
    QByteArray bytes;
    QString error;
    const ChatAttachment *a = attachment();
    if (social() && a) {
        const Transfers &transfers = *social()->transfers();
        const QString &id = a->id();
        bytes = transfers.bytes(id);
        // Held bytes win over an earlier error, and an error over a running load.
        if (!bytes.isEmpty())
            content = Content::Shown;
        else if (transfers.hasPreviewError(id))
            content = Content::Failed, error = transfers.previewError(id);
        else if (transfers.previewLoading(id))
            content = Content::Loading;
    }
    if (!sameBuffer(bytes, _bytes)) {
        // Other bytes: their picture has yet to be drawn.
        _bytes = bytes;
        _decoded = {};
        _broken = false;
        changed = true;
    }
    // The transfers still hold bytes that failed to draw, so the failure is laid over Shown here.
    // It comes after the buffer check, which clears _broken for new bytes.
    if (content == Content::Shown && _broken)
        content = Content::Broken;
    if (content != _content || error != _errorText) {
        _content = content;
        _errorText = error;
        changed = true;
    }
    return changed;
}

void ImageMessageView::ensureLoaded()
{
    // Set before the early return, so a bubble shown without a loadable attachment still asks once
    // one arrives.
    _wanted = true;
    const ChatAttachment *a = attachment();
    if (!social() || !a || a->expired() || a->id().startsWith(kLocalPrefix) || social()->transfers()->hasBytes(a->id()))
        return;
    spawn(social()->loadAttachmentPreview(*a, false));
}

void ImageMessageView::ensureLoadedLater()
{
    QMetaObject::invokeMethod(this, &ImageMessageView::ensureLoaded, Qt::QueuedConnection);
}

void ImageMessageView::load()
{
    const ChatAttachment *a = attachment();
    // Failed and Broken pass this check, so a tap can ask again; a running load or a shown picture
    // is left alone.
    if (!social() || !a || _content == Content::Loading || _content == Content::Shown)
        return;
    spawn(social()->loadAttachmentPreview(*a, true));
}

void ImageMessageView::imageDecoded(QSize pixelSize)
{
    if (pixelSize == _decoded || !pixelSize.isValid() || pixelSize.isEmpty())
        return;
    _decoded = pixelSize;
    // Emitted directly, because size() depends on _decoded and refresh() does not compare it.
    Q_EMIT changed();
}

void ImageMessageView::imageBroken()
{
    if (_broken || _bytes.isEmpty())
        return;
    _broken = true;
    update();
}

void ImageMessageView::open()
{
    const ChatAttachment *a = attachment();
    // _opening keeps repeated taps from starting a second load of the original.
    if (!openable() || _opening || !a)
        return;
    _opening = true;
    Q_EMIT changed();
    spawn(openOriginal(*a, _epoch));
}

// The attachment and epoch are taken by value because the coroutine can outlast both the caller
// and the message it began with.
QCoro::Task<void> ImageMessageView::openOriginal(ChatAttachment attachment, quint64 epoch)
{
    QPointer<ImageMessageView> self(this);
    QPointer<SocialController> social = this->social();
    if (!social)
        co_return;
    QByteArray bytes;
    bool ok = true;
    try {
        bytes = co_await social->loadOriginalImage(attachment);
    } catch (...) {
        ok = false;
    }
    // The view may have been destroyed during the wait, so self is tested before any member is
    // used. After an attachment change, attachmentChanged() has already reset _opening.
    if (!self || self->_epoch != epoch)
        co_return;
    self->_opening = false;
    Q_EMIT self->changed();
    if (ok)
        Q_EMIT self->originalReady(bytes);
    else
        Q_EMIT self->openFailed(kOpenFailed);
}

// ---- VoiceMessageView ----

void VoiceMessageView::follow(SocialController *social)
{
    MediaMessageState::follow(social);
    connect(social->voice(), &SocialPart::changed, this, [this] { update(); });
}

void VoiceMessageView::toggle()
{
    if (social() && attachment())
        spawn(social()->playVoiceAttachment(*attachment()));
}

void VoiceMessageView::stop()
{
    // Playback belongs to the whole session, so a bubble that is not playing must not stop another
    // one's.
    if (social() && _bubble.playing)
        social()->stopVoicePlayback();
}

bool VoiceMessageView::refresh()
{
    bool changed = MediaMessageState::refresh();
    const ChatAttachment *a = attachment();
    const QString id = a ? a->id() : QString();
    VoiceBubble next;
    if (a && social()) {
        const VoiceState &voice = *social()->voice();
        // A message that neither played nor plays keeps what it shows while another plays.
        if (_shownFor == message() && !_bubble.playing && voice.playingVoiceId() != id)
            return changed;
        next = MediaViews::voiceBubble(id, a->durationMs(), message().clientRequestId(), sendFailed(),
                                       voice.playingVoiceId(), voice.voicePaused(), voice.voicePositionMs(),
                                       voice.voiceDurationMs());
    } else if (a) {
        next = MediaViews::voiceBubble(id, a->durationMs(), message().clientRequestId(), sendFailed(), {}, false, 0, 0);
    }
    // Recorded even when the bubble comes out equal; otherwise the shortcut above would keep
    // comparing against an older message.
    _shownFor = message();
    if (next == _bubble)
        return changed;
    _bubble = std::move(next);
    return true;
}

} // namespace tavro
