/*
 * Pure calculations that turn message and attachment facts into what the bubbles and the image
 * viewer draw. No call keeps state, so equal arguments give equal results and call order is free.
 * The voice path derives length, playback position, bar count and bar heights, then packs them
 * into one value. The viewer path bounds zoom first, because the pan limits depend on the zoomed
 * size.
 */
#include "media_views.h"

#include <algorithm>
#include <cmath>

namespace tavro {

QSizeF MediaViews::fit(double width, double height)
{
    // The negated comparisons also catch NaN, which would pass a plain `<= 0` test and spread
    // through the scaling.
    if (!(width > 0) || !(height > 0))
        return {180, 180};
    const double s = std::min(240.0 / width, 320.0 / height);
    double w = width * s;
    double h = height * s;
    if (w < 96 && h < 96) {
        const double up = 96.0 / std::min(w, h);
        w *= up;
        h *= up;
    }
    // The sides are held separately, so an extreme shape loses its aspect: 1000 × 100 scales by
    // 0.24 to 240 × 24, and the height is then raised to 48.
    return {std::clamp(w, 48.0, 240.0), std::clamp(h, 48.0, 320.0)};
}

int MediaViews::barsFor(int seconds)
{
    // 3 seconds give 17.6, so 18 bars; from 15 seconds on the result stays at 32.
    return std::clamp(int(std::lround(seconds * 1.2 + 14)), 14, 32);
}

QList<double> MediaViews::waveform(const QString &seed, int count)
{
    // The state is 64 bits wide so that each product is exact before the mask cuts it to 31 bits.
    // Changing a constant or mask would redraw existing messages differently.
    quint64 h = 0x811C9DC5u;
    for (const QChar unit : seed)
        h = ((h ^ unit.unicode()) * 16777619u) & 0x7FFFFFFFu;
    QList<double> heights;
    heights.reserve(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        h = (h * 1103515245u + 12345u) & 0x7FFFFFFFu;
        heights.append(double(h % 1000) / 1000.0 * 0.75 + 0.25);
    }
    return heights;
}

VoiceBubble MediaViews::voiceBubble(const QString &attachmentId, std::optional<qint64> durationMs, const QString &seed,
                                    bool failed, const QString &playingVoiceId, bool voicePaused,
                                    qint64 voicePositionMs, qint64 voiceDurationMs)
{
    VoiceBubble v;
    // Qt compares a null string equal to an empty one, so without the null test an empty
    // attachment id would count as playing while nothing plays.
    v.playing = !playingVoiceId.isNull() && playingVoiceId == attachmentId;
    v.paused = v.playing && voicePaused;
    v.failed = failed;
    const qint64 duration = durationMs.value_or(1500);
    // Rounds up to whole seconds: 2001 ms shows as 3, and the unknown length of 1500 ms as 2.
    v.seconds = int(std::clamp<qint64>((duration + 999) / 1000, 1, 600));
    v.totalMs = v.playing && voiceDurationMs >= 1 ? voiceDurationMs : durationMs.value_or(qint64(v.seconds) * 1000);
    // The upper bound is raised to at least 0 because std::clamp requires it not to lie below the
    // lower one.
    v.positionMs = v.playing ? std::clamp<qint64>(voicePositionMs, 0, std::max<qint64>(v.totalMs, 0)) : 0;
    const int count = barsFor(v.seconds);
    v.heights = waveform(seed.isEmpty() ? attachmentId : seed, count);
    // Bar k (from 1) is lit when k ÷ count ≤ position ÷ total.
    if (v.playing && v.totalMs > 0)
        v.litBars = int(std::min<qint64>(count, v.positionMs * count / v.totalMs));
    const int shown = v.playing ? int(std::clamp<qint64>(v.positionMs / 1000, 0, 600)) : v.seconds;
    if (failed)
        v.label = QStringLiteral("发送失败");
    else if (v.paused)
        v.label = QStringLiteral("已暂停 %1″").arg(shown);
    else
        v.label = QStringLiteral("%1″").arg(shown);
    return v;
}

VoiceBubble MediaViews::voiceBubbleFor(const QString &attachmentId, qint64 durationMs, const QString &seed, bool failed,
                                       const QString &playingVoiceId, bool voicePaused, qint64 voicePositionMs,
                                       qint64 voiceDurationMs)
{
    return voiceBubble(attachmentId, durationMs >= 0 ? std::optional<qint64>(durationMs) : std::nullopt, seed, failed,
                       playingVoiceId, voicePaused, voicePositionMs, voiceDurationMs);
}

bool MediaViews::previewRetryOffered(const QString &errorText)
{
    return !errorText.contains(QStringLiteral("损坏")) && !errorText.contains(QStringLiteral("为空"))
           && !errorText.contains(QStringLiteral("上限"));
}

double MediaViews::clampZoom(double scale)
{
    // std::clamp would hand NaN back unchanged. Infinity also returns to the minimum here, not to
    // the maximum.
    if (!std::isfinite(scale))
        return kMinZoom;
    return std::clamp(scale, kMinZoom, kMaxZoom);
}

QPointF MediaViews::clampPan(QPointF offset, QSizeF fitted, QSizeF view, double scale)
{
    const double zoom = clampZoom(scale);
    // Half the overhang is the furthest the centre may move: 400 wide at zoom 2 in a view of 500
    // leaves (800 - 500) / 2 = 150 each way.
    const double slackX = std::max(0.0, (fitted.width() * zoom - view.width()) / 2);
    const double slackY = std::max(0.0, (fitted.height() * zoom - view.height()) / 2);
    const auto hold = [](double v, double slack) { return std::isfinite(v) ? std::clamp(v, -slack, slack) : 0.0; };
    return {hold(offset.x(), slackX), hold(offset.y(), slackY)};
}

QPointF MediaViews::zoomAbout(QPointF offset, QPointF anchor, double from, double to, QSizeF fitted, QSizeF view)
{
    const double a = clampZoom(from);
    const double b = clampZoom(to);
    // The distance from anchor to image centre grows by the zoom ratio: offset 0, anchor 100, zoom
    // 1 to 2 gives 100 - 100 × 2 = -100. Both zooms are at least 1 after clamping, so the division
    // is defined.
    const QPointF moved = anchor - (anchor - offset) * (b / a);
    return clampPan(moved, fitted, view, b);
}

QSizeF MediaViews::containIn(QSizeF image, QSizeF view)
{
    if (!(image.width() > 0) || !(image.height() > 0) || !(view.width() > 0) || !(view.height() > 0))
        return {0, 0};
    const double s = std::min(view.width() / image.width(), view.height() / image.height());
    return {image.width() * s, image.height() * s};
}

} // namespace tavro
