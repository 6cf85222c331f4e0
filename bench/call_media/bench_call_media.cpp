// Time from the offer to both sides connected, and to the first decoded video frame, over
// several calls; then the CPU that one running 640x480 video call costs (both peers, since
// both run in this process). Prints medians.

#include "social/call_media_io.h"
#include "test_helpers.h"

#include <webrtc/gst/gst_platform.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace tavro;
using namespace tavro::webrtc;

namespace {

// Runs one coroutine step to its end from plain code. The wait keeps the event loop turning, so
// the engines' callbacks go on arriving meanwhile. A step that fails or takes over 30 s ends the
// whole program.
template <typename T>
T run(QCoro::Task<T> task)
{
    auto out = test::observe(std::move(task));
    if (!QTest::qWaitFor([&] { return out->done; }, 30000) || out->error)
        qFatal("call step failed");
    if constexpr (!std::is_void_v<T>)
        return *out->value;
}

// One end of the call. The engine holds a raw pointer to the platform, so the platform is declared
// first and destroyed last. The callback captures this, so a Side must stay where it was built.
struct Side {
    std::unique_ptr<MediaPlatform> platform;
    std::unique_ptr<CallEngine> engine;
    bool connected = false;
    Side()
    {
        GstPlatformOptions o;
        o.testSources = true;
        o.localAddresses = {QStringLiteral("127.0.0.1")};
        o.playAudio = false;
        platform = createGstPlatform(o);
        engine = std::make_unique<CallEngine>(platform.get());
        engine->onConnectionState = [this](call::ConnectionState s) {
            // Once set, the flag stays set, even if the state changes again before the wait loop
            // looks at it.
            connected = connected || s == call::ConnectionState::Connected
                || s == call::ConnectionState::Completed;
        };
    }
};

// User plus system time of the whole process in microseconds, so the work of all its threads
// counts.
qint64 cpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000
        + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: of four,
// the third.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to one call.
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    std::vector<double> toConnected, toFirstFrame, cpu;
    for (int i = 0; i < calls; ++i) {
        Side caller, callee;
        // Each side's candidates go straight to the other engine. Both handlers are set before
        // either engine starts, so no candidate is raised without a receiver. They refer to both
        // Sides, which live until the end of this round.
        caller.engine->onLocalIce = [&](const QString &c) { test::observe(callee.engine->addIceCandidate(c)); };
        callee.engine->onLocalIce = [&](const QString &c) { test::observe(caller.engine->addIceCandidate(c)); };

        QElapsedTimer clock;
        clock.start();
        const QString offer = run(caller.engine->startLocal(true));
        // Making the offer is left out of both times, but the callee's own preparation below
        // counts.
        const double offerAt = clock.nsecsElapsed() / 1e6;
        run(callee.engine->prepareLocal(true));
        const std::optional<QString> answer =
            run(callee.engine->acceptOfferAndCreateAnswer(offer, true));
        // A missing answer is passed on as an empty string.
        run(caller.engine->applyRemote(answer.value_or(QString())));

        double connectedAt = -1, frameAt = -1;
        const bool up = QTest::qWaitFor([&] {
            // Each time is taken once, at the first check that finds its condition met, so it is
            // as fine as the polling interval.
            if (connectedAt < 0 && caller.connected && callee.connected)
                connectedAt = clock.nsecsElapsed() / 1e6;
            // The statistics are asked for only until the first frame is seen. This call runs a
            // nested wait inside the outer one.
            if (frameAt < 0 && run(callee.engine->getMediaStats()).framesDecoded > 0)
                frameAt = clock.nsecsElapsed() / 1e6;
            return connectedAt >= 0 && frameAt >= 0;
        }, 30000);
        if (!up)
            qFatal("the call did not connect");
        toConnected.push_back(connectedAt - offerAt);
        toFirstFrame.push_back(frameAt - offerAt);

        // CPU of the running call over 5 s.
        const qint64 cpuStart = cpuMicros();
        QElapsedTimer window;
        window.start();
        QTest::qWait(5000);
        // CPU microseconds over wall microseconds: 2,500,000 in a window of 5,000,000 gives 50 %.
        // Work on several cores at once can take it past 100.
        cpu.push_back(100.0 * double(cpuMicros() - cpuStart) / double(window.nsecsElapsed() / 1000));
        const qint64 frames = run(callee.engine->getMediaStats()).framesDecoded;
        std::printf("call %d: connected %.0f ms, first frame %.0f ms, CPU %.1f %% of one core, "
                    "%lld frames decoded\n",
                    i + 1, toConnected.back(), toFirstFrame.back(), cpu.back(),
                    static_cast<long long>(frames));
        // Both sides stop before the next round, so that this call's media does not add to the
        // next one's figures.
        run(caller.engine->stopMedia());
        run(callee.engine->stopMedia());
    }
    std::printf("median over %d calls: offer -> both connected %.0f ms, offer -> first decoded "
                "frame %.0f ms, CPU per call (both peers, 640x480 at 30 fps) %.1f %% of one core\n",
                calls, median(toConnected), median(toFirstFrame), median(cpu));
    return 0;
}
