#include "video_player_plugin.h"

#include "video_player.h"

namespace tavro::video_player {

namespace {
// Publishes the Qt Multimedia player platform for as long as the engine keeps the plug-in.
class VideoPlayerPlugin : public fenra::Plugin {
public:
    VideoPlayerPlugin() : _platform(createQtPlatform()) { setRegisteredPlatform(_platform.get()); }
    ~VideoPlayerPlugin() override
    {
        if (registeredPlatform() == _platform.get())
            setRegisteredPlatform(nullptr);
    }

private:
    std::unique_ptr<VideoPlayerPlatform> _platform;
};
} // namespace

void registerWithRegistrar(fenra::PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<VideoPlayerPlugin>());
}

} // namespace tavro::video_player
