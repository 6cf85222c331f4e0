/*
 * Turns the state of the current call into what the call screen shows, and passes the user's
 * actions on to SocialController. setSocial() listens to the call's changed signal; each change
 * first updates the video stage and then emits this class's own changed(). The text and flag
 * getters work out their answers from the call at the moment they are asked, with a fixed fallback
 * when there is none, so they need no refresh of their own.
 */
#include "call_screen.h"

#include "core/async.h"

#include <algorithm>

namespace tavro {

CallVideoBands CallScreenState::videoBands(qreal windowHeight, qreal topInset, qreal bottomInset)
{
    CallVideoBands bands;
    bands.header = topInset + kHeaderHeight;
    bands.controls = bottomInset + kControlBarHeight;
    // The stage gets what the header and controls leave, but no less than kMinStageHeight. In a
    // window shorter than those two bands the remainder is negative and the minimum applies, so
    // the three bands together can be taller than the window.
    bands.stage = std::max(kMinStageHeight, windowHeight - bands.header - bands.controls);
    return bands;
}

CallScreenState::CallScreenState(QObject *parent) : QObject(parent), _stage(this) {}

void CallScreenState::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    disconnect(_connection);
    _social = social;
    if (_social)
        _connection = connect(_social->call(), &CallState::changed, this, &CallScreenState::_onCallChanged);
    Q_EMIT socialChanged();
    // Run once by hand, because the new controller may already hold a call and its next change
    // signal could be long in coming.
    _onCallChanged();
}

void CallScreenState::_onCallChanged()
{
    // The stage follows every change of a video call on screen: its note first, then the view.
    if (layout() == Layout::Video) {
        _social->syncCallStageLayout();
        _stage.setStage(_social->buildCallVideoStage());
    } else if (_stage.present()) {
        // Leaving the video layout, by minimizing, switching to audio or ending the call, drops
        // the stage; present() avoids clearing it again on each later change.
        _stage.setStage(std::nullopt);
    }
    // Emitted last, so listeners that read the stage find it already up to date.
    Q_EMIT changed();
}

CallScreenState::Layout CallScreenState::layout() const
{
    const CallState *call = _call();
    // The order of the checks decides: a minimized call has no full layout even while it rings,
    // and an incoming ring comes before the video or audio choice, so a ringing video call gives
    // Incoming, not Video.
    if (!call || !call->held() || call->callMinimized())
        return Layout::None;
    if (call->hasIncomingRing())
        return Layout::Incoming;
    return call->videoCall() ? Layout::Video : Layout::Audio;
}

bool CallScreenState::minimizedBar() const
{
    const CallState *call = _call();
    // The counterpart of layout(): for a held call either this is true or layout() is something
    // other than None, never both.
    return call && call->held() && call->callMinimized();
}

bool CallScreenState::videoCall() const
{
    const CallState *call = _call();
    return call && call->videoCall();
}

QString CallScreenState::peerName() const
{
    const CallState *call = _call();
    return call ? call->activeCallPeerName() : QString();
}

QString CallScreenState::initial() const
{
    const CallState *call = _call();
    return call ? call->peerInitial() : QStringLiteral("?");
}

bool CallScreenState::_outgoingRinging() const
{
    const CallState *call = _call();
    return call && call->ringing();
}

QString CallScreenState::statusLine() const
{
    const CallState *call = _call();
    if (!call)
        return {};
    const QString &status = call->callStatusText();
    switch (layout()) {
    case Layout::None:
        return {};
    case Layout::Incoming:
        if (!status.isEmpty())
            return status;
        return call->videoCall() ? QStringLiteral("邀请你进行视频通话…") : QStringLiteral("邀请你进行语音通话…");
    case Layout::Audio:
        if (!status.isEmpty())
            return status;
        return _outgoingRinging() ? QStringLiteral("正在呼叫…") : QStringLiteral("语音通话中");
    case Layout::Video:
        // A quality message takes the line even when media is connected. Without one, a connected
        // call shows its duration and whose picture is large, such as "00:42 · 主画面：对方"; before
        // that the status text or the connecting text appears.
        if (!call->callQualityText().isEmpty())
            return call->callQualityText();
        if (call->remoteMediaConnected())
            return call->formattedCallDuration() + QStringLiteral(" · ")
                + (swapped() ? QStringLiteral("主画面：我方") : QStringLiteral("主画面：对方"));
        return status.isEmpty() ? QStringLiteral("正在连接视频…") : status;
    }
    return {};
}

QString CallScreenState::incomingChip() const
{
    return videoCall() ? QStringLiteral("视频来电") : QStringLiteral("语音来电");
}

bool CallScreenState::durationShown() const
{
    const CallState *call = _call();
    return call && call->held() && call->remoteMediaConnected();
}

QString CallScreenState::duration() const
{
    const CallState *call = _call();
    return call ? call->formattedCallDuration() : QStringLiteral("00:00");
}

QString CallScreenState::endLabel() const
{
    return _outgoingRinging() ? QStringLiteral("取消呼叫") : QStringLiteral("挂断");
}

bool CallScreenState::micMuted() const
{
    const CallState *call = _call();
    return call && call->micMuted();
}

QString CallScreenState::muteLabel() const
{
    return micMuted() ? QStringLiteral("已静音") : QStringLiteral("静音");
}

bool CallScreenState::cameraOff() const
{
    const CallState *call = _call();
    return call && call->cameraOff();
}

QString CallScreenState::cameraLabel() const
{
    return cameraOff() ? QStringLiteral("开摄像头") : QStringLiteral("关摄像头");
}

bool CallScreenState::swapped() const
{
    return _social && _social->callVideoSwapped();
}

QString CallScreenState::pipCaption() const
{
    return swapped() ? QStringLiteral("点击切回对方") : QStringLiteral("点击切换画面");
}

qreal CallScreenState::pipRight() const
{
    // Without a controller the default offset is used, so the small picture has a position from
    // the start.
    return _social ? _social->callPipOffset().x() : CallMedia::kDefaultPipOffset.x();
}

qreal CallScreenState::pipTop() const
{
    return _social ? _social->callPipOffset().y() : CallMedia::kDefaultPipOffset.y();
}

QString CallScreenState::bannerText() const
{
    const CallState *call = _call();
    if (!call || !call->held())
        return {};
    QString middle;
    // Connected media is tested first, so the duration replaces the ringing text as soon as media
    // flows; a call that is neither connected nor ringing in shows as connecting.
    if (call->remoteMediaConnected())
        middle = call->formattedCallDuration();
    else if (call->hasIncomingRing())
        middle = QStringLiteral("来电振铃中");
    else
        middle = QStringLiteral("正在连接");
    return call->activeCallPeerName() + QStringLiteral(" · ") + middle + QStringLiteral("（点击恢复全屏）");
}

bool CallScreenState::hasIncomingRing() const
{
    const CallState *call = _call();
    return call && call->hasIncomingRing();
}

QString CallScreenState::callStatusText() const
{
    const CallState *call = _call();
    return call ? call->callStatusText() : QString();
}

bool CallScreenState::remoteMediaConnected() const
{
    const CallState *call = _call();
    return call && call->remoteMediaConnected();
}

// --- controls ---

void CallScreenState::startCall(bool video)
{
    // startCall() returns a coroutine that this void method cannot await, so it is handed to
    // spawn(). The screen hears of progress through CallState::changed, not through a result here.
    if (_social)
        spawn(_social->startCall(video));
}

void CallScreenState::minimize()
{
    if (_social)
        _social->minimizeCall();
}

void CallScreenState::restore()
{
    if (_social)
        _social->restoreCallFullscreen();
}

void CallScreenState::answer(bool accept)
{
    if (_social)
        spawn(_social->answerCall(accept));
}

void CallScreenState::hangUp()
{
    if (_social)
        spawn(_social->hangupCall());
}

void CallScreenState::toggleMute()
{
    if (_social)
        spawn(_social->toggleCallMute());
}

void CallScreenState::toggleSpeaker()
{
    if (_social)
        spawn(_social->toggleCallSpeaker());
}

void CallScreenState::toggleCamera()
{
    if (_social)
        spawn(_social->toggleCallCamera());
}

void CallScreenState::flipCamera()
{
    if (_social)
        spawn(_social->switchCallCamera());
}

void CallScreenState::switchToAudio()
{
    if (_social)
        spawn(_social->switchCallToAudio());
}

void CallScreenState::swapVideos()
{
    if (_social)
        _social->toggleSwapCallVideo();
}

void CallScreenState::dragPip(qreal dx, qreal dy, qreal stageWidth, qreal stageHeight)
{
    if (!_social)
        return;
    const QPointF at = _social->callPipOffset();
    // The offset's x is measured from the right edge and its y from the top, so moving right
    // lowers x and moving down raises y. From (16, 80), a drag of 10 right and 5 down gives (6,
    // 85).
    _social->updateCallPipOffset(QPointF(at.x() - dx, at.y() + dy), QSizeF(stageWidth, stageHeight));
}

} // namespace tavro
