#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

namespace tavro {

// What the voice side of the social controller needs of the attachment transfers: the road
// that delivers a recording as a voice message, the download of a voice message's bytes,
// the attachment byte cache and the shared transfer status line. The controller's own
// transfers serve it; tests hand the controller one of their own.
class VoiceRoad {
public:
    virtual ~VoiceRoad() = default;

    // Shows the voice message in the open conversation at once, uploads and posts it.
    virtual QCoro::Task<void> sendRecording(QByteArray bytes, qint64 durationMs, QString filename, QString mime) = 0;
    // The attachment's bytes; `progress` gets 0..100 as they arrive.
    virtual QCoro::Task<QByteArray> download(QString attachmentId, std::function<void(int)> progress) = 0;
    virtual QByteArray cachedBytes(const QString &attachmentId) const = 0;
    virtual void cacheBytes(const QString &attachmentId, QByteArray bytes) = 0;
    virtual QString transferStatus() const = 0;
    virtual void setTransfer(const QString &status, int percent) = 0;
};

// The hold-to-talk button's view of the controller: a press records in the open
// conversation while it is held, a release sends or throws the recording away.
class VoiceHoldRecorder {
public:
    virtual ~VoiceHoldRecorder() = default;

    // The press. Completes when the recording run has ended: sent, thrown away or failed
    // (the failure is in the controller's error text).
    virtual QCoro::Task<void> startHold() = 0;
    // The release that sends what was recorded.
    virtual void stopHold() = 0;
    // The release that throws the recording away; a non-null reason ("说话时间太短") becomes
    // the error text.
    virtual void cancelHold(const QString &reason = QString()) = 0;
    // The microphone is recording now.
    virtual bool isRecording() const = 0;
};

} // namespace tavro
