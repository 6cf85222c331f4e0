/*
 * Paints the latest frame of a video renderer into a Qt Quick item, scaled to fit or fill it.
 * Frames arrive by signal, are kept by show(), and reach the screen when the requested update runs
 * paint().
 */
#include "call_video_stage.h"

#include <QPainter>

namespace tavro {

// A 400 x 200 frame in a 100 x 100 box gives 100 x 50 at (0, 25) when contained, and 200 x 100 at
// (-50, 0) when covering.
QRectF videoFitRect(const QSizeF &frame, const QSizeF &box, bool cover)
{
    if (frame.isEmpty() || box.isEmpty())
        return {};
    const QSizeF size = frame.scaled(box, cover ? Qt::KeepAspectRatioByExpanding
                                                : Qt::KeepAspectRatio);
    return {(box.width() - size.width()) / 2, (box.height() - size.height()) / 2, size.width(),
            size.height()};
}

CallVideoView::CallVideoView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setAcceptedMouseButtons(Qt::NoButton);
}

void CallVideoView::setRenderer(QObject *renderer)
{
    auto *r = qobject_cast<webrtc::VideoRenderer *>(renderer);
    if (r == _renderer)
        return;
    // Without this, frames of the previous renderer would keep replacing the new one's.
    disconnect(_connection);
    _renderer = r;
    if (_renderer)
        _connection = connect(_renderer, &webrtc::VideoRenderer::frame, this, &CallVideoView::show);
    // Showing the current frame at once avoids waiting for the next signal; no renderer clears the
    // picture.
    show(_renderer ? _renderer->currentFrame() : QVideoFrame());
    Q_EMIT rendererChanged();
}

void CallVideoView::setMirrored(bool mirrored)
{
    if (mirrored == _mirrored)
        return;
    _mirrored = mirrored;
    update();
    Q_EMIT mirroredChanged();
}

void CallVideoView::setCover(bool cover)
{
    if (cover == _cover)
        return;
    _cover = cover;
    update();
    Q_EMIT coverChanged();
}

void CallVideoView::show(const QVideoFrame &frame)
{
    const bool had = _frame.isValid();
    _frame = frame;
    update();
    if (had != _frame.isValid())
        Q_EMIT hasFrameChanged();
}

void CallVideoView::paint(QPainter *painter)
{
    if (!_frame.isValid())
        return;
    const QImage image = _frame.toImage();
    const QRectF target = videoFitRect(image.size(), size(), _cover);
    if (target.isEmpty())
        return;
    painter->save();
    // A covering target is larger than the item and would paint over its neighbours.
    painter->setClipRect(QRectF(QPointF(), size()));
    if (_mirrored) {
        // Together these map x to width - x, so in an item 100 wide 10 lands at 90.
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(target, image);
    painter->restore();
}

void CallVideoStageModel::setStage(const std::optional<VideoStage> &stage)
{
    _stage = stage;
    Q_EMIT changed();
}

} // namespace tavro
