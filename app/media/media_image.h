#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// An image held in memory (an attachment's bytes), decoded on the thread pool and drawn
// filling the item ("cover": scaled to cover it, centred, the overflow cut off). Scrolling a
// thread of pictures never decodes on the UI thread; a result that arrives after the bytes
// were replaced is dropped.
class MediaImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    // The decoded picture is held at most this large (cover of the box), so a thumbnail of a
    // 4000 × 3000 photo does not keep 48 MB of pixels; empty: the full size.
    Q_PROPERTY(QSizeF maxDecodeSize READ maxDecodeSizeF WRITE setMaxDecodeSizeF NOTIFY maxDecodeSizeChanged)
    // Corners rounded by this radius (the picture is cut to them).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(tavro::MediaImage::Status status READ status NOTIFY statusChanged)
    // The picture's own pixel size, known once it decoded; also the implicit size.
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY statusChanged)

public:
    enum class Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    struct Decoded {
        QImage image;
        QSize sourceSize; // empty when the bytes are no picture
    };
    // Reads the picture, scaled down to cover `maxSize` when it is larger (empty: full size).
    static Decoded decode(const QByteArray &bytes, QSize maxSize);

    explicit MediaImage(QQuickItem *parent = nullptr);
    ~MediaImage() override;

    const QByteArray &bytes() const { return _bytes; }
    void setBytes(const QByteArray &bytes);
    QSize maxDecodeSize() const { return _maxDecodeSize; }
    void setMaxDecodeSize(QSize size);
    QSizeF maxDecodeSizeF() const { return _maxDecodeSize; }
    void setMaxDecodeSizeF(QSizeF size) { setMaxDecodeSize(size.toSize()); }
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    Status status() const { return _status; }
    QSize sourceSize() const { return _sourceSize; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void bytesChanged();
    void maxDecodeSizeChanged();
    void radiusChanged();
    void statusChanged();

private:
    void startDecode();
    void setResult(Status status, QImage image, QSize sourceSize);

    QByteArray _bytes;
    QSize _maxDecodeSize;
    qreal _radius = 0;
    Status _status = Status::Null;
    QSize _sourceSize;
    QImage _image;
    QFutureWatcher<Decoded> *_watcher = nullptr; // the running decode; replaced, never reused
};

} // namespace tavro
