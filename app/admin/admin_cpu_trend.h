#pragma once

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// Where everything of the CPU trend chart goes for one list of samples and one size. A sample
// is [ISO-8601 time, ratio 0..1]; anything else in the list is skipped. Timed samples sit on a
// time axis (the last 24 hours when the window is full) with a gap wherever two samples lie
// more than 180 s apart; samples without a readable time are spread evenly.
struct CpuTrendGeometry {
    static constexpr double kLeft = 34;
    static constexpr double kRightInset = 4;
    static constexpr double kTop = 6;
    static constexpr double kBottomBand = 22;

    QSizeF size;
    QRectF plot;                // x 34..W-4, y 6..B
    QList<QPolygonF> pieces;    // the line, one polyline per run without a gap
    QPolygonF dots;             // one dot per sample
    QRectF coverageTrack;       // the whole bar
    QRectF coverageFill;        // the covered part, on the newest side
    double coverage = 0;        // 0..1
    bool timed = false;
    QString caption;            // "24小时" or "未满24小时"
    QPointF captionAt;          // top-left corner of the caption
    QPointF label100At;         // top-left corner of "100%"
    QPointF label0At;           // top-left corner of "0%"

    // B, the y of 0 %.
    double baseline() const { return plot.bottom(); }

    static CpuTrendGeometry compute(const QJsonArray &points, bool ready, QSizeF size);
};

// The chart of the statistics page. It lays out its geometry only when the samples, the
// readiness or the size change; a repaint only draws what is laid out.
class CpuTrendChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A QJsonArray or a list of [time, ratio] pairs.
    Q_PROPERTY(QVariant points READ pointsValue WRITE setPointsValue NOTIFY pointsChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor WRITE setMutedColor NOTIFY colorsChanged)

public:
    explicit CpuTrendChart(QQuickItem *parent = nullptr);

    const QJsonArray &points() const { return _points; }
    void setPoints(const QJsonArray &points);
    QVariant pointsValue() const { return QVariant::fromValue(_points); }
    void setPointsValue(const QVariant &points);
    bool ready() const { return _ready; }
    void setReady(bool ready);
    QColor lineColor() const { return _line; }
    void setLineColor(const QColor &color);
    QColor mutedColor() const { return _muted; }
    void setMutedColor(const QColor &color);

    // The geometry for the current size, laid out when first needed.
    const CpuTrendGeometry &geometry();
    // Draws the chart into any painter (the item's, or an image in tests and benchmarks).
    static void paintChart(QPainter *painter, const CpuTrendGeometry &geometry, const QColor &line, const QColor &muted);
    // The line and the dots alone, as an image of `scale` pixels per unit whose top-left
    // corner lies at `offset` pixels.
    static QImage renderLine(const CpuTrendGeometry &geometry, const QColor &line, double scale, QPoint *offset);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pointsChanged();
    void readyChanged();
    void colorsChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _invalidate();

    QJsonArray _points;
    bool _ready = false;
    QColor _line{0xE6, 0xE6, 0xE6};
    QColor _muted{0x80, 0x80, 0x80};
    CpuTrendGeometry _geometry;
    bool _laidOut = false;
};

} // namespace tavro
