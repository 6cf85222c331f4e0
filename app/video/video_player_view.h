#pragma once

#include <video_player/video_player.h>

#include <QPointer>
#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// Paints the pictures of a video player, fitted whole and centred. Painted rather than drawn
// by the scene graph's video node, which needs the hardware renderer.
class VideoPlayerView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit VideoPlayerView(QQuickItem *parent = nullptr);

    QObject *player() const { return _player; }
    void setPlayer(QObject *player);
    bool hasFrame() const { return _frame.isValid(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void playerChanged();
    void hasFrameChanged();

private:
    void show(const QVideoFrame &frame);

    QPointer<video_player::VideoPlayer> _player;
    QMetaObject::Connection _connection;
    QVideoFrame _frame;
};

} // namespace tavro
