/*
 * Encodes a text as a QR symbol with libqrencode and paints it through the Qt Quick scene graph.
 * setText() encodes once and keeps the symbol; updatePaintNode() builds rectangles from that kept
 * symbol after a change of text or size, so resizing never encodes again.
 */
#include "friend_qr.h"

#include "validation/friend_code.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace tavro {

std::optional<QrSymbol> encodeFriendQr(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 asks for the smallest version that fits; byte mode keeps the bytes as they are.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    QrSymbol symbol;
    symbol.size = code->width;
    symbol.version = code->version;
    symbol.modules.resize(qsizetype(code->width) * code->width);
    // libqrencode keeps the colour of a module in the lowest bit of its byte; the other bits
    // describe the module's role and must be masked off.
    for (qsizetype i = 0; i < symbol.modules.size(); ++i)
        symbol.modules[i] = (code->data[i] & 1) != 0;
    return symbol;
}

bool FriendCodeRules::isPublic(const QString &payload)
{
    return isPublicFriendQrPayload(payload);
}

FriendQrView::FriendQrView(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents, true);
}

void FriendQrView::setText(const QString &text)
{
    // An unchanged text is skipped only if it has a symbol or is empty; one that failed to encode
    // is tried again.
    if (text == _text && (_symbol || text.isEmpty()))
        return;
    _text = text;
    _symbol = encodeFriendQr(text);
    Q_EMIT textChanged();
    update();
}

void FriendQrView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *FriendQrView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Deleting the old root frees its child rectangles too, so a null return below leaves nothing
    // drawn.
    delete old;
    const qreal side = std::min(width(), height()) - 2 * kMargin;
    if (!_symbol || side <= 0 || !window())
        return nullptr;

    auto *root = new QSGNode;
    const int n = _symbol->size;
    // Whole pixels per module where they fit: edges then fall on pixel boundaries at any
    // whole scale, and no seam opens between neighbouring rows.
    const qreal module = side >= n ? std::floor(side / n) : side / n;
    const qreal left = std::round((width() - module * n) / 2);
    const qreal top = std::round((height() - module * n) / 2);
    for (int row = 0; row < n; ++row) {
        // The body advances the column itself. Dark modules at 2, 3 and 4 give start 2, column 5
        // and one rectangle three modules wide.
        for (int column = 0; column < n;) {
            if (!_symbol->dark(row, column)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < n && _symbol->dark(row, column))
                ++column;
            QSGRectangleNode *run = window()->createRectangleNode();
            run->setColor(Qt::black);
            run->setRect(QRectF(left + start * module, top + row * module, (column - start) * module, module));
            root->appendChildNode(run);
        }
    }
    return root;
}

} // namespace tavro
