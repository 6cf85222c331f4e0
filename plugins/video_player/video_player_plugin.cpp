#include "video_player_plugin.h"

namespace tavro::video_player {

namespace {
class VideoPlayerPlugin : public fenra::Plugin {
};
} // namespace

void registerWithRegistrar(fenra::PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<VideoPlayerPlugin>());
}

} // namespace tavro::video_player
