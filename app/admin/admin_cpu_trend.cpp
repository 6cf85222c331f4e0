/*
 * Lays out and paints the CPU trend chart. CpuTrendGeometry::compute turns the JSON points into
 * positions in item units; CpuTrendChart caches that result until points, readiness or size
 * change, and paintChart draws from it. The line and dots are not stroked by the painter:
 * renderLine rasterises them into a CoverageMask in device pixels, colours the mask and hands back
 * an image that paintChart places at its offset. Axes, labels and the coverage bar are drawn by
 * the painter directly.
 */
#include "admin_cpu_trend.h"

#include "r3w8n_page.h"
#include "core/instant.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <optional>

namespace tavro {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// In whole seconds, compared with "greater than": samples 180 s apart stay joined, 181 s apart are
// split.
constexpr qint64 kGapSeconds = 180;
constexpr double kDotRadius = 1.6;
constexpr double kLineWidth = 1.6;

// A sample without a readable time keeps its ratio and an empty micros. One such sample is enough
// to take the whole chart off the time axis.
struct Sample {
    std::optional<qint64> micros;
    double ratio = 0;
};

QList<Sample> samplesOf(const QJsonArray &points)
{
    QList<Sample> samples;
    samples.reserve(points.size());
    for (const QJsonValue &value : points) {
        if (!value.isArray())
            continue;
        const QJsonArray pair = value.toArray();
        if (pair.size() < 2 || !pair.at(1).isDouble())
            continue;
        Sample sample;
        // Keeps the point inside the plot: a ratio of 1.2 is drawn at 100 %.
        sample.ratio = std::clamp(pair.at(1).toDouble(), 0.0, 1.0);
        const QString time = replyText(pair.at(0));
        if (const auto instant = Instant::parse(time))
            sample.micros = instant->microsSinceEpoch();
        samples.append(sample);
    }
    return samples;
}

} // namespace

CpuTrendGeometry CpuTrendGeometry::compute(const QJsonArray &points, bool ready, QSizeF size)
{
    CpuTrendGeometry g;
    g.size = size;
    const double w = size.width();
    // For a size of 300 × 128, b is 106 and p is 262. The 100 units between kTop and b hold the
    // ratios, so 0.25 lies at y = 106 - 25 = 81.
    const double b = size.height() - kBottomBand;
    const double p = w - kLeft - kRightInset;
    g.plot = QRectF(QPointF(kLeft, kTop), QPointF(w - kRightInset, b));
    g.label100At = QPointF(0, kTop);
    g.label0At = QPointF(0, b - 11);
    g.coverageTrack = QRectF(QPointF(kLeft, b + 8), QPointF(w - kRightInset, b + 12));
    g.caption = ready ? QStringLiteral("24小时") : QStringLiteral("未满24小时");
    g.captionAt = QPointF(w - 56, b + 14);
    // The final value when the window is full. Otherwise it stays 0 unless timed samples below
    // give a span.
    g.coverage = ready ? 1.0 : 0.0;

    const QList<Sample> samples = samplesOf(points);
    const qsizetype n = samples.size();
    // A line needs two samples, and n - 1 is a divisor below. With fewer, dots and pieces stay
    // empty and only the frame, labels and bar are laid out.
    if (n >= 2) {
        g.timed = std::all_of(samples.cbegin(), samples.cend(), [](const Sample &s) { return s.micros.has_value(); });
        qint64 startMs = 0;
        qint64 spanMs = 0;
        if (g.timed) {
            // The last sample is taken as the newest, so the points are expected in time order,
            // oldest first.
            const qint64 endMs = *samples.last().micros / 1000;
            // A full window starts exactly one day before the newest sample, and older samples are
            // clamped to the left edge. A window that is not full starts at its first sample, so a
            // short run still spans the whole plot.
            startMs = ready ? endMs - kDayMs : *samples.first().micros / 1000;
            spanMs = endMs - startMs;
            if (!ready) {
                // Six hours of samples are 21600 s, which gives a coverage of 0.25.
                const qint64 seconds = (*samples.last().micros - *samples.first().micros) / 1000000;
                g.coverage = std::clamp(static_cast<double>(seconds) / 86400.0, 0.0, 1.0);
            }
        }
        // Equal or reversed end times leave no usable span. Even spacing then avoids dividing by
        // zero.
        const bool onTimeAxis = g.timed && spanMs >= 1;

        g.dots.reserve(n);
        QPolygonF piece;
        for (qsizetype i = 0; i < n; ++i) {
            const Sample &s = samples.at(i);
            // With a plot 262 wide and samples at 0, 60 and 240 s, x becomes 34, 99.5 and 296.
            // Spread evenly, the middle one would lie at 165.
            const double x = onTimeAxis
                                 ? kLeft + p * std::clamp(static_cast<double>(*s.micros / 1000 - startMs) / spanMs, 0.0, 1.0)
                                 : kLeft + i * p / (n - 1);
            const QPointF point(x, b - s.ratio * (b - kTop));
            // The division drops fractions, so 180.9 s is still no gap. Testing i > 0 first means
            // the piece closed here holds at least one point.
            if (i > 0 && g.timed && (*s.micros - *samples.at(i - 1).micros) / 1000000 > kGapSeconds) {
                g.pieces.append(piece);
                piece = QPolygonF();
            }
            piece.append(point);
            g.dots.append(point);
        }
        // The last run is not closed by a gap, so it is added here.
        g.pieces.append(piece);
    }
    const double fill = p * g.coverage;
    // Anchored at the right edge and growing to the left: a coverage of 0.25 on a width of 300
    // fills x 230.5 to 296.
    g.coverageFill = QRectF(QPointF(w - kRightInset - fill, b + 8), QPointF(w - kRightInset, b + 12));
    return g;
}

CpuTrendChart::CpuTrendChart(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void CpuTrendChart::setPoints(const QJsonArray &points)
{
    if (_points == points)
        return;
    _points = points;
    // Invalidated before the signal, so a handler that reads geometry() gets the new layout.
    _invalidate();
    Q_EMIT pointsChanged();
}

void CpuTrendChart::setPointsValue(const QVariant &points)
{
    // Values that do not convert to a QJsonArray go through a variant list; one that holds no list
    // ends up as an empty array.
    setPoints(points.canConvert<QJsonArray>() ? points.value<QJsonArray>() : QJsonArray::fromVariantList(points.toList()));
}

void CpuTrendChart::setReady(bool ready)
{
    if (_ready == ready)
        return;
    _ready = ready;
    _invalidate();
    Q_EMIT readyChanged();
}

void CpuTrendChart::setLineColor(const QColor &color)
{
    if (_line == color)
        return;
    _line = color;
    // The geometry holds no colours, so a repaint is enough and the layout is kept.
    update();
    Q_EMIT colorsChanged();
}

void CpuTrendChart::setMutedColor(const QColor &color)
{
    if (_muted == color)
        return;
    _muted = color;
    update();
    Q_EMIT colorsChanged();
}

// Several property changes before the next paint cost a single layout. The returned reference
// shows new contents after the next invalidation and call, so copy what must outlast that.
const CpuTrendGeometry &CpuTrendChart::geometry()
{
    if (!_laidOut) {
        _geometry = CpuTrendGeometry::compute(_points, _ready, size());
        _laidOut = true;
    }
    return _geometry;
}

void CpuTrendChart::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the layout, since all positions are relative to the item.
    if (newGeometry.size() != oldGeometry.size())
        _invalidate();
}

void CpuTrendChart::_invalidate()
{
    _laidOut = false;
    update();
}

void CpuTrendChart::paint(QPainter *painter)
{
    paintChart(painter, geometry(), _line, _muted);
}

namespace {

// The union of round-capped strokes and discs in one colour, drawn as a coverage mask: every
// pixel keeps the largest coverage any shape gives it, so the shapes join without seams and
// overlaps do not darken. A capsule through each pair of samples is exactly a polyline with
// round caps and joins; the cost grows with the pixels near the line, not with the number of
// joins, so a day of samples stays cheap where a stroked path was not.
class CoverageMask {
public:
    // One byte per pixel, row by row, starting at zero coverage. renderLine rejects empty sizes
    // before it gets here.
    CoverageMask(QSize size)
        : _size(size)
        , _cells(std::size_t(size.width()) * std::size_t(std::max(0, size.height())), 0)
    {
    }

    // Points are in mask pixels; `clip` bounds the pixels touched.
    void capsule(QPointF a, QPointF b, float radius, const QRect &clip)
    {
        // One pixel more than the radius, so the soft rim, which ends half a pixel outside the
        // radius, lies within the box.
        const float reach = radius + 1;
        const QRect box = bounds(std::min(a.x(), b.x()) - reach, std::min(a.y(), b.y()) - reach,
                                 std::max(a.x(), b.x()) + reach, std::max(a.y(), b.y()) + reach, clip);
        _touched |= box;
        const float ax = float(a.x());
        const float ay = float(a.y());
        const float dx = float(b.x()) - ax;
        const float dy = float(b.y()) - ay;
        const float length2 = dx * dx + dy * dy;
        // Equal end points give 0, which holds t at 0 below and turns the capsule into a disc
        // around a.
        const float inverse = length2 > 0 ? 1.0f / length2 : 0.0f;
        // Beyond `outer` a pixel gets nothing, within `inner` all of it; only the rim needs a root.
        const float outer = radius + 0.5f;
        const float inner = std::max(0.0f, radius - 0.5f);
        const float outer2 = outer * outer;
        const float inner2 = inner * inner;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            // Distances are measured from pixel centres, hence the half.
            const float py = float(y) + 0.5f - ay;
            uchar *row = _cells.data() + std::size_t(y) * _size.width();
            for (int x = box.left(); x <= box.right(); ++x) {
                const float px = float(x) + 0.5f - ax;
                // The position along the segment of the point nearest to this pixel. The clamp to
                // 0..1 makes the round caps: beyond an end, the distance is taken to that end.
                const float t = std::clamp((px * dx + py * dy) * inverse, 0.0f, 1.0f);
                const float ex = px - t * dx;
                const float ey = py - t * dy;
                const float d2 = ex * ex + ey * ey;
                // Squared distances settle most pixels of the box without a root. With a radius of
                // 0.8, those from 1.3 outwards get nothing and those within 0.3 get all.
                if (d2 >= outer2)
                    continue;
                if (d2 <= inner2)
                    row[x] = 255;
                else
                    put(row[x], outer - std::sqrt(d2));
            }
        }
    }

    // A filled disc, from a stamp made once per eighth of a pixel of its centre's position.
    void disc(QPointF centre, const std::vector<uchar> &stamps, int side)
    {
        const double fx = std::floor(centre.x());
        const double fy = std::floor(centre.y());
        // Row and column of the sub-pixel position. Centre (10.3, 5.7) has fractions 0.3 and 0.7,
        // so column 2 and row 5 give phase 5 * 8 + 2 = 42.
        const int phase = int((centre.y() - fy) * 8) * 8 + int((centre.x() - fx) * 8);
        // `side` must be the one the stamps were made with, as it sets the stride between them.
        const uchar *stamp = stamps.data() + std::size_t(phase) * side * side;
        const int left = int(fx) - side / 2;
        const int top = int(fy) - side / 2;
        // May reach past the mask; the loops below skip such pixels and image() cuts the area
        // back.
        _touched |= QRect(left, top, side, side);
        for (int sy = 0; sy < side; ++sy) {
            const int y = top + sy;
            if (y < 0 || y >= _size.height())
                continue;
            uchar *row = _cells.data() + std::size_t(y) * _size.width();
            for (int sx = 0; sx < side; ++sx) {
                const int x = left + sx;
                // The larger coverage wins, as in put(), so a dot on the line does not erase or
                // darken it.
                if (x >= 0 && x < _size.width() && stamp[sy * side + sx] > row[x])
                    row[x] = stamp[sy * side + sx];
            }
        }
    }

    // The stamps of a disc of `radius`, 8 × 8 sub-pixel phases of `side` × `side` pixels.
    static std::vector<uchar> discStamps(float radius, int side)
    {
        std::vector<uchar> stamps(std::size_t(64) * side * side, 0);
        for (int phase = 0; phase < 64; ++phase) {
            CoverageMask one(QSize(side, side));
            // Each phase is drawn at the middle of its eighth, so a dot is off by at most 1/16
            // pixel on either axis. Phase 42 puts the centre at 0.3125 and 0.6875 past the middle
            // pixel's corner, matching the index that disc() computes.
            const QPointF centre(side / 2 + (phase % 8 + 0.5) / 8, side / 2 + (phase / 8 + 0.5) / 8);
            one.capsule(centre, centre, radius, QRect(0, 0, side, side));
            std::copy(one._cells.cbegin(), one._cells.cend(), stamps.begin() + std::ptrdiff_t(phase) * side * side);
        }
        return stamps;
    }

    // The part of the mask that any shape touched, in `color`, premultiplied; `offset` is its
    // top-left corner in the mask.
    QImage image(const QColor &color, QPoint *offset) const
    {
        const QRect area = _touched.intersected(QRect(QPoint(0, 0), _size));
        *offset = area.topLeft();
        if (area.isEmpty())
            return QImage();
        // One premultiplied colour per coverage value, computed once, so the pixel loop only looks
        // up. Coverage scales the colour's own alpha: half coverage of a half-transparent colour
        // gives about a quarter.
        std::array<QRgb, 256> shades{};
        for (int c = 1; c < 256; ++c) {
            QColor shade = color;
            shade.setAlphaF(color.alphaF() * c / 255.0);
            shades[std::size_t(c)] = qPremultiply(shade.rgba());
        }
        QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
        // QImage does not initialise its pixels, and the loop below writes only touched ones.
        out.fill(Qt::transparent);
        for (int y = 0; y < area.height(); ++y) {
            const uchar *cells = _cells.data() + std::size_t(y + area.top()) * _size.width() + area.left();
            auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < area.width(); ++x)
                if (cells[x])
                    line[x] = shades[cells[x]];
        }
        return out;
    }

private:
    // Rounds outwards, then cuts to the clip and the mask. capsule() writes without further
    // checks, so this cut keeps it inside _cells.
    QRect bounds(double left, double top, double right, double bottom, const QRect &clip) const
    {
        const QRect box(QPoint(int(std::floor(left)), int(std::floor(top))),
                        QPoint(int(std::ceil(right)), int(std::ceil(bottom))));
        return box.intersected(clip).intersected(QRect(QPoint(0, 0), _size));
    }

    static void put(uchar &cell, float coverage)
    {
        if (coverage <= 0)
            return;
        // Rounded to the nearest step: a coverage of 0.5 becomes 128.
        const auto value = static_cast<uchar>(std::min(coverage, 1.0f) * 255.0f + 0.5f);
        if (value > cell)
            cell = value;
    }

    QSize _size;
    std::vector<uchar> _cells;
    QRect _touched;
};

} // namespace

QImage CpuTrendChart::renderLine(const CpuTrendGeometry &g, const QColor &line, double scale, QPoint *offset)
{
    *offset = QPoint();
    const QSize pixels(int(std::ceil(g.size.width() * scale)), int(std::ceil(g.size.height() * scale)));
    if (pixels.isEmpty())
        return QImage();
    CoverageMask mask(pixels);
    // QRect includes its bottom-right pixel, hence the - 1: a plot ending at x = 296 has 295 as
    // its last column at scale 1 and 591 at scale 2. Only the line is clipped to the plot; a dot
    // at 0 % or 100 % keeps its full disc.
    const QRect plot(QPoint(int(std::floor(g.plot.left() * scale)), int(std::floor(g.plot.top() * scale))),
                     QPoint(int(std::ceil(g.plot.right() * scale)) - 1, int(std::ceil(g.plot.bottom() * scale)) - 1));
    const auto half = float(kLineWidth / 2 * scale);
    for (const QPolygonF &piece : g.pieces) {
        // A lone sample between two gaps has no segment, so the loop below would draw nothing for
        // it.
        if (piece.size() == 1)
            mask.capsule(piece.first() * scale, piece.first() * scale, half, plot);
        for (qsizetype i = 1; i < piece.size(); ++i)
            mask.capsule(piece.at(i - 1) * scale, piece.at(i) * scale, half, plot);
    }
    const auto radius = float(kDotRadius * scale);
    // Odd, so there is a middle pixel, and wide enough for the rim in every phase. At scale 1 the
    // radius of 1.6 gives 2 * 3 + 1 = 7.
    const int side = 2 * int(std::ceil(radius + 1)) + 1;
    const std::vector<uchar> stamps = CoverageMask::discStamps(radius, side);
    for (const QPointF &dot : g.dots)
        mask.disc(dot * scale, stamps, side);
    QImage image = mask.image(line, offset);
    // Makes the painter draw the image at its size in item units rather than in pixels.
    image.setDevicePixelRatio(scale);
    return image;
}

void CpuTrendChart::paintChart(QPainter *painter, const CpuTrendGeometry &g, const QColor &line, const QColor &muted)
{
    painter->save();
    // Keeps the one-unit axes crisp; smoothing is turned on again for the rounded bar.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double b = g.baseline();
    // Axes along the bottom and the left edge of the plot.
    painter->setPen(Qt::NoPen);
    painter->setBrush(muted);
    painter->drawRect(QRectF(g.plot.left(), b, g.plot.width(), 1));
    painter->drawRect(QRectF(g.plot.left(), g.plot.top(), 1, b - g.plot.top()));

    QFont font = painter->font();
    font.setPixelSize(9);
    painter->setFont(font);
    painter->setPen(muted);
    const QFontMetricsF metrics(font);
    const auto label = [&](const QString &text, QPointF topLeft) {
        // drawText expects the baseline, while the geometry stores top-left corners.
        painter->drawText(QPointF(topLeft.x(), topLeft.y() + metrics.ascent()), text);
    };
    label(QStringLiteral("100%"), g.label100At);
    label(QStringLiteral("0%"), g.label0At);

    if (!g.dots.isEmpty()) {
        // Drawn in device pixels: the painter's scale (the screen's pixel ratio) sets the mask's.
        const double scale = std::max(1.0, painter->deviceTransform().m11());
        QPoint offset;
        const QImage image = renderLine(g, line, scale, &offset);
        // The offset is in mask pixels and the painter works in item units: 68 pixels at scale 2
        // lie at 34.
        painter->drawImage(QPointF(offset) / scale, image);
    }

    painter->setRenderHint(QPainter::Antialiasing, true);
    // The labels left a pen set, which would outline the bar.
    painter->setPen(Qt::NoPen);
    painter->setBrush(muted);
    painter->drawRoundedRect(g.coverageTrack, 2, 2);
    if (g.coverageFill.width() > 0) {
        painter->setBrush(line);
        painter->drawRoundedRect(g.coverageFill, 2, 2);
    }
    painter->setPen(muted);
    label(g.caption, g.captionAt);
    painter->restore();
}

} // namespace tavro
