#pragma once

#include <QByteArray>
#include <QQuickItem>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavro {

// One QR symbol: `size` × `size` modules, row by row from the top left, true for dark.
struct QrSymbol {
    int size = 0;
    int version = 0;
    QVector<bool> modules;
    bool dark(int row, int column) const { return modules[row * size + column]; }
};

// The symbol of `text`: its UTF-8 bytes in byte mode, error-correction level M, the smallest
// version that holds them. None when no version holds them (more than 2331 bytes).
std::optional<QrSymbol> encodeFriendQr(const QString &text);

// The friend-code rules QML needs: whether a code may be drawn.
class FriendCodeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static bool isPublic(const QString &payload);
};

// Paints the QR symbol of `text` in black on a transparent background, centred at least
// 10 px inside its edges with whole pixels per module, as one rectangle per run of dark
// modules: the symbol stays sharp at any scale of a capture. A text no symbol holds draws
// nothing.
class FriendQrView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY textChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

public:
    static constexpr qreal kMargin = 10;

    explicit FriendQrView(QQuickItem *parent = nullptr);

    const QString &text() const { return _text; }
    void setText(const QString &text);
    // A symbol is shown.
    bool drawn() const { return _symbol.has_value(); }
    int moduleCount() const { return _symbol ? _symbol->size : 0; }

Q_SIGNALS:
    void textChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QString _text;
    std::optional<QrSymbol> _symbol;
};

} // namespace tavro
