// Draws the application's pictures at build time: the logo, the sign-in poster and orb, and
// the badge of official accounts. Everything is drawn here; no artwork is copied in.
//   tavro_draw_assets <output folder>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace {

// A bold "T" with a notch of light under its bar, on transparent ground.
QImage logo(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QRadialGradient glow(QPointF(0.5 * s, 0.42 * s), 0.5 * s);
    glow.setColorAt(0, QColor(255, 255, 255, 40));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);

    QPainterPath t;
    t.addRoundedRect(QRectF(0.22 * s, 0.24 * s, 0.56 * s, 0.13 * s), 0.04 * s, 0.04 * s);
    t.addRoundedRect(QRectF(0.435 * s, 0.30 * s, 0.13 * s, 0.48 * s), 0.04 * s, 0.04 * s);
    t.setFillRule(Qt::WindingFill);
    QLinearGradient silver(0, 0.24 * s, 0, 0.78 * s);
    silver.setColorAt(0, QColor(0xFFFFFFFF));
    silver.setColorAt(0.6, QColor(0xFFD9D9DE));
    silver.setColorAt(1, QColor(0xFF9C9CA3));
    p.fillPath(t.simplified(), silver);
    p.setPen(QPen(QColor(0, 0, 0, 90), 0.012 * s));
    p.drawLine(QPointF(0.30 * s, 0.37 * s), QPointF(0.70 * s, 0.37 * s));
    return image;
}

// A dark field with soft silver arcs, like light on a curved surface.
QImage poster(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, w, h);
    ground.setColorAt(0, QColor(0xFF101012));
    ground.setColorAt(1, QColor(0xFF000000));
    p.fillRect(image.rect(), ground);
    for (int i = 0; i < 14; ++i) {
        const double r = (0.35 + i * 0.045) * w;
        QPen pen(QColor(255, 255, 255, 10 + i * 4), 1.2 + i * 0.15);
        p.setPen(pen);
        p.drawArc(QRectF(0.62 * w - r, 0.78 * h - r, 2 * r, 2 * r), 95 * 16, 80 * 16);
    }
    QRandomGenerator rng(7);
    for (int i = 0; i < 160; ++i) {
        const QPointF at(rng.bounded(w), rng.bounded(h));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20 + rng.bounded(80)));
        const double d = 0.6 + rng.bounded(1.6);
        p.drawEllipse(at, d, d);
    }
    return image;
}

// A glassy sphere with a bright rim, on transparent ground.
QImage orb(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size / 2.0, size / 2.0);
    const double r = size * 0.36;
    QRadialGradient body(c + QPointF(-0.3 * r, -0.35 * r), 1.4 * r);
    body.setColorAt(0, QColor(255, 255, 255, 120));
    body.setColorAt(0.35, QColor(170, 170, 180, 60));
    body.setColorAt(1, QColor(20, 20, 24, 0));
    p.setBrush(body);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    p.drawEllipse(c, r, r);
    QRadialGradient shine(c + QPointF(-0.4 * r, -0.45 * r), 0.35 * r);
    shine.setColorAt(0, QColor(255, 255, 255, 200));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(c + QPointF(-0.4 * r, -0.45 * r), 0.35 * r, 0.35 * r);
    return image;
}

// A rounded seal with a check mark.
// The official mark: a blue pill with a seal and a check, 0.39453125 of the picture's height,
// at the left of a transparent picture twice as wide as high, as the name line lays it out.
QImage badge(int height)
{
    QImage image(2 * height, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = height * 0.39453125;
    const QRectF pill(1, (height - h) / 2, 2.2 * h, h);
    QPainterPath body;
    body.addRoundedRect(pill, h / 2, h / 2);
    p.fillPath(body, QColor(0xFF2F6BFF));
    // The seal: a twelve-pointed star in white, and the check in the pill's blue.
    const QPointF centre(pill.left() + h / 2 + 1, pill.center().y());
    QPainterPath seal;
    const int points = 12;
    for (int i = 0; i <= 2 * points; ++i) {
        const double a = M_PI * i / points - M_PI / 2;
        const double r = (i % 2 ? 0.34 : 0.4) * h;
        const QPointF at(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        i == 0 ? seal.moveTo(at) : seal.lineTo(at);
    }
    p.fillPath(seal, Qt::white);
    QPainterPath check;
    check.moveTo(centre + QPointF(-0.17 * h, 0.01 * h));
    check.lineTo(centre + QPointF(-0.05 * h, 0.12 * h));
    check.lineTo(centre + QPointF(0.18 * h, -0.12 * h));
    p.setPen(QPen(QColor(0xFF2F6BFF), 0.08 * h, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(check);
    // Two short bars for a label on the pill's right.
    p.setPen(QPen(Qt::white, 0.12 * h, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(pill.left() + 1.1 * h, pill.center().y() - 0.13 * h), QPointF(pill.right() - 0.3 * h, pill.center().y() - 0.13 * h));
    p.drawLine(QPointF(pill.left() + 1.1 * h, pill.center().y() + 0.13 * h), QPointF(pill.right() - 0.5 * h, pill.center().y() + 0.13 * h));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out + "/login");
    QDir().mkpath(out + "/brand");
    const bool ok = logo(256).save(out + "/login/logo.png") && poster(720, 720).save(out + "/login/poster.jpg", "JPG", 82)
        && orb(360).save(out + "/login/orb.webp", "WEBP", 85) && badge(128).save(out + "/brand/official_badge.png");
    return ok ? 0 : 1;
}
