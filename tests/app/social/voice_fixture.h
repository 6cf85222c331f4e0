#pragma once

#include "media/voice_io.h"
#include "media/voice_wav.h"
#include "messages_fixture.h"
#include "step_capture_timing.h"

#include "win32/win32_wave.h"

#include <QDeadlineTimer>

namespace tavro::test {

// The transfers as the voice side sees them: what was sent, the byte cache, the status line,
// and downloads answered from `server`, or held until the test settles them.
class FakeVoiceRoad final : public VoiceRoad {
public:
    struct Sent {
        QByteArray bytes;
        qint64 durationMs = 0;
        QString filename;
        QString mime;
    };
    QList<Sent> sent;
    std::exception_ptr sendFailure;
    QHash<QString, QByteArray> cache;
    QHash<QString, QByteArray> server;
    QHash<QString, std::shared_ptr<Completion<QByteArray>>> held; // downloads that wait
    QStringList downloads;
    std::function<void(int)> lastProgress;
    QString status;
    int percent = 0;

    QCoro::Task<void> sendRecording(QByteArray bytes, qint64 durationMs, QString filename, QString mime) override
    {
        sent.append({bytes, durationMs, filename, mime});
        if (sendFailure)
            std::rethrow_exception(sendFailure);
        co_return;
    }
    QCoro::Task<QByteArray> download(QString attachmentId, std::function<void(int)> progress) override
    {
        downloads.append(attachmentId);
        lastProgress = progress;
        if (auto wait = held.value(attachmentId))
            co_return co_await wait->wait();
        co_return QByteArray(server.value(attachmentId));
    }
    QByteArray cachedBytes(const QString &attachmentId) const override { return cache.value(attachmentId); }
    void cacheBytes(const QString &attachmentId, QByteArray bytes) override { cache.insert(attachmentId, std::move(bytes)); }
    QString transferStatus() const override { return status; }
    void setTransfer(const QString &text, int value) override
    {
        status = text;
        percent = value;
    }
};

// A messages fixture whose controller records on virtual capture time and plays on the
// manual clock, both over the device-less wave audio, and delivers through FakeVoiceRoad.
// The conversation c1 is open.
struct VoiceFixture : MessagesFixture {
    FakeVoiceRoad road;
    std::unique_ptr<StepCaptureTiming> timing;

    explicit VoiceFixture(bool gated = false, tavro::win32::DevicelessAudio script = {})
        : timing(std::make_unique<StepCaptureTiming>(gated))
    {
        script.monotonicMicros = [this] { return clock.monotonicMicros() + timing->monotonicMicros(); };
        tavro::win32::useDevicelessWaveAudio(script);
        SocialController::Dependencies deps{&clock, home.path() + "/drafts", temp.path(), &diagnostics};
        deps.voiceRoad = &road;
        deps.captureTiming = timing.get();
        social = std::make_unique<SocialController>(*auth, &notify, std::move(deps));
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
        reload();
        open("c1");
    }
    ~VoiceFixture()
    {
        // A capture still running reads the virtual time: let it end before the time goes.
        timing->release();
        QDeadlineTimer deadline(10'000);
        while (VoiceCapture::recording() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        VoicePlayer::stopActive();
        routes.clear();
        transport->failUntilIdle();
        social.reset(); // before the road and the timing go
    }

    VoiceState &voice() { return *social->voice(); }
};

inline ChatAttachment voiceAttachment(const QString &id, std::optional<qint64> durationMs = std::nullopt, bool expired = false)
{
    return ChatAttachment(id, "voice.wav", "audio/wav", "voice", 0, durationMs, expired);
}

} // namespace tavro::test
