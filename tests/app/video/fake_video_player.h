#pragma once

#include <video_player/video_player.h>

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavro::test {

// A player the test drives: it answers initialise when told, records what it was asked to
// do, and refuses play and pause when `refuse` is set.
class FakeVideoPlayer final : public video_player::VideoPlayer {
    Q_OBJECT
public:
    explicit FakeVideoPlayer(QString path = QString()) : path(std::move(path)) {}

    video_player::PlayerValue value() const override { return current; }
    void initialize(std::function<void(QString)> done) override { pendingInit = std::move(done); }
    bool play() override { return act(QStringLiteral("play"), true); }
    bool pause() override { return act(QStringLiteral("pause"), false); }
    bool seekTo(qint64 positionMs) override
    {
        calls << QStringLiteral("seek %1").arg(positionMs);
        if (refuse)
            return false;
        current.positionMs = positionMs;
        Q_EMIT valueChanged();
        return true;
    }
    bool dispose() override
    {
        ++disposals;
        if (platformDisposals)
            ++*platformDisposals;
        return !failDispose;
    }
    QVideoFrame currentFrame() const override { return {}; }

    // Answers the pending initialisation: ready, or failed with `error`.
    void finishInit(QString error = QString())
    {
        if (auto done = std::exchange(pendingInit, {})) {
            if (error.isNull())
                current.initialized = true;
            done(error);
        }
    }
    void setValue(const video_player::PlayerValue &value)
    {
        current = value;
        Q_EMIT valueChanged();
    }

    QString path;
    video_player::PlayerValue current;
    std::function<void(QString)> pendingInit;
    QStringList calls;
    int disposals = 0;
    int *platformDisposals = nullptr; // the platform's count, which outlives the player
    bool refuse = false;
    bool failDispose = false;

private:
    bool act(const QString &name, bool playing)
    {
        calls << name;
        if (refuse)
            return false;
        current.playing = playing;
        Q_EMIT valueChanged();
        return true;
    }
};

// Makes fake players, remembers the last one (null once it is gone) and counts what all of
// them were asked.
class FakeVideoPlatform final : public video_player::VideoPlayerPlatform {
public:
    std::unique_ptr<video_player::VideoPlayer> create(const QString &localPath) override
    {
        if (failCreate)
            return nullptr;
        auto player = std::make_unique<FakeVideoPlayer>(localPath);
        player->platformDisposals = &disposals;
        last = player.get();
        ++created;
        return player;
    }
    QPointer<FakeVideoPlayer> last;
    int created = 0;
    int disposals = 0;
    bool failCreate = false;
};

} // namespace tavro::test
