#pragma once

#include "core/clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavro {

class VoiceHoldRecorder;

// The hold-to-talk gesture of the composer: a press starts a voice recording, a release sends
// it, and sliding away, losing the pointer, the window going to the background or a release
// before the minimum length throws it away. It runs on the Clock: a 200 ms ticker refreshes
// the clock of the status line while the button is held.
//
// Only the pointer that started a hold moves or ends it. The recording is asked of a
// VoiceHoldRecorder; when its run ends while the pointer is still down (the microphone failed,
// nothing could start), the hold ends as cancelled. A hold that goes away with the composer
// is thrown away without a reason.
class HoldToTalk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The composer owns its hold-to-talk gesture.")
    Q_PROPERTY(bool holding READ holding NOTIFY changed)
    Q_PROPERTY(bool cancelArmed READ cancelArmed NOTIFY changed)
    Q_PROPERTY(qint64 elapsedMs READ elapsedMs NOTIFY changed)
    Q_PROPERTY(tavro::HoldToTalk::Look look READ look NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)

public:
    // The button's look: resting, held (release sends), or armed to cancel.
    enum class Look { Resting, Held, Armed };
    Q_ENUM(Look)

    static constexpr qint64 kTickMs = 200;
    static constexpr qint64 kMinHoldMs = 800;
    static constexpr qreal kCancelVertical = 72;    // up or down, logical px
    static constexpr qreal kCancelSideways = 180;
    static inline const QString kTooShort = QStringLiteral("说话时间太短");

    explicit HoldToTalk(QObject *parent = nullptr);
    ~HoldToTalk() override;

    // The clock of the ticker and of "now"; presses are ignored without one.
    void setClock(Clock *clock) { _clock = clock; }
    // The recorder; null: every hold ends at once as cancelled. A QObject target is followed
    // through a guard; any other must outlive the gesture or be replaced first.
    void setTarget(VoiceHoldRecorder *target, QObject *guard = nullptr);
    qint64 minHoldMs() const { return _minHoldMs; }
    void setMinHoldMs(qint64 ms) { _minHoldMs = ms; }

    bool holding() const { return _holding; }
    bool cancelArmed() const { return _cancelArmed; }
    qint64 elapsedMs() const { return _elapsedMs; }
    std::optional<int> pointer() const { return _pointer; }
    Look look() const;
    QString buttonText() const;
    // The line above the button while held; empty otherwise.
    QString statusText() const;

    // Minutes, a colon and the seconds within the minute as two digits: 65,300 ms is 1:05.
    static QString clockText(qint64 ms);
    // Whether a pointer moved from `origin` to `at` arms the cancel.
    static bool armsCancel(QPointF origin, QPointF at);

    // Pointer events of the hold button, with window positions.
    void pointerDown(int pointerId, QPointF windowPos);
    void pointerMove(int pointerId, QPointF windowPos);
    void pointerUp(int pointerId);
    // The system took the pointer away.
    void pointerCancel(int pointerId);
    // Anything but the active application (inactive, hidden, suspended) throws a hold away.
    void applicationStateChanged(Qt::ApplicationState state);
    // The composer goes away: a running hold is thrown away without a reason, and nothing
    // happens any more.
    void dispose();

Q_SIGNALS:
    void changed();
    // A hold ended: sent, or thrown away with `reason` (null for none).
    void holdEnded(bool send, const QString &reason);

private:
    void finishHold(bool cancelled);
    void tick();
    void startWatch(quint64 generation);
    VoiceHoldRecorder *target() const;

    Clock *_clock = nullptr;
    VoiceHoldRecorder *_target = nullptr;
    QPointer<QObject> _targetGuard;
    bool _guarded = false;
    qint64 _minHoldMs = kMinHoldMs;
    bool _disposed = false;

    bool _holding = false;
    bool _cancelArmed = false;
    std::optional<int> _pointer;
    std::optional<qint64> _holdStart; // monotonic microseconds
    std::optional<QPointF> _holdOrigin;
    TimerPtr _ticker;
    qint64 _elapsedMs = 0;
    quint64 _generation = 0; // raised by every press: a late start of an earlier hold ends nothing
};

} // namespace tavro
