#pragma once

#include <QCoroTask>
#include <QString>

namespace tavro {

// What hold-to-talk drives: the recorder side of a voice message. `beginVoiceHold` starts a
// recording and completes when that recording's run has ended (sent, thrown away or failed);
// `endVoiceHold` ends it early, sending it or, with `send` false, throwing it away with
// `reason` (null for none) as the text to show; `recordingVoice` tells whether the microphone
// is recording now. The end may come before the recording has really started: the recorder
// decides what happens to it.
class VoiceHoldTarget {
public:
    virtual ~VoiceHoldTarget() = default;
    virtual QCoro::Task<void> beginVoiceHold() = 0;
    virtual void endVoiceHold(bool send, const QString &reason) = 0;
    virtual bool recordingVoice() const = 0;
};

} // namespace tavro
