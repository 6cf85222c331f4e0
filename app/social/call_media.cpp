/*
 * Passes calls on to the engine and drops a stage note equal to the last one. The key of that note
 * is forgotten before the engine stops or prepares, because both clear the engine's note and the
 * same text must then be sent again.
 */
#include "call_media.h"

namespace tavro {

QCoro::Task<void> CallMedia::stop()
{
    _lastStageStatus.reset();
    co_await _engine.stopMedia();
}

void CallMedia::resetPipState()
{
    _swapped = false;
    _pipOffset = kDefaultPipOffset;
}

QCoro::Task<void> CallMedia::prepareLocal(bool video)
{
    _lastStageStatus.reset();
    co_await _engine.prepareLocal(video);
}

QCoro::Task<QString> CallMedia::startLocal(bool video)
{
    _lastStageStatus.reset();
    co_return co_await _engine.startLocal(video);
}

void CallMedia::setStageStatus(const QString &initial, const std::optional<QString> &text,
                               bool live)
{
    // Initial "A", text "Hi" and live true give the key Hi|A|true.
    const QString key = text.value_or(QStringLiteral("null")) + QLatin1Char('|') + initial
        + QLatin1Char('|') + (live ? QStringLiteral("true") : QStringLiteral("false"));
    if (key == _lastStageStatus)
        return;
    _lastStageStatus = key;
    _engine.setStageStatus(initial, text, live);
}

} // namespace tavro
