#pragma once

#include "social_parts.h"

#include <algorithm>

#include <QString>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// The voice side of a session: the hold-to-talk recording (a press preparing or recording,
// a release that threw the recording away and its reason) and the voice message being played
// (which one, paused or not, position and duration). generation() is raised by every new
// playback, every stop and every playback failure, so a playback step that resumes after an
// await goes on only while it is still the current one.
class VoiceState : public SocialPart {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A social session owns its voice state.")
    Q_PROPERTY(bool voiceHoldActive READ voiceHoldActive NOTIFY changed)
    Q_PROPERTY(bool recordingVoice READ recordingVoice NOTIFY changed)
    Q_PROPERTY(QString playingVoiceId READ playingVoiceId NOTIFY changed)
    Q_PROPERTY(bool voicePaused READ voicePaused NOTIFY changed)
    Q_PROPERTY(qint64 voicePositionMs READ voicePositionMs NOTIFY changed)
    Q_PROPERTY(qint64 voiceDurationMs READ voiceDurationMs NOTIFY changed)

public:
    using SocialPart::SocialPart;

    bool voiceHoldActive() const { return _holdActive; }
    void setVoiceHoldActive(bool on) { assign(_holdActive, on); }
    bool recordingVoice() const { return _recording; }
    void setRecordingVoice(bool on) { assign(_recording, on); }

    // A release without sending, and the text given with it (null: none).
    bool voiceDiscarded() const { return _discarded; }
    const QString &voiceDiscardReason() const { return _discardReason; }
    void setDiscard(bool discarded, const QString &reason)
    {
        _discarded = discarded;
        _discardReason = reason;
    }

    // The attachment id of the voice message playing; null when none plays.
    const QString &playingVoiceId() const { return _playingId; }
    void setPlayingVoiceId(const QString &id) { assign(_playingId, id); }
    bool voicePaused() const { return _paused; }
    void setVoicePaused(bool on) { assign(_paused, on); }
    qint64 voicePositionMs() const { return _positionMs; }
    void setVoicePositionMs(qint64 ms) { assign(_positionMs, std::max<qint64>(ms, 0)); }
    qint64 voiceDurationMs() const { return _durationMs; }
    void setVoiceDurationMs(qint64 ms) { assign(_durationMs, ms); }

    quint64 generation() const { return _generation; }
    quint64 nextGeneration() { return ++_generation; }

private:
    bool _holdActive = false;
    bool _recording = false;
    bool _discarded = false;
    QString _discardReason;
    QString _playingId;
    bool _paused = false;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    quint64 _generation = 0;
};

} // namespace tavro
