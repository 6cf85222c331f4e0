/*
 * Turns Qt's mouse and touch events into the four pointer calls of a HoldToTalk, in one id space
 * where the mouse is -1. It does no filtering by pointer: a second finger's events are passed on
 * as well, and the gesture ignores ids other than the one that began the hold.
 */
#include "hold_pad.h"

#include <QMouseEvent>
#include <QTouchEvent>

namespace tavro {

namespace {

// The mouse is one pointer; touch points keep the ids the system gave them.
constexpr int kMousePointer = -1;

} // namespace

HoldPad::HoldPad(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

void HoldPad::setHold(HoldToTalk *hold)
{
    if (_hold == hold)
        return;
    _hold = hold;
    Q_EMIT holdChanged();
}

void HoldPad::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes this item the grabber, which brings it the moves and the release
    // that follow.
    event->accept();
    if (_hold)
        _hold->pointerDown(kMousePointer, event->scenePosition());
}

void HoldPad::mouseMoveEvent(QMouseEvent *event)
{
    if (_hold)
        _hold->pointerMove(kMousePointer, event->scenePosition());
}

void HoldPad::mouseReleaseEvent(QMouseEvent *event)
{
    if (_hold && event->button() == Qt::LeftButton)
        _hold->pointerUp(kMousePointer);
}

void HoldPad::mouseUngrabEvent()
{
    // After an ordinary release the gesture holds no pointer any more, so a grab lost then changes
    // nothing.
    if (_hold)
        _hold->pointerCancel(kMousePointer);
}

void HoldPad::touchEvent(QTouchEvent *event)
{
    event->accept();
    if (!_hold)
        return;
    // A cancel ends the whole touch sequence, so the id comes from the gesture and not from the
    // event's points.
    if (event->type() == QEvent::TouchCancel) {
        if (const auto pointer = _hold->pointer())
            _hold->pointerCancel(*pointer);
        return;
    }
    for (const QEventPoint &point : event->points()) {
        switch (point.state()) {
        case QEventPoint::Pressed:
            _hold->pointerDown(point.id(), point.scenePosition());
            break;
        case QEventPoint::Updated:
            _hold->pointerMove(point.id(), point.scenePosition());
            break;
        case QEventPoint::Released:
            _hold->pointerUp(point.id());
            break;
        // Points that did not move since the last event need no call.
        default:
            break;
        }
    }
}

void HoldPad::touchUngrabEvent()
{
    if (_hold) {
        // A hold begun with the mouse is left running when only the touch grab is lost.
        if (const auto pointer = _hold->pointer(); pointer && *pointer != kMousePointer)
            _hold->pointerCancel(*pointer);
    }
}

} // namespace tavro
