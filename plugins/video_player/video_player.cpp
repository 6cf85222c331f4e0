/*
 * Keeps a plain, non-owning pointer to the registered platform; whoever registers one must clear
 * it before destroying it.
 */
#include "video_player.h"

namespace tavro::video_player {

VideoPlayer::~VideoPlayer() = default;
VideoPlayerPlatform::~VideoPlayerPlatform() = default;

namespace {
VideoPlayerPlatform *g_platform = nullptr;
}

VideoPlayerPlatform *registeredPlatform()
{
    return g_platform;
}

void setRegisteredPlatform(VideoPlayerPlatform *platform)
{
    g_platform = platform;
}

} // namespace tavro::video_player
