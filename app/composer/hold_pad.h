#pragma once

#include "hold_to_talk.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The pointer surface of the hold-to-talk button: hands every press, move, release and lost
// grab over its whole area to a HoldToTalk, with the pointer's id and its window position.
// Mouse and touch alike; each touch point keeps its own id.
class HoldPad : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::HoldToTalk *hold READ hold WRITE setHold NOTIFY holdChanged)

public:
    explicit HoldPad(QQuickItem *parent = nullptr);

    HoldToTalk *hold() const { return _hold; }
    void setHold(HoldToTalk *hold);

Q_SIGNALS:
    void holdChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    QPointer<HoldToTalk> _hold;
};

} // namespace tavro
