#pragma once

#include "composer/voice_hold.h"
#include "core/completion.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tavro::test {

// A recorder that records what the hold asks of it. A started run lasts until the test ends
// it (`finishRun`), or ends at once with `failAtStart`; `recording` is what it reports.
class FakeVoiceTarget final : public QObject, public VoiceHoldTarget {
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

    QCoro::Task<void> beginVoiceHold() override
    {
        ++begins;
        if (failAtStart)
            throw std::runtime_error("no microphone");
        run = Completion<bool>::create();
        auto waiting = run;
        co_await waiting->wait();
    }
    void endVoiceHold(bool send, const QString &reason) override { ends.append({send, reason}); }
    bool recordingVoice() const override { return recording; }

    void finishRun()
    {
        if (run)
            std::exchange(run, nullptr)->resolve(true);
    }
};

} // namespace tavro::test
