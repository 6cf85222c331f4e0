/*
 * Turns encoded picture bytes into an image on a pool thread and paints it on a Qt Quick item. New
 * bytes or a new decode size go through startDecode, which gives decode its own copies of both;
 * the finished watcher then passes the outcome to setResult. _watcher marks the one decode whose
 * result still counts, null when none is running. decode is static and touches no member, which
 * lets it run off the item's thread.
 */
#include "media_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavro {

MediaImage::Decoded MediaImage::decode(const QByteArray &bytes, QSize maxSize)
{
    QByteArray data = bytes; // a shared copy: QBuffer wants a non-const array
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Scaling happens during the read, and only when a side exceeds the box; a box with a zero
    // side means full size. For 4000 × 2000 in 500 × 500 the factors are 0.125 and 0.25, the
    // larger wins and 1000 × 500 is decoded.
    if (size.isValid() && maxSize.width() > 0 && maxSize.height() > 0
        && (size.width() > maxSize.width() || size.height() > maxSize.height())) {
        // Cover the box: the larger of the two factors, never above 1.
        const double s = std::min(1.0, std::max(double(maxSize.width()) / size.width(),
                                                 double(maxSize.height()) / size.height()));
        reader.setScaledSize(QSize(std::max(1, int(size.width() * s)), std::max(1, int(size.height() * s))));
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    if (!size.isValid())
        size = image.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return {std::move(image), size};
}

MediaImage::MediaImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

MediaImage::~MediaImage()
{
    // The watcher is a child, deleted only in the QObject destructor, so it is disconnected while
    // the members its handler uses still exist.
    if (_watcher)
        _watcher->disconnect(this);
}

void MediaImage::setBytes(const QByteArray &bytes)
{
    // The same shared buffer again (a binding re-evaluated): nothing to decode.
    if (bytes.constData() == _bytes.constData() && bytes.size() == _bytes.size())
        return;
    _bytes = bytes;
    Q_EMIT bytesChanged();
    startDecode();
}

void MediaImage::setMaxDecodeSize(QSize size)
{
    if (size == _maxDecodeSize)
        return;
    _maxDecodeSize = size;
    Q_EMIT maxDecodeSizeChanged();
    if (!_bytes.isEmpty())
        startDecode();
}

void MediaImage::setRadius(qreal radius)
{
    // qFuzzyCompare does not work against zero, the default radius, so both sides are shifted by
    // 1.
    if (qFuzzyCompare(radius + 1, _radius + 1))
        return;
    _radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void MediaImage::startDecode()
{
    // The earlier decode is not stopped, only no longer listened to. Until setResult runs, paint
    // goes on drawing the previous image.
    if (_watcher) {
        _watcher->disconnect(this);
        _watcher->deleteLater();
        _watcher = nullptr;
    }
    if (_bytes.isEmpty()) {
        setResult(Status::Null, {}, {});
        return;
    }
    if (_status != Status::Loading) {
        _status = Status::Loading;
        Q_EMIT statusChanged();
    }
    _watcher = new QFutureWatcher<Decoded>(this);
    QFutureWatcher<Decoded> *watcher = _watcher;
    // Connected before setFuture, so that a decode finishing at once is not missed.
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher] {
        if (watcher != _watcher)
            return;
        Decoded decoded = watcher->result();
        _watcher = nullptr;
        watcher->deleteLater();
        const Status status = decoded.sourceSize.isEmpty() ? Status::Error : Status::Ready;
        setResult(status, std::move(decoded.image), decoded.sourceSize);
    });
    watcher->setFuture(QtConcurrent::run(&MediaImage::decode, _bytes, _maxDecodeSize));
}

void MediaImage::setResult(Status status, QImage image, QSize sourceSize)
{
    _image = std::move(image);
    const bool changed = status != _status || sourceSize != _sourceSize;
    _status = status;
    _sourceSize = sourceSize;
    setImplicitSize(sourceSize.width(), sourceSize.height());
    update();
    if (changed)
        Q_EMIT statusChanged();
}

void MediaImage::paint(QPainter *painter)
{
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // Cover: the part of the picture with the item's aspect, centred.
    const double s = std::max(width() / _image.width(), height() / _image.height());
    // The item's size measured in image pixels. A 400 × 200 image in a 100 × 100 item has s = 0.5,
    // so a 200 × 200 part is drawn, starting at x = 100.
    const QSizeF shown(width() / s, height() / s);
    const QRectF from((_image.width() - shown.width()) / 2, (_image.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth());
    if (_radius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(0, 0, width(), height()), _radius, _radius);
        painter->setClipPath(corners);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), _image, from);
}

} // namespace tavro
