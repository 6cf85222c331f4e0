// createVideoResource for videos of 8 and 64 MiB (the page's limit): the time from the bytes to
// a player opened on the flushed file, and the longest stall of the UI thread meanwhile (the
// write runs on a worker thread), then disposal with the folder. Prints medians of N runs.

#include "test_helpers.h"
#include "video/video_resource_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tavro;

namespace {

class NullPlayer final : public video_player::VideoPlayer {
public:
    video_player::PlayerValue value() const override { return {}; }
    void initialize(std::function<void(QString)> done) override { done(QString()); }
    bool play() override { return true; }
    bool pause() override { return true; }
    bool seekTo(qint64) override { return true; }
    bool dispose() override { return true; }
    QVideoFrame currentFrame() const override { return {}; }
};

class NullPlatform final : public video_player::VideoPlayerPlatform {
public:
    std::unique_ptr<video_player::VideoPlayer> create(const QString &) override
    {
        return std::make_unique<NullPlayer>();
    }
};

template <typename T>
T run(QCoro::Task<T> task)
{
    // The event loop waits for events (the ticks) and sleeps no further, so the ticks measure
    // the UI thread alone.
    auto out = test::observe(std::move(task));
    QElapsedTimer limit;
    limit.start();
    while (!out->done && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    if (!out->done || out->error)
        qFatal("step failed");
    if constexpr (!std::is_void_v<T>)
        return *out->value;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir root;
    NullPlatform platform;

    for (const qint64 mib : {8, 64}) {
        const QByteArray bytes(mib * 1024 * 1024, 'v');
        std::vector<double> made, stalls, disposed;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer stall;
            qint64 longest = 0;
            QTimer tick;
            tick.setInterval(1);
            tick.setTimerType(Qt::PreciseTimer);
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, stall.restart());
            });
            stall.start();
            tick.start();
            QElapsedTimer clock;
            clock.start();
            VideoResourcePtr resource = run(createVideoResource(bytes, QStringLiteral("video/mp4"), &platform, root.path()));
            made.push_back(clock.nsecsElapsed() / 1e6);
            tick.stop();
            longest = std::max(longest, stall.elapsed());
            stalls.push_back(double(longest));
            clock.restart();
            run(resource->dispose());
            disposed.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::printf("%3lld MiB: made in %.1f ms (UI thread stalled at most %.1f ms), disposed in %.1f ms (median of %d)\n",
                    mib, median(made), median(stalls), median(disposed), runs);
    }
    return 0;
}
