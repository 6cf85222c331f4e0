// Redrawing the CPU trend chart with a day of samples (one a minute, and one every 10 s),
// with a few gaps, into an image of the size the item paints on a wide and on a high-density
// window. "paint" is a redraw (what a repaint costs); "layout" is the work done once per new
// reply or size.
#include "admin/admin_cpu_trend.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace tavro;

namespace {

QJsonArray dayOfSamples(int everySeconds)
{
    QRandomGenerator random(29);
    QJsonArray points;
    const QDateTime end(QDate(2026, 12, 18), QTime(6, 0), Qt::UTC);
    const int count = 86400 / everySeconds;
    for (int i = 0; i < count; ++i) {
        // A quarter-hour outage in the middle leaves one gap.
        if (i * everySeconds > 40000 && i * everySeconds < 40900)
            continue;
        const QDateTime at = end.addSecs(qint64(i - count + 1) * everySeconds);
        const double load = 0.35 + 0.25 * std::sin(i / 90.0) + 0.1 * random.generateDouble();
        points.append(QJsonArray{at.toString(Qt::ISODate), load});
    }
    return points;
}

} // namespace

class BenchAdminTrend : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cases_data()
    {
        QTest::addColumn<int>("every");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("dpr");
        QTest::newRow("1440 samples, 700 px") << 60 << 700.0 << 1.0;
        QTest::newRow("1440 samples, 1100 px @2x") << 60 << 1100.0 << 2.0;
        QTest::newRow("8640 samples, 700 px") << 10 << 700.0 << 1.0;
        QTest::newRow("8640 samples, 1100 px @2x") << 10 << 1100.0 << 2.0;
    }

    void paint_data() { cases_data(); }
    void paint()
    {
        QFETCH(int, every);
        QFETCH(double, width);
        QFETCH(double, dpr);
        const auto g = CpuTrendGeometry::compute(dayOfSamples(every), true, QSizeF(width, 132));
        QImage image(QSize(int(width * dpr), int(132 * dpr)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        QBENCHMARK {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            CpuTrendChart::paintChart(&painter, g, QColor(0xE6, 0xE6, 0xE6), QColor(0x80, 0x80, 0x80));
        }
    }

    void layout_data() { cases_data(); }
    void layout()
    {
        QFETCH(int, every);
        QFETCH(double, width);
        const QJsonArray points = dayOfSamples(every);
        QBENCHMARK {
            const auto g = CpuTrendGeometry::compute(points, true, QSizeF(width, 132));
            QVERIFY(g.dots.size() > 1000);
        }
    }
};

QTEST_MAIN(BenchAdminTrend)
#include "bench_admin_trend.moc"
