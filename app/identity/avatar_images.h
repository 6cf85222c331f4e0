#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace tavro {

// The decoded avatars of one QML engine, by content, shared by every view that shows a person.
// An avatar text (Base64 of PNG bytes, as the server sends it) is named by the hash of its
// bytes, so rows showing the same picture share one decoded image, and each distinct picture is
// decoded once per size class (64, 128 or 256 px on its shorter side) while it stays in the
// cache: a list of small avatars keeps small pictures. Limits keep outside input from costing
// more than an avatar should: the text is at most kMaxTextChars long, the picture's header may
// declare at most kMaxSourcePixels, and what is kept is at most kMaxSide pixels on its shorter
// side. Pictures that fail are remembered as failed. UI thread only.
class AvatarImages : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxTextChars = 1024 * 1024;
    static constexpr qint64 kMaxSourcePixels = 2048 * 2048;
    static constexpr int kMaxSide = 256;
    static constexpr qsizetype kMaxDecodedBytes = 64 * 1024 * 1024;

    explicit AvatarImages(QObject *parent = nullptr);

    // The engine's cache, created as a child of the engine on first use.
    static AvatarImages *of(QQmlEngine *engine);

    // The key of a usable avatar text (the SHA-256 of its bytes), or empty when the text is
    // empty, too long or not Base64.
    static QString keyFor(const QString &avatarPng);
    // The decoded picture of an avatar text for a circle of `side` device pixels (its size
    // class: the smallest of 64, 128 and 256 that covers it); a null image when there is no
    // usable picture.
    QImage image(const QString &avatarPng, int side = kMaxSide);
    static int sizeClass(int side);

    // How many pictures were decoded so far (failures count too).
    int decodeCount() const { return _decodes; }

    // Decodes picture bytes within the limits; a null image when they are no picture or too
    // large a one.
    static QImage decode(const QByteArray &bytes, int keptSide = kMaxSide);

private:
    QCache<QString, QImage> _decoded; // key -> the picture, null when it did not decode
    int _decodes = 0;
};

// A circle showing an avatar's picture, scaled to cover the circle and clipped to it. Paints
// nothing without a usable picture; `hasPicture` tells the view to show the letter instead.
class AvatarCircle : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString avatarPng READ avatarPng WRITE setAvatarPng NOTIFY avatarPngChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)

public:
    explicit AvatarCircle(QQuickItem *parent = nullptr);

    const QString &avatarPng() const { return _avatarPng; }
    void setAvatarPng(const QString &avatarPng);
    bool hasPicture() const { return !_picture.isNull(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void avatarPngChanged();
    void hasPictureChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _load();

    int _side() const;

    QString _avatarPng;
    QImage _picture;
    int _loadedClass = 0;
};

} // namespace tavro
