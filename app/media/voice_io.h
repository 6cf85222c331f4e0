#pragma once

#include "core/clock.h"
#include "core/completion.h"
#include "core/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "win32/win32.h"

namespace tavro {

// A failure of voice playback or recording; its message is the sentence shown to the user.
class VoiceError : public StateError {
public:
    using StateError::StateError;
    QString userText() const override { return message(); }
};

// A recording that a stop asked for before it began: "录音已取消".
class VoiceCancelled : public VoiceError {
public:
    VoiceCancelled() : VoiceError(QStringLiteral("录音已取消")) {}
};

// One playback through the wave-audio output: the whole PCM buffer handed to the device as
// one header, its end found by a 40 ms check on the clock (the driver never calls back).
// done() completes once: when the playback ends, is stopped or is released.
class WaveOutSession : public std::enable_shared_from_this<WaveOutSession> {
public:
    // Parses `bytes`, opens the output and starts playing. Fails with a VoiceError.
    static std::shared_ptr<WaveOutSession> start(Clock &clock, QByteArrayView bytes);
    ~WaveOutSession();
    WaveOutSession(const WaveOutSession &) = delete;
    WaveOutSession &operator=(const WaveOutSession &) = delete;

    // Milliseconds heard, rounded down; the last known value when the device does not answer.
    qint64 positionMs();
    void pause();  // VoiceError on a device failure; nothing when finished or paused
    void resume(); // VoiceError on a device failure; nothing when finished or not paused
    void stop();
    // Closes the output and frees the buffers; once.
    void release();

    bool paused() const { return _paused; }
    bool finished() const { return _finished; }
    bool released() const { return _released; }
    qint64 totalBytes() const { return _totalBytes; }
    const std::shared_ptr<Completion<void>> &done() const { return _done; }

private:
    WaveOutSession() = default;
    void onTick();
    void closeHandle();
    void complete();

    qint64 _totalBytes = 0;
    qint64 _bytesPerSecond = 0;
    std::shared_ptr<Completion<void>> _done = Completion<void>::create();
    TimerPtr _tick;
    WAVEFORMATEX _format{};
    WAVEHDR _header{};
    bool _hasHeader = false;
    QByteArray _pcm;
    MMTIME _time{};
    HWAVEOUT _handle = nullptr;
    bool _paused = false;
    bool _finished = false;
    bool _released = false;
    qint64 _lastPositionMs = 0;
};

// The one voice playback of the program. Everything runs on the UI thread.
class VoicePlayer {
public:
    // Plays WAV bytes and completes when the playback ends or is stopped; a playback that
    // starts meanwhile stops this one. The format comes from the header; `mime` changes
    // nothing. Fails with a VoiceError.
    static QCoro::Task<void> play(Clock &clock, QByteArray bytes, QString mime = QStringLiteral("audio/wav"));
    static void stop() { stopActive(); }
    static void stopActive();
    static void pauseActive();  // VoiceError on a device failure
    static void resumeActive(); // VoiceError on a device failure
    static qint64 activePositionMs();
    static bool hasActive();
};

// The stop request of one recording, shared by the UI and the capture worker.
class CaptureStop {
public:
    void request();
    bool requested() const;
    // Waits `ms` or until a stop is requested; true when it was.
    bool waitFor(qint64 ms);

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _requested = false;
};

// The time of the capture loop, read and waited on by the worker.
class CaptureTiming {
public:
    virtual ~CaptureTiming() = default;
    virtual qint64 monotonicMicros() = 0;
    // Waits `ms`, or less when `stop` is requested meanwhile.
    virtual void wait(qint64 ms, CaptureStop &stop) = 0;
};

// The system's steady time.
CaptureTiming &systemCaptureTiming();

// Voice recording through the wave-audio input: 16-bit mono 16000 Hz, one buffer for the
// whole limit, captured by a blocking loop on a worker thread. The UI stops it early through
// an in-memory stop request. Called on the UI thread.
class VoiceCapture {
public:
    // A complete voice WAV file of up to max(milliseconds, 400) ms, less when stopped early.
    // Fails with a VoiceError; VoiceCancelled when a stop was asked for before it began.
    static QCoro::Task<QByteArray> record(int milliseconds, CaptureTiming *timing = nullptr);
    // Ends the running recording now, or keeps the next one from starting.
    static void stopEarly();
    // Clears a stop asked for earlier, before a new hold.
    static void prepareHold();
    static bool recording();
};

} // namespace tavro
