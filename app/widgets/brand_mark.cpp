/*
 * Paints the two custom surfaces of the sign-in screen: the logo tile and the card behind the
 * form. The tile keeps its implicit size equal to its size property, so a change of size both lays
 * it out again and repaints it. The logo picture is shared by all tiles, while the card draws only
 * from its own bounds.
 */
#include "brand_mark.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QQmlContext>
#include <QQmlProperty>

namespace tavro {

BrandMark::BrandMark(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

void BrandMark::setSize(double size)
{
    if (qFuzzyCompare(size, _size))
        return;
    _size = size;
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
    update();
}

void BrandMark::componentComplete()
{
    // The base call comes first. By now the values set in QML are in place, so the check below can
    // see a name given there.
    QQuickPaintedItem::componentComplete();
    // The Accessible attached object of Qt Quick has no public C++ face; its properties are
    // reached by name through the context that created the tile.
    QQmlContext *context = qmlContext(this);
    QQmlProperty role(this, QStringLiteral("Accessible.role"), context);
    QQmlProperty name(this, QStringLiteral("Accessible.name"), context);
    // A name already set is kept, and the role with it.
    if (name.isValid() && name.read().toString().isEmpty()) {
        role.write(int(QAccessible::Graphic));
        name.write(QStringLiteral("Tavro"));
    }
}

const QImage &BrandMark::logo()
{
    static const QImage image(QStringLiteral(":/tavro/assets/login/logo.png"));
    return image;
}

void BrandMark::paint(QPainter *painter)
{
    const QRectF square(0, 0, _size, _size);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(square, _size / 4, _size / 4);
    painter->setClipPath(clip);
    painter->fillRect(square, Qt::black);
    const QImage &image = logo();
    // Without the picture the tile stays plain black.
    if (image.isNull())
        return;
    // A 200 × 100 picture in a 76 px tile is scaled to 76 × 38 and drawn 19 px from the top.
    QSizeF fitted = image.size();
    fitted.scale(square.size(), Qt::KeepAspectRatio);
    const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter->drawImage(target, image);
}

LoginCardPaint::LoginCardPaint(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LoginCardPaint::paint(QPainter *painter)
{
    // The 1 px pen is centred on the outline, so without the half-pixel inset half of the border
    // would fall outside the item.
    const QRectF box = boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor(0xFF1C1C1F));
    gradient.setColorAt(0.55, QColor(0xFF111113));
    gradient.setColorAt(1, QColor(0xFF060607));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(255, 255, 255, 38), 1));
    painter->setBrush(gradient);
    painter->drawRoundedRect(box, 26, 26);
}

} // namespace tavro
