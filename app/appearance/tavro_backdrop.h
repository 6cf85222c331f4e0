#pragma once

#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// One of the two faint ribbons of the page background: its origin, size and strength, and
// whether it is turned by half a circle.
struct Ribbon {
    QPointF origin;
    double width = 0;
    double height = 0;
    double strength = 0;
    bool turned = false;
};

// Where the ribbons go in an area of w × h: the large one at the bottom right, the small one
// turned from the top edge towards the left. Empty when either side is zero.
QList<Ribbon> ribbonLayout(double w, double h);

// The two ribbons behind every page (TavroBackdrop.qml lays the page over them). Painted
// into their own texture, which is drawn again only when the theme's brightness, the pixel
// ratio or the size changes.
class SilverEdges : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(double pixelRatio READ pixelRatio WRITE setPixelRatio NOTIFY pixelRatioChanged)

public:
    explicit SilverEdges(QQuickItem *parent = nullptr);

    bool dark() const { return _dark; }
    void setDark(bool dark);
    double pixelRatio() const { return _pixelRatio; }
    void setPixelRatio(double ratio);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void darkChanged();
    void pixelRatioChanged();

private:
    bool _dark = false;
    double _pixelRatio = 1.0;
};

} // namespace tavro
