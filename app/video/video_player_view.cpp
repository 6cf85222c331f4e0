/*
 * Keeps the latest frame of the attached player and paints it scaled into the item. Each frame
 * signal stores the frame and asks for a repaint; painting converts it to an image.
 */
#include "video_player_view.h"

#include "social/call_video_stage.h"

#include <QPainter>

namespace tavro {

VideoPlayerView::VideoPlayerView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setAcceptedMouseButtons(Qt::NoButton);
}

void VideoPlayerView::setPlayer(QObject *player)
{
    auto *typed = qobject_cast<video_player::VideoPlayer *>(player);
    if (typed == _player)
        return;
    // Otherwise the previous player's frames would still arrive here.
    disconnect(_connection);
    _player = typed;
    if (_player)
        _connection = connect(_player, &video_player::VideoPlayer::frame, this, &VideoPlayerView::show);
    // Shows a paused player's picture at once; with no player, the invalid frame clears the old
    // picture.
    show(_player ? _player->currentFrame() : QVideoFrame());
    Q_EMIT playerChanged();
}

void VideoPlayerView::show(const QVideoFrame &frame)
{
    const bool had = _frame.isValid();
    _frame = frame;
    update();
    // Announced only when validity flips, not for every frame.
    if (had != _frame.isValid())
        Q_EMIT hasFrameChanged();
}

void VideoPlayerView::paint(QPainter *painter)
{
    if (!_frame.isValid())
        return;
    const QImage image = _frame.toImage();
    const QRectF target = videoFitRect(image.size(), size(), false);
    if (target.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, image);
}

} // namespace tavro
