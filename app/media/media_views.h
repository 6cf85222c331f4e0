#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavro {

// What a voice message bubble shows, from its attachment and the session's playback state.
struct VoiceBubble {
    Q_GADGET
    QML_VALUE_TYPE(voiceBubble)
    Q_PROPERTY(bool playing MEMBER playing CONSTANT)
    Q_PROPERTY(bool paused MEMBER paused CONSTANT)
    Q_PROPERTY(bool failed MEMBER failed CONSTANT)
    Q_PROPERTY(int seconds MEMBER seconds CONSTANT)
    Q_PROPERTY(qint64 totalMs MEMBER totalMs CONSTANT)
    Q_PROPERTY(qint64 positionMs MEMBER positionMs CONSTANT)
    Q_PROPERTY(QList<double> heights MEMBER heights CONSTANT)
    Q_PROPERTY(int litBars MEMBER litBars CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)

public:
    bool playing = false;
    bool paused = false;
    bool failed = false;
    int seconds = 1;       // the length, 1..600
    qint64 totalMs = 0;
    qint64 positionMs = 0; // 0..totalMs while playing, else 0
    QList<double> heights; // one per bar, 0.25..1
    int litBars = 0;       // bars 1..litBars are drawn in the primary colour
    QString label;         // "3″", "已暂停 1″", "发送失败"

    bool operator==(const VoiceBubble &) const = default;
};

// The decisions of the image and voice message views and of the image viewer, for the
// bubbles that host them and for tests.
class MediaViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The display size of an image of this pixel size: fitted into 240 × 320 (up or down), the
    // smaller side brought up to 96 for small images, then held within 48..240 × 48..320;
    // 180 × 180 while the size is unknown.
    Q_INVOKABLE static QSizeF fit(double width, double height);
    // Waveform bars of a voice message: seconds × 1.2 + 14, rounded, within 14..32.
    Q_INVOKABLE static int barsFor(int seconds);
    // Relative bar heights in [0.25, 1): a 31-bit FNV-1a hash of the seed's UTF-16 units
    // drives a linear congruential generator, so a message draws alike everywhere, always.
    Q_INVOKABLE static QList<double> waveform(const QString &seed, int count);
    // The voice bubble of attachment `attachmentId`. A null `durationMs` (or negative) is
    // unknown; `seed` is the message's client request id, or the attachment id without one.
    static VoiceBubble voiceBubble(const QString &attachmentId, std::optional<qint64> durationMs, const QString &seed,
                                   bool failed, const QString &playingVoiceId, bool voicePaused,
                                   qint64 voicePositionMs, qint64 voiceDurationMs);
    Q_INVOKABLE static tavro::VoiceBubble voiceBubbleFor(const QString &attachmentId, qint64 durationMs,
                                                         const QString &seed, bool failed,
                                                         const QString &playingVoiceId, bool voicePaused,
                                                         qint64 voicePositionMs, qint64 voiceDurationMs);
    // An image preview failure offers "重试加载" unless retrying cannot help (damaged, empty
    // or over the preview limit).
    Q_INVOKABLE static bool previewRetryOffered(const QString &errorText);

    // ---- the image viewer: zoom 1..6 about a point, pan within the zoomed image ----
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 6.0;
    Q_INVOKABLE static double clampZoom(double scale);
    // The image's offset from the centre, held so that a zoomed image never leaves a gap at
    // an edge and an image smaller than the view stays centred. `fitted` is the image's size
    // at zoom 1 ("contain" in the view).
    Q_INVOKABLE static QPointF clampPan(QPointF offset, QSizeF fitted, QSizeF view, double scale);
    // The offset after zooming from `from` to `to` about `anchor` (relative to the view's
    // centre), so that the point under the anchor stays there, then held by clampPan.
    Q_INVOKABLE static QPointF zoomAbout(QPointF offset, QPointF anchor, double from, double to, QSizeF fitted,
                                         QSizeF view);
    // "contain": the largest size of the image's aspect that fits the view.
    Q_INVOKABLE static QSizeF containIn(QSizeF image, QSizeF view);
};

} // namespace tavro
