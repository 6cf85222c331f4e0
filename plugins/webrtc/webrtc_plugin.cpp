#include "webrtc_plugin.h"

#include "gst/gst_platform.h"
#include "peer_connection.h"

namespace tavro::webrtc {

namespace {
// Publishes the GStreamer platform for as long as the engine keeps the plug-in.
class WebrtcPlugin : public fenra::Plugin {
public:
    WebrtcPlugin() : _platform(createGstPlatform({})) { setRegisteredPlatform(_platform.get()); }
    ~WebrtcPlugin() override
    {
        if (registeredPlatform() == _platform.get())
            setRegisteredPlatform(nullptr);
    }

private:
    std::unique_ptr<MediaPlatform> _platform;
};
} // namespace

void registerWithRegistrar(fenra::PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<WebrtcPlugin>());
}

} // namespace tavro::webrtc
