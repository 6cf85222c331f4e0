/*
 * Drives VideoMessagePageState with scripted input and checks what it shows, then checks the
 * functions that put a video into a temporary folder. PageFixture hands the page two callbacks:
 * one records a pending load, the other wraps a fake player and a clean-up counter in a resource.
 * A test settles the bytes first and the player second, because a player exists only once the page
 * has accepted the bytes. With the fixture these steps run inside the calls on a manual clock; the
 * tests that use createVideoResource write real files and wait on the event loop.
 */
#include "api/api_exception.h"
#include "core/completion.h"
#include "core/errors.h"
#include "fake_video_player.h"
#include "manual_clock.h"
#include "social/media_cache_io.h"
#include "test_helpers.h"
#include "video/video_message_page.h"
#include "video/video_resource_io.h"

#include <fenra/app_context.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const QString kGeneral = QStringLiteral("无法加载视频，请检查网络或视频格式后重试");

// A free function rather than a coroutine lambda: its parameter is copied into the coroutine
// frame, so the completion lives as long as the wait. The captures of a lambda would live in the
// closure, which may be gone when the coroutine resumes.
QCoro::Task<QByteArray> awaitBytes(std::shared_ptr<Completion<QByteArray>> bytes)
{
    co_return co_await bytes->wait();
}

// Stands in for removing the folder. The counter is shared with the test, which can tell no
// clean-up (0) from one (1) or a repeated one (2).
QCoro::Task<void> countCleanup(std::shared_ptr<int> count)
{
    ++*count;
    co_return;
}

// A task that finishes without suspending, so the page goes from the bytes to the player's
// initialisation within the same resolve() call.
QCoro::Task<VideoResourcePtr> ready(VideoResourcePtr resource)
{
    co_return resource;
}

// Being a coroutine, it stores the exception in the task, and the page meets it where it awaits
// the resource instead of at the call of the callback.
QCoro::Task<VideoResourcePtr> failing()
{
    throw Error(QStringLiteral("disk full"));
    // Never reached, but a co_return in the body is what makes this function a coroutine. Without
    // it the throw would escape straight from createResource.
    co_return VideoResourcePtr();
}

// The size is what the message declares, independent of how many bytes a test later delivers. The
// type video/webm is the one limits() expects to arrive at createResource.
ChatAttachment video(qint64 size, bool expired = false)
{
    return ChatAttachment(QStringLiteral("a1"), QStringLiteral("clip.webm"), QStringLiteral("video/webm"),
                          QStringLiteral("file"), size, std::nullopt, expired);
}

// A page over scripted loads and fake resources, on a manual clock.
struct PageFixture {
    // One call of loadBytes. The position in `loads` is the order of the calls, so a test can
    // still settle or report progress for an older load after a retry.
    struct Load {
        std::shared_ptr<Completion<QByteArray>> bytes;
        VideoProgress progress;
    };
    struct Made {
        VideoResourcePtr resource; // kept so the fake player can be read after disposal
        // Owned by the resource beside it, so it must not be used once this entry and the page
        // have both let go of that resource.
        FakeVideoPlayer *player;
        std::shared_ptr<int> cleanups;
        QString mime;
    };

    // The page is given pointers to the clock and the lifecycle. Members are destroyed in reverse
    // order, so both must stay declared before `page` to outlive it.
    ManualClock clock;
    fenra::AppLifecycle lifecycle;
    std::vector<Load> loads;
    std::vector<Made> made;
    bool createFails = false;
    VideoMessagePageState page;

    // The page goes first; then every load still waiting for its bytes ends, as a download
    // does once its page is gone, so no load of a case outlives it.
    ~PageFixture()
    {
        page.close();
        for (const Load &load : loads)
            load.bytes->reject(std::make_exception_ptr(Error(QStringLiteral("page closed"))));
    }

    // The callbacks capture `this`, so the fixture must stay where it is for as long as the page
    // may call them, retries included.
    void open(const ChatAttachment &attachment)
    {
        VideoMessagePageState::Inputs inputs;
        inputs.attachment = attachment;
        inputs.clock = &clock;
        inputs.lifecycle = &lifecycle;
        inputs.loadBytes = [this](VideoProgress progress) {
            auto bytes = Completion<QByteArray>::create();
            // Recorded before the task is returned, so the test finds the load in `loads` as soon
            // as open() or retry() comes back.
            loads.push_back({bytes, std::move(progress)});
            return awaitBytes(bytes);
        };
        inputs.createResource = [this](QByteArray, QString mime) {
            // Leaves before anything is added to `made`: a failed creation has no player and no
            // clean-up to count.
            if (createFails)
                return failing();
            auto player = std::make_unique<FakeVideoPlayer>();
            auto cleanups = std::make_shared<int>(0);
            // Taken before the move on the next line, which leaves `player` null.
            FakeVideoPlayer *raw = player.get();
            auto resource = std::make_shared<VideoResource>(std::move(player),
                                                            [cleanups] { return countCleanup(cleanups); });
            made.push_back({resource, raw, cleanups, mime});
            return ready(resource);
        };
        page.open(std::move(inputs));
    }

    // Delivers the bytes of the newest load and lets its player become ready.
    void finishLoad(qint64 size = 1000)
    {
        // Resolving runs the page's continuation before it returns, so the new resource is already
        // the last entry of `made` below. If the page turns the bytes down, as with 0 bytes,
        // nothing is made and the check for an empty list matters.
        loads.back().bytes->resolve(QByteArray(size, 'v'));
        if (!made.empty())
            made.back().player->finishInit();
    }

    // A page showing a video of `durationMs`.
    void openPlaying(qint64 durationMs)
    {
        // Playback is not started here: the video is shown and paused, and a test calls toggle()
        // to play it.
        open(video(1000));
        finishLoad();
        video_player::PlayerValue value;
        // setValue replaces the whole value, including the flag that finishInit has just set, so
        // it has to be set again.
        value.initialized = true;
        value.durationMs = durationMs;
        made.back().player->setValue(value);
    }
};

// The ways a load or a shown video can fail. failures() turns each value into the step at which it
// breaks the sequence of fetching, creating, initialising and playing.
enum class Failure {
    Expired,
    Api404,
    Api410,
    Api401,
    Api403,
    Api500,
    Network,
    InitTimeout,
    InitRefused,
    CreateFails,
    PlayRefused,
};

} // namespace

class TestVideoMessagePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The limit is 64 × 1024 × 1024 = 67108864 bytes, and that size itself is allowed. It is
    // applied to the declared size before fetching and to the real length afterwards: a message
    // declaring 1000 bytes passes the first check, and its 67108865 delivered bytes fail the
    // second. Retry is offered for the failures found after the download, not for the declared
    // size.
    void limits_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("loaded"); // -1: nothing may be fetched
        QTest::addColumn<QString>("error");  // null: the video shows
        QTest::addColumn<bool>("retry");
        QTest::newRow("exactly 64 MiB plays") << qint64(67108864) << qint64(67108864) << QString() << false;
        QTest::newRow("one byte over, refused before fetching")
            << qint64(67108865) << qint64(-1) << QStringLiteral("此视频超过64 MiB内嵌播放上限，请使用原文件下载功能") << false;
        QTest::newRow("more bytes than declared")
            << qint64(1000) << qint64(67108865) << QStringLiteral("视频超过内嵌播放上限") << true;
        QTest::newRow("no bytes") << qint64(1000) << qint64(0) << QStringLiteral("视频内容为空或超过内嵌播放上限") << true;
    }
    void limits()
    {
        QFETCH(qint64, declared);
        QFETCH(qint64, loaded);
        QFETCH(QString, error);
        QFETCH(bool, retry);
        PageFixture f;
        f.open(video(declared));
        // A refusal by declared size must come before loadBytes is called at all, so no load is
        // recorded in that row.
        QCOMPARE(f.loads.size(), size_t(loaded < 0 ? 0 : 1));
        // Zero is a real delivery of an empty array; only -1 skips this step.
        if (loaded >= 0)
            f.finishLoad(loaded);
        QCOMPARE(f.page.loading(), false);
        QCOMPARE(f.page.errorText(), error);
        if (error.isNull()) {
            QCOMPARE(f.page.body(), VideoMessagePageState::Body::VideoBody);
            QCOMPARE(f.made.size(), size_t(1));
            QCOMPARE(f.made.front().mime, QStringLiteral("video/webm"));
        } else {
            QCOMPARE(f.page.body(), VideoMessagePageState::Body::FailedBody);
            QCOMPARE(f.page.statusTitle(), QStringLiteral("暂时无法播放"));
            // Bytes that are turned down must not reach createResource, or a file would be written
            // for a video that is never shown.
            QVERIFY(f.made.empty());
        }
        QCOMPARE(f.page.retryShown(), retry);
    }

    // Three groups: the attachment is gone (unavailable, no retry), the user may not have it (no
    // retry, but not unavailable), and the rest, where a retry is offered. The unavailable flag is
    // therefore not simply the opposite of retry, as the 401 and 403 rows show.
    void failures_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("unavailable");
        const QString gone = QStringLiteral("附件已过期或不可用，无法播放");
        QTest::newRow("expired") << Failure::Expired << gone << false << true;
        QTest::newRow("404") << Failure::Api404 << gone << false << true;
        QTest::newRow("410") << Failure::Api410 << gone << false << true;
        QTest::newRow("401") << Failure::Api401 << QStringLiteral("登录已失效，请重新登录") << false << false;
        QTest::newRow("403") << Failure::Api403 << QStringLiteral("无权播放，或消息已撤回") << false << false;
        QTest::newRow("500") << Failure::Api500 << kGeneral << true << false;
        QTest::newRow("network") << Failure::Network << kGeneral << true << false;
        QTest::newRow("initialisation beyond 20 s") << Failure::InitTimeout << kGeneral << true << false;
        QTest::newRow("player cannot open the file") << Failure::InitRefused << kGeneral << true << false;
        QTest::newRow("temporary file not written") << Failure::CreateFails << kGeneral << true << false;
        QTest::newRow("play refused") << Failure::PlayRefused << QStringLiteral("此设备无法播放该视频格式") << true << false;
    }
    void failures()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, error);
        QFETCH(bool, retry);
        QFETCH(bool, unavailable);
        PageFixture f;
        // Has to be set before the bytes are resolved, because createResource runs inside that
        // call.
        f.createFails = failure == Failure::CreateFails;
        f.open(video(1000, failure == Failure::Expired));
        const auto api = [&](int status) {
            f.loads.back().bytes->reject(std::make_exception_ptr(ApiException(QStringLiteral("x"), status)));
        };
        switch (failure) {
        case Failure::Expired:
            // The expired flag alone decides this case; the page must not ask for bytes.
            QVERIFY(f.loads.empty());
            break;
        case Failure::Api404: api(404); break;
        case Failure::Api410: api(410); break;
        case Failure::Api401: api(401); break;
        case Failure::Api403: api(403); break;
        case Failure::Api500: api(500); break;
        case Failure::Network:
            f.loads.back().bytes->reject(std::make_exception_ptr(TransportError(QStringLiteral("reset"))));
            break;
        case Failure::InitTimeout:
            f.loads.back().bytes->resolve(QByteArray(1000, 'v'));
            // The time allowed for initialisation is tested at its edge: one millisecond short the
            // page still loads, and the next one fails it. The player is never answered here, so
            // only the clock can end the load.
            f.clock.advance(VideoMessagePageState::kInitTimeoutMs - 1);
            QVERIFY(f.page.loading());
            f.clock.advance(1);
            break;
        case Failure::InitRefused:
            f.loads.back().bytes->resolve(QByteArray(1000, 'v'));
            // A non-null error makes the fake leave `initialized` false and pass the text on. The
            // page must show its own general message, not this one.
            f.made.back().player->finishInit(QStringLiteral("no such file"));
            break;
        case Failure::CreateFails:
            f.loads.back().bytes->resolve(QByteArray(1000, 'v'));
            break;
        case Failure::PlayRefused:
            // The load must succeed first and the refusal be switched on afterwards, since this
            // failure arises from pressing play on a video already shown.
            f.finishLoad();
            f.made.back().player->refuse = true;
            f.page.toggle();
            break;
        }
        QCOMPARE(f.page.loading(), false);
        QCOMPARE(f.page.body(), VideoMessagePageState::Body::FailedBody);
        QCOMPARE(f.page.statusTitle(), QStringLiteral("暂时无法播放"));
        QCOMPARE(f.page.errorText(), error);
        QCOMPARE(f.page.statusSubtitle(), error);
        QCOMPARE(f.page.retryShown(), retry);
        QCOMPARE(f.page.unavailable(), unavailable);
        // A resource made by a failed load is released with its folder; a played one is kept
        // until the retry.
        const bool kept = failure == Failure::PlayRefused;
        // Only the two initialisation failures and the refused play have a resource to look at. In
        // the other cases `made` is empty and the loop checks nothing.
        for (const auto &m : f.made) {
            QCOMPARE(m.player->disposals, kept ? 0 : 1);
            QCOMPARE(*m.cleanups, kept ? 0 : 1);
        }
        if (retry) {
            // The new load is left pending, so this sees the state right after the press: error
            // gone, loading again. The resource kept after a refused play has to be released by
            // now, which brings its clean-up count from 0 to 1.
            f.page.retry();
            QCOMPARE(f.page.loading(), true);
            QCOMPARE(f.page.errorText(), QString());
            for (const auto &m : f.made)
                QCOMPARE(*m.cleanups, 1);
        }
    }

    // Progress of the running load shows, clamped; an older load's reports do not.
    void progressOfTheNewestLoadOnly()
    {
        PageFixture f;
        f.open(video(1000));
        QCOMPARE(f.page.statusSubtitle(), QStringLiteral("0%"));
        f.loads[0].progress(40);
        QCOMPARE(f.page.progress(), 40);
        // Reports outside 0 to 100 are clamped: 140 shows as 100% here, and -5 from the second
        // load below stays at 0.
        f.loads[0].progress(140);
        QCOMPARE(f.page.statusSubtitle(), QStringLiteral("100%"));
        // Starts a second load while the first is still pending. The first one's callback remains
        // callable, and its report of 70 must leave the new load's 0 alone.
        f.page.retry();
        QCOMPARE(f.page.progress(), 0);
        f.loads[0].progress(70);
        QCOMPARE(f.page.progress(), 0);
        f.loads[1].progress(-5);
        QCOMPARE(f.page.progress(), 0);
    }

    // Two more presses of retry while loads run: every resource is disposed once, and only
    // the newest result shows.
    void retriesDuringLoadsDisposeOnce()
    {
        PageFixture f;
        f.open(video(1000));
        // Puts the three loads in different stages: the first has a resource and waits for its
        // player, the other two still wait for bytes.
        f.loads[0].bytes->resolve(QByteArray(1000, 'a')); // first load waits for its player
        f.page.retry();
        f.page.retry();
        QCOMPARE(f.loads.size(), size_t(3));
        // Whether a load is still the newest has to be checked after the bytes arrive, before
        // createResource is called; otherwise a second resource would appear here.
        f.loads[1].bytes->resolve(QByteArray(1000, 'b')); // stale: dropped before making anything
        QCOMPARE(f.made.size(), size_t(1));
        // The same check is needed again after initialisation. By then the stale load holds a
        // resource that the page never showed, so the load itself has to release it.
        f.made[0].player->finishInit(); // stale: its resource goes
        QCOMPARE(f.made[0].player->disposals, 1);
        QCOMPARE(*f.made[0].cleanups, 1);
        QVERIFY(f.page.loading());
        // Settles the third load, the newest. It makes the second resource, since the second load
        // made none.
        f.finishLoad();
        QCOMPARE(f.made.size(), size_t(2));
        QCOMPARE(f.page.body(), VideoMessagePageState::Body::VideoBody);
        QCOMPARE(f.page.player(), f.made[1].player);
        QCOMPARE(f.made[1].player->disposals, 0);

        // A retry of a shown video releases it before loading anew, even when its player
        // fails to let go: its folder goes and the new load runs.
        f.made[1].player->failDispose = true;
        f.page.retry();
        QCOMPARE(f.page.player(), nullptr);
        QCOMPARE(f.made[1].player->disposals, 1);
        QCOMPARE(*f.made[1].cleanups, 1);
        QCOMPARE(f.loads.size(), size_t(4));
        QVERIFY(f.page.loading());
        QCOMPARE(f.page.errorText(), QString());
        // Goes well past the time allowed for initialisation: no timer left from the first load
        // may dispose its resource a second time.
        f.clock.advance(VideoMessagePageState::kInitTimeoutMs * 2);
        QCOMPARE(f.made[0].player->disposals, 1);
    }

    // Closing while the bytes load, or while the player starts, leaves no temporary folder
    // and shows nothing afterwards.
    void closingMidLoadLeavesNoFolder_data()
    {
        QTest::addColumn<bool>("duringInit");
        QTest::newRow("while the bytes load") << false;
        QTest::newRow("while the player starts") << true;
    }
    // Uses the real createVideoResource, so an actual folder appears under the temporary root,
    // with a fake platform supplying the player.
    void closingMidLoadLeavesNoFolder()
    {
        QFETCH(bool, duringInit);
        QTemporaryDir root;
        FakeVideoPlatform platform;
        ManualClock clock;
        // Held by the test as well as by the callback, so it can still be resolved after the page
        // has been destroyed.
        auto bytes = Completion<QByteArray>::create();
        VideoMessagePageState::Inputs inputs;
        inputs.attachment = video(1000);
        inputs.clock = &clock;
        inputs.loadBytes = [bytes](VideoProgress) { return awaitBytes(bytes); };
        const QString rootPath = root.path();
        inputs.createResource = [&platform, rootPath](QByteArray data, QString mime) {
            return createVideoResource(std::move(data), std::move(mime), &platform, rootPath);
        };
        auto page = std::make_unique<VideoMessagePageState>();
        page->open(std::move(inputs));
        const auto folders = [&] { return QDir(rootPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
        if (duringInit) {
            bytes->resolve(QByteArray(1000, 'v'));
            // The file is written off the main thread, so the event loop has to run until the
            // platform has been asked for a player. That player is never answered, which keeps the
            // page in initialisation.
            QVERIFY(QTest::qWaitFor([&] { return platform.last != nullptr; }, 5000));
            QCOMPARE(folders().size(), 1);
            QVERIFY(folders().front().startsWith("tavro-video-"));
        }
        // Destroyed without a call to close(), so the destructor alone has to abandon the load.
        page.reset();
        // The bytes arrive after the page is gone; this late result must not create a folder.
        if (!duringInit)
            bytes->resolve(QByteArray(1000, 'v'));
        QTest::qWait(50); // a write of a late result would run on a worker thread
        QVERIFY(folders().isEmpty());
        QCOMPARE(platform.disposals, platform.created); // each player made was disposed once
        // The timer that limits initialisation must be cancelled with the page, or it would stay
        // on the clock.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    void toggleAndClock()
    {
        PageFixture f;
        f.openPlaying(5000);
        FakeVideoPlayer *player = f.made.back().player;
        // At the end, play starts from the beginning.
        video_player::PlayerValue end = player->current;
        // Position equals duration, which counts as the end. toggle() must seek before it plays,
        // and the recorded order "seek 0", "play" proves it.
        end.positionMs = 5000;
        player->setValue(end);
        f.page.toggle();
        QCOMPARE(player->calls, QStringList({"seek 0", "play"}));
        QCOMPARE(f.page.playPauseTip(), QStringLiteral("暂停"));
        f.page.toggle();
        QCOMPARE(player->calls.last(), QStringLiteral("pause"));
        QCOMPARE(f.page.playPauseTip(), QStringLiteral("播放"));
        // The slider works in fractions while the player takes whole milliseconds: 1234.6 is
        // rounded to 1235, not cut to 1234.
        f.page.seek(1234.6);
        QCOMPARE(player->calls.last(), QStringLiteral("seek 1235"));

        video_player::PlayerValue long75;
        long75.initialized = true;
        long75.positionMs = 5000;
        // 4,500,000 ms show as 75:00: minutes run past 59 and are not turned into hours. The
        // clockText case below is 4,504,999 ms, where the last 999 ms are dropped and give 75:04,
        // not 75:05.
        long75.durationMs = 75 * 60 * 1000;
        player->setValue(long75);
        QCOMPARE(f.page.timeText(), QStringLiteral("0:05 / 75:00"));
        QCOMPARE(VideoMessagePageState::clockText((75 * 60 + 4) * 1000 + 999), QStringLiteral("75:04"));
    }

    void sliderAndAspect()
    {
        PageFixture f;
        // With a duration of 0 the slider maximum becomes 1, so its range is never empty, and the
        // slider is disabled because there is nothing to seek in.
        f.openPlaying(0);
        QCOMPARE(f.page.sliderMaximum(), 1.0);
        QVERIFY(!f.page.sliderEnabled());
        QCOMPARE(f.page.aspectRatio(), 16.0 / 9.0); // the player reports 0
        video_player::PlayerValue v = f.made.back().player->current;
        v.durationMs = 3000;
        // Players may report a position past the end. The slider value is held at its maximum, so
        // 3400 of 3000 shows as 3000.
        v.positionMs = 3400;
        v.aspectRatio = 4.0 / 3.0;
        f.made.back().player->setValue(v);
        QCOMPARE(f.page.sliderMaximum(), 3000.0);
        QCOMPARE(f.page.sliderValue(), 3000.0);
        QVERIFY(f.page.sliderEnabled());
        QCOMPARE(f.page.aspectRatio(), 4.0 / 3.0);
    }

    // Leaving the front pauses; coming back does not play again.
    void backgroundPauses()
    {
        PageFixture f;
        f.openPlaying(5000);
        FakeVideoPlayer *player = f.made.back().player;
        f.page.toggle();
        QVERIFY(f.page.playing());
        f.lifecycle.setState(fenra::AppLifecycleState::Inactive);
        QVERIFY(!f.page.playing());
        f.lifecycle.setState(fenra::AppLifecycleState::Resumed);
        QVERIFY(!f.page.playing());
        // The full list is compared, so a play sent on resuming would show up as a third entry
        // even if the player's state hid it.
        QCOMPARE(player->calls, QStringList({"play", "pause"}));
    }

    // A player that reports an error shows the format panel; its retry loads anew.
    void playerErrorPanel()
    {
        PageFixture f;
        f.openPlaying(5000);
        // Created after the page is open, so the signals of loading are not counted.
        QSignalSpy loadChanges(&f.page, &VideoMessagePageState::changed);
        video_player::PlayerValue v = f.made.back().player->current;
        v.errorDescription = QStringLiteral("could not demux");
        f.made.back().player->setValue(v);
        QCOMPARE(loadChanges.count(), 0); // player changes are announced on their own
        QCOMPARE(f.page.body(), VideoMessagePageState::Body::PlayerErrorBody);
        QCOMPARE(f.page.statusTitle(), QStringLiteral("无法播放此格式"));
        QCOMPARE(f.page.statusSubtitle(), QStringLiteral("当前系统或浏览器不支持该视频，或视频内容已损坏。"));
        QVERIFY(f.page.retryShown());
        f.page.retry();
        // The new load has no bytes yet, so the last entry of `made` is still the failed player's
        // resource, which the retry has to release.
        QCOMPARE(f.made.back().player->disposals, 1);
        QCOMPARE(f.page.body(), VideoMessagePageState::Body::LoadingBody);
    }

    // The type is matched without regard to case, and an unknown type falls back to mp4 rather
    // than failing: "Video/QuickTime" gives mov, "application/octet-stream" gives mp4.
    void fileExtensions_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("extension");
        QTest::newRow("webm") << "video/webm" << "webm";
        QTest::newRow("quicktime, upper case") << "Video/QuickTime" << "mov";
        QTest::newRow("avi") << "video/x-msvideo" << "avi";
        QTest::newRow("mp4") << "video/mp4" << "mp4";
        QTest::newRow("anything else") << "application/octet-stream" << "mp4";
    }
    void fileExtensions()
    {
        QFETCH(QString, mime);
        QFETCH(QString, extension);
        QCOMPARE(videoFileExtension(mime), extension);
    }

    // The resource's file: private, in its own "tavro-video-" folder, gone with the resource;
    // a failed player creation or release leaves no folder either.
    void resourceFolder_data()
    {
        QTest::addColumn<bool>("failCreate");
        QTest::addColumn<bool>("failDispose");
        QTest::newRow("made and disposed") << false << false;
        QTest::newRow("player not created") << true << false;
        QTest::newRow("player fails to release") << false << true;
    }
    void resourceFolder()
    {
        QFETCH(bool, failCreate);
        QFETCH(bool, failDispose);
        QTemporaryDir root;
        FakeVideoPlatform platform;
        platform.failCreate = failCreate;
        const QByteArray bytes("not really a video");
        // observe() keeps the outcome of the task for the test to read: `done`, then either
        // `value` or `error`. Creation finishes later, so the event loop is run until it does.
        auto made = observe(createVideoResource(bytes, QStringLiteral("video/quicktime"), &platform, root.path()));
        QVERIFY(QTest::qWaitFor([&] { return made->done; }, 5000));
        const auto folders = [&] { return QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
        // A platform that returns no player must surface as an error, and the folder has to be
        // gone by the time that error is seen.
        if (failCreate) {
            QVERIFY(made->error);
            QVERIFY(folders().isEmpty());
            return;
        }
        QVERIFY(made->value && *made->value);
        VideoResourcePtr resource = *made->value;
        const QString path = platform.last->path;
        QVERIFY(path.startsWith(root.path() + "/tavro-video-"));
        QVERIFY(path.endsWith("/playback.mov"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        // Masks the permissions with the read and write bits of group and others. An empty result
        // means that none of those bits is set.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        platform.last->failDispose = failDispose;
        auto disposed = observe(resource->dispose());
        // No waiting here: disposal has to complete within the call.
        QVERIFY(disposed->done);
        // A player that fails to release is reported as an error, yet the resource still counts as
        // disposed and its folder is still removed.
        QCOMPARE(bool(disposed->error), failDispose);
        QVERIFY(resource->disposed());
        QVERIFY(folders().isEmpty());
        // A second dispose must finish as well and leave the player alone, so the count stays at
        // 1.
        QVERIFY(observe(resource->dispose())->done);
        QCOMPARE(platform.last->disposals, 1);
    }

    // Folders left by a crash go with the cache clean-up of the retention purge.
    void leftOverFoldersGoWithTheCacheCleanUp()
    {
        QTemporaryDir root;
        FakeVideoPlatform platform;
        auto made = observe(createVideoResource(QByteArray("x"), QStringLiteral("video/mp4"), &platform, root.path()));
        QVERIFY(QTest::qWaitFor([&] { return made->done; }, 5000));
        // The resource is still held by `made` and has not been disposed, so its folder is on disk
        // as after a crash. The clean-up finds it under the root and returns 1 for that one
        // folder.
        QCOMPARE(clearPurgedMediaCache(root.path()), 1);
        QVERIFY(QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
};

// Provides the application object and event loop that the waiting tests rely on.
QTEST_MAIN(TestVideoMessagePage)
#include "tst_video_message_page.moc"
