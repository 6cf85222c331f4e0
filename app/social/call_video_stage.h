#pragma once

#include "call_media_io.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// Where a frame goes in a box: "contain" fits it whole, "cover" fills the box and lets the
// box clip the rest. Centred either way.
QRectF videoFitRect(const QSizeF &frame, const QSizeF &box, bool cover);

// Paints what a video renderer shows. Painted rather than drawn by the scene graph's video
// node, which needs the hardware renderer; low filter quality, optionally mirrored.
class CallVideoView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *renderer READ renderer WRITE setRenderer NOTIFY rendererChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit CallVideoView(QQuickItem *parent = nullptr);

    QObject *renderer() const { return _renderer; }
    void setRenderer(QObject *renderer);
    bool mirrored() const { return _mirrored; }
    void setMirrored(bool mirrored);
    bool cover() const { return _cover; }
    void setCover(bool cover);
    bool hasFrame() const { return _frame.isValid(); }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void rendererChanged();
    void mirroredChanged();
    void coverChanged();
    void hasFrameChanged();

private:
    void show(const QVideoFrame &frame);

    QPointer<webrtc::VideoRenderer> _renderer;
    QMetaObject::Connection _connection;
    QVideoFrame _frame;
    bool _mirrored = false;
    bool _cover = false;
};

// The video stage as QML reads it: which renderer each pane shows, the mirror and fit rules,
// the picture-in-picture box's place and the note shown instead of the remote video.
class CallVideoStageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the call controller")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QObject *largeRenderer READ largeRenderer NOTIFY changed)
    Q_PROPERTY(bool largeShowsVideo READ largeShowsVideo NOTIFY changed)
    Q_PROPERTY(bool largeMirrored READ largeMirrored NOTIFY changed)
    Q_PROPERTY(QObject *pipRenderer READ pipRenderer NOTIFY changed)
    Q_PROPERTY(bool pipShowsVideo READ pipShowsVideo NOTIFY changed)
    Q_PROPERTY(bool pipMirrored READ pipMirrored NOTIFY changed)
    Q_PROPERTY(qreal pipRight READ pipRight NOTIFY changed)
    Q_PROPERTY(qreal pipTop READ pipTop NOTIFY changed)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QString noteInitial READ noteInitial NOTIFY changed)

public:
    using QObject::QObject;

    void setStage(const std::optional<VideoStage> &stage);

    bool present() const { return _stage.has_value(); }
    QObject *largeRenderer() const { return _stage ? _stage->largeRenderer.data() : nullptr; }
    bool largeShowsVideo() const { return _stage && _stage->largeRenderer; }
    bool largeMirrored() const { return _stage && _stage->layout.large.mirrored; }
    QObject *pipRenderer() const { return _stage ? _stage->pipRenderer.data() : nullptr; }
    bool pipShowsVideo() const { return _stage && _stage->pipRenderer; }
    bool pipMirrored() const { return _stage && _stage->layout.pip.mirrored; }
    qreal pipRight() const { return _stage ? _stage->pipOffset.x() : 16; }
    qreal pipTop() const { return _stage ? _stage->pipOffset.y() : 16; }
    bool hasNote() const { return _stage && _stage->noteText.has_value(); }
    QString noteText() const { return _stage ? _stage->noteText.value_or(QString()) : QString(); }
    QString noteInitial() const { return _stage ? _stage->noteInitial : QString(); }

Q_SIGNALS:
    void changed();

private:
    std::optional<VideoStage> _stage;
};


} // namespace tavro
