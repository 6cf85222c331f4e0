#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The logo tile: the logo picture fitted inside a size × size square on black, clipped to
// corners of radius size ÷ 4. Screen readers read it as a picture named "Tavro".
class BrandMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)

public:
    explicit BrandMark(QQuickItem *parent = nullptr);

    double size() const { return _size; }
    void setSize(double size);
    void paint(QPainter *painter) override;
    void componentComplete() override;

    // The logo, loaded once from the application's assets.
    static const QImage &logo();

Q_SIGNALS:
    void sizeChanged();

private:
    double _size = 76;
};

// The card of the sign-in frame: a dark diagonal gradient, a 1 px border, 26 px corners.
class LoginCardPaint : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit LoginCardPaint(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace tavro
