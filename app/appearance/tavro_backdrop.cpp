/*
 * Paints two curved, fading ribbons behind a page. ribbonLayout derives their places from the
 * item's size, and paintRibbon draws each one in its own coordinates as a filled band with three
 * strokes on top. Changing the dark flag or the pixel ratio only schedules a repaint; the drawing
 * happens in paint().
 */
#include "tavro_backdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace tavro {

namespace {

constexpr std::array<double, 6> kStops{0, 0.22, 0.4, 0.57, 0.8, 1.0};

// Each opacity belongs to the stop with the same index in kStops, so the two arrays must keep
// equal length and order.
struct Layer {
    std::array<double, 6> opacity;
    double strokeWidth; // 0: the band, filled
    bool inner;         // stroke the inner edge instead of the outer one
};

constexpr std::array<Layer, 4> kLayers{{
    {{0.01, 0.09, 0.24, 0.13, 0.045, 0.015}, 0, false},
    {{0, 0.035, 0.09, 0.035, 0.016, 0}, 2.8, false},
    {{0.01, 0.18, 0.89, 0.37, 0.1, 0.03}, 0.78, false},
    {{0.03, 0.13, 0.32, 0.14, 0.045, 0.01}, 0.56, true},
}};

void paintRibbon(QPainter *p, const Ribbon &r, bool dark, double pixelRatio)
{
    // Both edges leave one point and end at x = 1.08 W, past the ribbon's width. Heights are
    // negative because y grows downwards, so the ribbon rises from its origin.
    const double W = r.width, H = r.height;
    const QPointF start(-0.07 * W, 0.07 * H);
    QPainterPath outer(start);
    outer.cubicTo(0.19 * W, -0.28 * H, 0.46 * W, -0.74 * H, 1.08 * W, -0.95 * H);
    QPainterPath inner(start);
    inner.cubicTo(0.23 * W, -0.18 * H, 0.55 * W, -0.67 * H, 1.08 * W, -0.72 * H);

    QPainterPath band = outer;
    band.lineTo(1.08 * W, -0.72 * H);
    // Runs back along the inner edge, so that the outline encloses the area between the two
    // curves.
    band.connectPath(inner.toReversed());
    band.closeSubpath();

    p->save();
    p->translate(r.origin);
    // The half turn makes the ribbon run left and down from its origin, which suits one that hangs
    // from the top edge.
    if (r.turned)
        p->rotate(180);
    const QColor ink = dark ? Qt::white : Qt::black;
    const double scale = r.strength * (dark ? 1.0 : 0.64);
    for (const Layer &layer : kLayers) {
        QLinearGradient gradient(0, 0, W, 0);
        for (size_t i = 0; i < kStops.size(); ++i) {
            QColor c = ink;
            // In light mode the strongest stop of the large ribbon is 0.89 × 0.64, about 0.57; in
            // dark mode it is 0.89.
            c.setAlphaF(float(std::clamp(layer.opacity[i] * scale, 0.0, 1.0)));
            gradient.setColorAt(kStops[i], c);
        }
        if (layer.strokeWidth == 0) {
            p->fillPath(band, gradient);
        } else {
            // Keeps a line at least one device pixel wide: 0.78 becomes 1.0 at ratio 1 and stays
            // 0.78 at ratio 2.
            QPen pen(QBrush(gradient), std::max(layer.strokeWidth, 1.0 / pixelRatio));
            pen.setCapStyle(Qt::RoundCap);
            p->strokePath(layer.inner ? inner : outer, pen);
        }
    }
    p->restore();
}

} // namespace

QList<Ribbon> ribbonLayout(double w, double h)
{
    if (w <= 0 || h <= 0)
        return {};
    // For 1000 × 600, s is 810: the large ribbon starts at (190, 600) and is 228 high, the small
    // one at (680.4, 0) and is 102 high.
    const double s = std::min(w, 1.35 * h);
    return {
        Ribbon{QPointF(w - s, h), s, std::min(0.62 * s, 0.38 * h), 1.0, false},
        Ribbon{QPointF(0.84 * s, 0), 0.84 * s, std::min(0.32 * s, 0.17 * h), 0.67, true},
    };
}

SilverEdges::SilverEdges(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void SilverEdges::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
    update();
}

void SilverEdges::setPixelRatio(double ratio)
{
    // Zero and negative ratios are refused because the stroke width divides by this value.
    if (qFuzzyCompare(ratio, _pixelRatio) || ratio <= 0)
        return;
    _pixelRatio = ratio;
    Q_EMIT pixelRatioChanged();
    update();
}

void SilverEdges::paint(QPainter *painter)
{
    const QRectF area = boundingRect();
    // The curves run past the item's edges, so they are cut off here.
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Ribbon &ribbon : ribbonLayout(area.width(), area.height()))
        paintRibbon(painter, ribbon, _dark, _pixelRatio);
}

} // namespace tavro
