/*
 * Decodes avatar texts into small pictures, caches them per QML engine, and paints them as
 * circles. A circle loads once its component is complete, again when its text changes, and again
 * when it grows beyond the size class it last loaded. Each load goes through the engine's shared
 * cache, which decodes only on a miss and bounds the text length, the declared pixels and the kept
 * size. Painting works from the circle's own QImage, so an entry evicted from the cache does not
 * affect circles already showing it.
 */
#include "avatar_images.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>

namespace tavro {

namespace {

const QString kObjectName = QStringLiteral("tavroAvatarImages");

QByteArray avatarBytes(const QString &avatarPng)
{
    // The length is checked before decoding, so an oversized text costs no Base64 work or memory.
    if (avatarPng.isEmpty() || avatarPng.size() > AvatarImages::kMaxTextChars)
        return {};
    auto decoded = QByteArray::fromBase64Encoding(avatarPng.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

QString hashKey(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

AvatarImages::AvatarImages(QObject *parent) : QObject(parent)
{
    setObjectName(kObjectName);
    _decoded.setMaxCost(kMaxDecodedBytes);
}

AvatarImages *AvatarImages::of(QQmlEngine *engine)
{
    // The object name set in the constructor is what makes this lookup succeed; without it each
    // call would create another cache. As a child of the engine, the cache is deleted with it.
    if (auto *held = engine->findChild<AvatarImages *>(kObjectName, Qt::FindDirectChildrenOnly))
        return held;
    return new AvatarImages(engine);
}

QString AvatarImages::keyFor(const QString &avatarPng)
{
    const QByteArray bytes = avatarBytes(avatarPng);
    return bytes.isEmpty() ? QString() : hashKey(bytes);
}

int AvatarImages::sizeClass(int side)
{
    // The first size that covers the side wins: 64 gives 64, 65 gives 128, and 300 is capped at
    // 256.
    for (int kept : {64, 128})
        if (side <= kept)
            return kept;
    return kMaxSide;
}

QImage AvatarImages::image(const QString &avatarPng, int side)
{
    const QByteArray bytes = avatarBytes(avatarPng);
    if (bytes.isEmpty())
        return {};
    const int kept = sizeClass(side);
    // The size class is part of the key, so the same bytes shown small and large are two entries
    // and a small picture is not stretched for a large circle.
    const QString key = hashKey(bytes) + QLatin1Char('@') + QString::number(kept);
    // A held null image is a hit too, which is how a broken picture avoids being decoded again on
    // each request.
    if (const QImage *held = _decoded.object(key))
        return *held;
    QImage picture = decode(bytes, kept);
    ++_decodes;
    // The cache owns the inserted image and may evict it at any later insert, so callers get a
    // QImage by value. A failed picture has 0 bytes; the minimum cost of 1 makes such entries
    // count towards the limit as well.
    _decoded.insert(key, new QImage(picture), std::max<qsizetype>(1, picture.sizeInBytes()));
    return picture;
}

QImage AvatarImages::decode(const QByteArray &bytes, int keptSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Read from the header before any pixels are decoded, so a huge picture is refused cheaply.
    // The product is taken in 64 bits: 65536 x 65536 would overflow an int. A format that reports
    // no size is refused as well.
    const QSize declared = reader.size();
    if (!declared.isValid() || qint64(declared.width()) * declared.height() > kMaxSourcePixels)
        return {};
    const int side = std::min(keptSide, kMaxSide);
    // Expanding makes the shorter side equal `side`: 1000 x 500 for 128 becomes 256 x 128.
    const QSize kept = declared.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    // Only shrinking is requested; a 100 x 50 source is read at its own size and enlarged when
    // painted.
    if (kept.width() < declared.width())
        reader.setScaledSize(kept);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    if (picture.width() > kept.width() || picture.height() > kept.height()) // a reader that ignores the scaled size
        picture = picture.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
}

AvatarCircle::AvatarCircle(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AvatarCircle::setAvatarPng(const QString &avatarPng)
{
    if (avatarPng == _avatarPng)
        return;
    _avatarPng = avatarPng;
    Q_EMIT avatarPngChanged();
    // Before completion the width and height bindings may not be set yet, so loading now could
    // pick the wrong size class; componentComplete() does the first load.
    if (isComponentComplete())
        _load();
}

void AvatarCircle::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    _load();
}

void AvatarCircle::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A circle grown past its size class needs the larger picture.
    if (isComponentComplete() && !_avatarPng.isEmpty() && AvatarImages::sizeClass(_side()) > _loadedClass)
        _load();
}

int AvatarCircle::_side() const
{
    // Device pixels, rounded up: a 40 wide circle at ratio 2 asks for 80 and so gets class 128.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return int(std::ceil(std::max(width(), height()) * ratio));
}

void AvatarCircle::_load()
{
    const bool had = hasPicture();
    QQmlEngine *engine = qmlEngine(this);
    // Recorded even when no picture results, so resizing within the class does not retry a failed
    // text.
    _loadedClass = AvatarImages::sizeClass(_side());
    _picture = engine ? AvatarImages::of(engine)->image(_avatarPng, _side()) : QImage();
    if (had != hasPicture())
        Q_EMIT hasPictureChanged();
    update();
}

void AvatarCircle::paint(QPainter *painter)
{
    if (_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box(0, 0, width(), height());
    // Cover: the picture's centre, scaled so that its shorter side fills the circle.
    const QSizeF pictureSize = _picture.size();
    // The larger ratio makes the picture cover the box. For 256 x 128 in a 64 x 64 box the scale
    // is max(0.25, 0.5) = 0.5, the visible part is 128 x 128, and it starts at x = 64, y = 0.
    const double scale = std::max(box.width() / pictureSize.width(), box.height() / pictureSize.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((pictureSize.width() - shown.width()) / 2, (pictureSize.height() - shown.height()) / 2),
                        shown);
    // A textured ellipse rather than a clip: its edge is antialiased.
    QBrush brush(_picture);
    QTransform toItem;
    // The call added last acts on points first: the picture is shifted by the source corner, then
    // scaled. In the example above, x = 64 maps to 0 and x = 192 to 64.
    toItem.scale(scale, scale);
    toItem.translate(-source.x(), -source.y());
    brush.setTransform(toItem);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawEllipse(box);
}

} // namespace tavro
