#pragma once

#include "call_media_io.h"

#include <QPointF>

#include <optional>

namespace tavro {

// The controller's handle on the call engine: the view state of the video stage (which video
// is large, where the picture-in-picture box sits) and the key of the last stage note, so
// that the screen may ask for the same note on every build at no cost.
class CallMedia {
public:
    static constexpr QPointF kDefaultPipOffset{16, 16};

    explicit CallMedia(CallEngine &engine = callEngine()) : _engine(engine) {}

    CallEngine &engine() const { return _engine; }

    bool swapped() const { return _swapped; }
    QPointF pipOffset() const { return _pipOffset; }
    void setPipOffset(QPointF offset) { _pipOffset = offset; }
    std::optional<QString> lastStageStatus() const { return _lastStageStatus; }

    QCoro::Task<void> stop();
    void resetPipState();
    void toggleSwap() { _swapped = !_swapped; }
    QCoro::Task<void> prepareLocal(bool video);
    QCoro::Task<QString> startLocal(bool video);
    // Hands the note to the engine unless it is the one applied last.
    void setStageStatus(const QString &initial, const std::optional<QString> &text, bool live);
    std::optional<VideoStage> buildVideoStage() const
    {
        return _engine.buildVideoStage(_pipOffset, _swapped);
    }

private:
    CallEngine &_engine;
    bool _swapped = false;
    QPointF _pipOffset = kDefaultPipOffset;
    std::optional<QString> _lastStageStatus;
};

} // namespace tavro
