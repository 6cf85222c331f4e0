#pragma once

#include "social/call_video_stage.h"
#include "social/social_controller.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The sizes of the video call's three bands in a window: the header, the stage and the
// control bar. The stage never gets less than 180 px; on a window too short for all three
// the control bar runs past the bottom edge and the screen clips it.
struct CallVideoBands {
    qreal header = 0;
    qreal stage = 0;
    qreal controls = 0;
    friend bool operator==(const CallVideoBands &, const CallVideoBands &) = default;
};

// What the call screens show and do, over the session's call state: which layout covers the
// window (or the minimised banner in its place), every text and flag of the three layouts, the
// video stage, and the controls, which start the controller's call operations. It holds no
// state of its own beyond what it reads; everything follows the call state's changes, and
// each change of a video call hands the stage note to the engine again (which ignores a note
// it already has).
class CallScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(tavro::CallScreenState::Layout layout READ layout NOTIFY changed)
    Q_PROPERTY(bool covering READ covering NOTIFY changed)
    Q_PROPERTY(bool minimizedBar READ minimizedBar NOTIFY changed)
    Q_PROPERTY(bool videoCall READ videoCall NOTIFY changed)
    Q_PROPERTY(QString peerName READ peerName NOTIFY changed)
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString incomingChip READ incomingChip NOTIFY changed)
    Q_PROPERTY(bool durationShown READ durationShown NOTIFY changed)
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(QString endLabel READ endLabel NOTIFY changed)
    Q_PROPERTY(bool micMuted READ micMuted NOTIFY changed)
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed)
    Q_PROPERTY(bool cameraOff READ cameraOff NOTIFY changed)
    Q_PROPERTY(QString cameraLabel READ cameraLabel NOTIFY changed)
    Q_PROPERTY(bool swapped READ swapped NOTIFY changed)
    Q_PROPERTY(QString pipCaption READ pipCaption NOTIFY changed)
    Q_PROPERTY(qreal pipRight READ pipRight NOTIFY changed)
    Q_PROPERTY(qreal pipTop READ pipTop NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(bool hasIncomingRing READ hasIncomingRing NOTIFY changed)
    Q_PROPERTY(QString callStatusText READ callStatusText NOTIFY changed)
    Q_PROPERTY(bool remoteMediaConnected READ remoteMediaConnected NOTIFY changed)
    Q_PROPERTY(tavro::CallVideoStageModel *stage READ stage CONSTANT)
    Q_PROPERTY(qreal videoHeaderHeight READ videoHeaderHeight CONSTANT)
    Q_PROPERTY(qreal videoControlsHeight READ videoControlsHeight CONSTANT)

public:
    // None: no call, or a minimised one (the banner stands for it).
    enum class Layout { None, Incoming, Audio, Video };
    Q_ENUM(Layout)

    static constexpr qreal kHeaderHeight = 84;
    static constexpr qreal kControlBarHeight = 196;
    static constexpr qreal kMinStageHeight = 180;

    static CallVideoBands videoBands(qreal windowHeight, qreal topInset = 0, qreal bottomInset = 0);

    explicit CallScreenState(QObject *parent = nullptr);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);

    Layout layout() const;
    bool covering() const { return layout() != Layout::None; }
    bool minimizedBar() const;
    bool videoCall() const;
    QString peerName() const;
    QString initial() const;
    // The status line of the layout shown.
    QString statusLine() const;
    QString incomingChip() const;
    bool durationShown() const;
    QString duration() const;
    QString endLabel() const;
    bool micMuted() const;
    QString muteLabel() const;
    bool cameraOff() const;
    QString cameraLabel() const;
    bool swapped() const;
    QString pipCaption() const;
    qreal pipRight() const;
    qreal pipTop() const;
    // The minimised banner's line: the peer, what the call is doing, the way back.
    QString bannerText() const;
    // As the call state has them, for the notices page: the status text stays after a call.
    bool hasIncomingRing() const;
    QString callStatusText() const;
    bool remoteMediaConnected() const;
    CallVideoStageModel *stage() { return &_stage; }
    qreal videoHeaderHeight() const { return kHeaderHeight; }
    qreal videoControlsHeight() const { return kControlBarHeight; }
    Q_INVOKABLE qreal videoStageHeight(qreal windowHeight) const { return videoBands(windowHeight).stage; }

    // The controls.
    Q_INVOKABLE void startCall(bool video);
    Q_INVOKABLE void minimize();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void answer(bool accept);
    Q_INVOKABLE void hangUp();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void flipCamera();
    Q_INVOKABLE void switchToAudio();
    Q_INVOKABLE void swapVideos();
    // One step of a drag of the picture-in-picture box by (dx, dy) on a stage of that size.
    // The box's offset is measured from the stage's right edge, so a drag to the right makes
    // it smaller.
    Q_INVOKABLE void dragPip(qreal dx, qreal dy, qreal stageWidth, qreal stageHeight);

Q_SIGNALS:
    void socialChanged();
    void changed();

private:
    void _onCallChanged();
    const CallState *_call() const { return _social ? _social->call() : nullptr; }
    bool _outgoingRinging() const;

    QPointer<SocialController> _social;
    QMetaObject::Connection _connection;
    CallVideoStageModel _stage;
};

} // namespace tavro
