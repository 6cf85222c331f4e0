#pragma once

#include "social/voice_road.h"
#include "core/completion.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tavro::test {

// A recorder that records what the hold asks of it. A started run lasts until the test ends
// it (`finishRun`), or ends at once with `failAtStart`; `recording` is what it reports.
class FakeVoiceTarget final : public QObject, public VoiceHoldRecorder {
public:
    struct End {
        bool send;
        QString reason;
        bool operator==(const End &) const = default;
    };
    int begins = 0;
    QList<End> ends;
    bool recording = true;
    bool failAtStart = false;
    std::shared_ptr<Completion<bool>> run;

    QCoro::Task<void> startHold() override
    {
        ++begins;
        if (failAtStart)
            throw std::runtime_error("no microphone");
        run = Completion<bool>::create();
        auto waiting = run;
        co_await waiting->wait();
    }
    void stopHold() override { ends.append({true, QString()}); }
    void cancelHold(const QString &reason) override { ends.append({false, reason}); }
    bool isRecording() const override { return recording; }

    void finishRun()
    {
        if (run)
            std::exchange(run, nullptr)->resolve(true);
    }
};

} // namespace tavro::test
