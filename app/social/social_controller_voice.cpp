// The voice side of the social controller: hold-to-talk recording in the open conversation
// and the playback state of voice messages. The wave audio itself is media/voice_io.

#include "social_controller.h"

#include "api/api_exception.h"
#include "media/voice_io.h"
#include "media/voice_wav.h"

#include <QMetaObject>

namespace tavro {

namespace {

// Also serves as a marker: stopVoicePlayback compares the status line with it to tell whether the
// line belongs to voice loading.
const QString kLoadingVoice = QStringLiteral("正在加载语音");

// The failure's own sentence: the server's for an ApiException, the message of ours, the
// text of a foreign exception without its "Exception: " prefix; trimmed.
QString voiceFailureText(std::exception_ptr failure)
{
    // A null pointer is allowed and gives an empty text, as does an exception of unknown type.
    // Callers that need a sentence must supply their own for that case.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.message();
    } catch (const Error &e) {
        return e.message().trimmed();
    } catch (const std::exception &e) {
        QString text = QString::fromUtf8(e.what());
        // The prefix is 11 characters long, its trailing space included: "Exception: no device"
        // becomes "no device".
        if (const qsizetype at = text.indexOf(QLatin1String("Exception: ")); at >= 0)
            text.remove(at, 11);
        return text.trimmed();
    } catch (...) {
        // nothing to say: the caller's fallback sentence
    }
    return {};
}

// The session's own road: the controller's attachment transfers. A recording goes out as a
// picked voice file (shown at once, uploaded, posted); a voice message comes in as its
// preview, which lies within the preview memory limit; the byte cache and the status line
// are the transfers' own.
class SessionVoiceRoad final : public VoiceRoad {
public:
    explicit SessionVoiceRoad(SocialController *controller) : _controller(controller) {}

    QCoro::Task<void> sendRecording(QByteArray bytes, qint64 durationMs, QString filename, QString mime) override
    {
        return _controller->sendPickedBytes(std::move(bytes), durationMs, std::move(filename), std::move(mime));
    }
    QCoro::Task<QByteArray> download(QString attachmentId, std::function<void(int)> progress) override
    {
        DownloadOptions options;
        // With this flag downloadAttachment does not cache the result and throws for a file above
        // the limit. playVoiceAttachment stores the bytes itself once it knows they are still
        // wanted.
        options.preview = true;
        options.onProgress = std::move(progress);
        return _controller->downloadAttachment(std::move(attachmentId), std::move(options));
    }
    QByteArray cachedBytes(const QString &attachmentId) const override
    {
        return _controller->transfers()->bytes(attachmentId);
    }
    void cacheBytes(const QString &attachmentId, QByteArray bytes) override
    {
        _controller->cacheAttachmentBytes(attachmentId, std::move(bytes));
    }
    QString transferStatus() const override { return _controller->transfers()->uploadStatus(); }
    void setTransfer(const QString &status, int percent) override
    {
        Transfers *transfers = _controller->transfers();
        transfers->setUploadStatus(status);
        transfers->setUploadPercent(percent);
    }

private:
    SocialController *_controller; // owns this
};

// Turns the gestures of the hold button into controller calls. Stop and cancel return at once; the
// sending or discarding happens later, in the coroutine that startHold began.
class ControllerVoiceHold final : public VoiceHoldRecorder {
public:
    explicit ControllerVoiceHold(SocialController *controller) : _controller(controller) {}

    QCoro::Task<void> startHold() override { return _controller->beginVoiceHold(); }
    void stopHold() override { _controller->endVoiceHold(true); }
    void cancelHold(const QString &reason) override { _controller->endVoiceHold(false, reason); }
    bool isRecording() const override { return _controller->voice()->recordingVoice(); }

private:
    SocialController *_controller; // owns this
};

} // namespace

std::unique_ptr<VoiceRoad> SocialController::_makeOwnVoiceRoad()
{
    return std::make_unique<SessionVoiceRoad>(this);
}

std::unique_ptr<VoiceHoldRecorder> SocialController::_makeVoiceHold()
{
    return std::make_unique<ControllerVoiceHold>(this);
}

// ---- recording -----------------------------------------------------------------------------

QCoro::Task<void> SocialController::beginVoiceHold()
{
    const Busy busy(this);
    // The hold flag is set before the first wait, so a second press during a hold is refused here.
    // It stays set until the recording has been sent or given up.
    if (_disposed || !_thread.isOpen() || _voice.recordingVoice() || _voice.voiceHoldActive())
        co_return;
    _voice.setVoiceHoldActive(true);
    // Clears a discard left from an earlier hold, which would otherwise throw away the new
    // recording.
    _voice.setDiscard(false, QString());
    VoiceCapture::prepareHold();
    _emit();
    // One minute is the longest recording; releasing the button ends it earlier through stopEarly.
    co_await recordAndSendVoice(60000);
    _voice.setVoiceHoldActive(false);
    _emit();
}

void SocialController::endVoiceHold(bool send, QString reason)
{
    // The mark must be set before the capture stops, because the recording coroutine reads it as
    // soon as it resumes. Without a mark the recording is sent.
    if (!send)
        _voice.setDiscard(true, reason);
    VoiceCapture::stopEarly();
}

bool SocialController::_mentionsPermission(std::exception_ptr failure)
{
    // Decides by the wording of the message, so a permission failure is recognised only while its
    // text contains this word.
    return voiceFailureText(failure).contains(QStringLiteral("权限"));
}

bool SocialController::_consumeVoiceDiscard()
{
    if (!_voice.voiceDiscarded())
        return false;
    // Read before the next line clears it. The caller must stop when this method returns true,
    // since the recording state is already reset and the reason shown.
    const QString reason = _voice.voiceDiscardReason();
    _voice.setDiscard(false, QString());
    _voice.setRecordingVoice(false);
    _voiceRoad->setTransfer(QString(), 0);
    _errorText = reason;
    _emit();
    return true;
}

QCoro::Task<void> SocialController::recordAndSendVoice(int milliseconds)
{
    const Busy busy(this);
    if (_disposed || !_thread.isOpen() || _voice.recordingVoice())
        co_return;
    _voice.setRecordingVoice(true);
    _errorText = QString();
    _voiceRoad->setTransfer(QString(), 0);
    _emit();

    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await VoiceCapture::record(milliseconds, _captureTiming);
        if (_disposed)
            co_return; // the session ended the recording: nothing is sent
        // Comes before the length check, so that a cancelled recording of a moment shows its
        // reason and not a microphone error.
        if (_consumeVoiceDiscard())
            co_return;
        if (bytes.size() < 80)
            throw VoiceError(QStringLiteral("未采集到麦克风数据，请检查麦克风权限后重试。"));
        const VoiceFormat format = detectVoiceFormat(bytes);
        // Recording is over before sending starts, so the state does not claim an open microphone
        // during the upload. With SessionVoiceRoad a failed delivery stays with the pending
        // message and does not reach the handler below.
        _voice.setRecordingVoice(false);
        _voiceRoad->setTransfer(QString(), 0);
        _emit();
        QString filename = format.filename;
        QString mime = format.mime;
        co_await _voiceRoad->sendRecording(bytes, format.durationMs, filename, mime);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (_disposed)
        co_return;
    // A cancelled recording hides other failures behind its own reason, but a permission failure
    // is still shown, as the user has to act on it.
    if (_voice.voiceDiscarded() && !_mentionsPermission(failure)) {
        _consumeVoiceDiscard();
        co_return;
    }
    const QString reason = _voice.voiceDiscardReason();
    _voice.setDiscard(false, QString());
    _voice.setRecordingVoice(false);
    _voiceRoad->setTransfer(QString(), 0);
    if (errorIs<ApiException>(failure)) {
        _errorText = voiceFailureText(failure);
    } else if (errorIs<VoiceCancelled>(failure)) {
        _errorText = reason; // a release before the recording began: its reason, or nothing
    } else {
        const QString text = voiceFailureText(failure);
        _errorText = text.isEmpty() ? QStringLiteral("录音失败，请检查麦克风权限后重试。") : text;
    }
    _emit();
}

// ---- playback ------------------------------------------------------------------------------

QCoro::Task<void> SocialController::playVoiceAttachment(ChatAttachment attachment)
{
    const Busy busy(this);
    if (_disposed || attachment.expired())
        co_return;
    const QString id = attachment.id();

    // Tapping the voice that is already active toggles pause. The null test is needed because Qt
    // treats null and empty strings as equal, so an attachment with an empty id would match the
    // idle state.
    if (!_voice.playingVoiceId().isNull() && _voice.playingVoiceId() == id) {
        try {
            if (_voice.voicePaused()) {
                VoicePlayer::resumeActive();
                _voice.setVoicePaused(false);
            } else {
                _voice.setVoicePositionMs(VoicePlayer::activePositionMs());
                VoicePlayer::pauseActive();
                _voice.setVoicePaused(true);
            }
        } catch (...) {
            _failVoice(std::current_exception());
        }
        _emit();
        co_return;
    }

    // Each start or stop takes a new generation, and older coroutines compare theirs after
    // waiting. If voice A took 7 and voice B then took 8, the download of A sees 7 against 8 and
    // leaves without touching the state of B.
    const quint64 generation = _voice.nextGeneration();
    _voiceTickTimer.reset();
    _stopVoiceEngine();
    _clearVoiceUi();
    _errorText = QString();
    const auto current = [this, generation] { return !_disposed && generation == _voice.generation(); };

    std::exception_ptr failure;
    try {
        QByteArray bytes = _voiceRoad->cachedBytes(id);
        if (bytes.isEmpty()) {
            _voiceRoad->setTransfer(kLoadingVoice, 0);
            _emit();
            std::function<void(int)> progress = [this, current](int percent) {
                if (!current())
                    return;
                _voiceRoad->setTransfer(kLoadingVoice, percent);
                _emit();
            };
            QString attachmentId = id;
            bytes = co_await _voiceRoad->download(attachmentId, progress);
            if (!current())
                co_return; // a newer playback or a stop took over
            if (bytes.isEmpty())
                throw VoiceError(QStringLiteral("语音内容为空，无法播放。"));
            _voiceRoad->cacheBytes(id, bytes);
            _voiceRoad->setTransfer(QString(), 100);
        }
        QString mime = attachment.mime();
        QCoro::Task<void> playback = VoicePlayer::play(*_clock, bytes, mime);
        // A playback that finished or failed at once is not shown as playing; the co_await below
        // then brings out its failure.
        if (current() && !playback.isReady()) {
            _voice.setPlayingVoiceId(id);
            _voice.setVoicePaused(false);
            _voice.setVoicePositionMs(0);
            // The duration sent with the attachment is preferred; only without one is it worked
            // out from the bytes.
            _voice.setVoiceDurationMs(attachment.durationMs().value_or(detectVoiceFormat(bytes).durationMs));
            _emit();
            _armVoiceTick();
        }
        co_await std::move(playback);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure is looked at, so an error caused by stopping the old playback does
    // not appear over the new one.
    if (!current())
        co_return; // a replaced or stopped playback leaves the state to its successor
    if (failure) {
        _voiceRoad->setTransfer(QString(), 0);
        _applyVoiceError(failure);
    }
    _voiceTickTimer.reset();
    _clearVoiceUi();
    _emit();
}

void SocialController::stopVoicePlayback(bool deferNotify)
{
    // Taken before the engine stops, so a playback coroutine that resumes because of the stop
    // already finds itself outdated.
    _voice.nextGeneration();
    _voiceTickTimer.reset();
    _stopVoiceEngine();
    _clearVoiceUi();
    // Uploads and file downloads use the same line, so it is cleared only when it shows the voice
    // loading text.
    if (_voiceRoad->transferStatus() == kLoadingVoice)
        _voiceRoad->setTransfer(QString(), 0);
    if (_disposed)
        return;
    // The queued call runs from the event loop after the caller has returned, and Qt discards it
    // if the controller is destroyed first.
    if (deferNotify)
        QMetaObject::invokeMethod(this, [this] { _emit(); }, Qt::QueuedConnection);
    else
        _emit();
}

void SocialController::_armVoiceTick()
{
    // Runs ten times a second but notifies only when the position changed. A negative position
    // from the player counts as 0.
    _voiceTickTimer = _clock->periodic(100, [this] {
        if (_disposed || _voice.playingVoiceId().isNull())
            return;
        const qint64 position = std::max<qint64>(VoicePlayer::activePositionMs(), 0);
        if (position == _voice.voicePositionMs())
            return;
        _voice.setVoicePositionMs(position);
        _emit();
    });
}

void SocialController::_stopVoiceEngine()
{
    VoicePlayer::stopActive();
}

void SocialController::_clearVoiceUi()
{
    _voice.setPlayingVoiceId(QString());
    _voice.setVoicePaused(false);
    _voice.setVoicePositionMs(0);
}

void SocialController::_applyVoiceError(std::exception_ptr failure)
{
    const QString text = voiceFailureText(failure);
    _errorText = text.isEmpty() ? QStringLiteral("语音播放失败，请重试。") : text;
}

void SocialController::_failVoice(std::exception_ptr failure)
{
    // The new generation makes the coroutine still waiting on this playback leave quietly, so the
    // error text set last is not overwritten by it.
    _voice.nextGeneration();
    _voiceTickTimer.reset();
    _stopVoiceEngine();
    _clearVoiceUi();
    _applyVoiceError(failure);
}

void SocialController::_disposeVoice()
{
    _voiceTickTimer.reset();
    _voice.nextGeneration();
    // The player is reached through static calls that name no owner, so it is stopped only if this
    // controller has a voice playing.
    if (!_voice.playingVoiceId().isNull())
        _stopVoiceEngine();
    // A recording still running would keep the microphone open for up to a minute.
    if (_voice.recordingVoice() || _voice.voiceHoldActive()) {
        // Discarded without a reason, and before the stop, so that what was captured so far is not
        // sent.
        _voice.setDiscard(true, QString());
        VoiceCapture::stopEarly();
    }
}

} // namespace tavro
