#include "webrtc_plugin.h"

#include "gst/gst_platform.h"
#include "peer_connection.h"

namespace tavro::webrtc {

namespace {

GstPlatformOptions platformOptions()
{
    GstPlatformOptions options;
#ifdef TAVRO_DEV_BUILD
    // End-to-end tests run the real program on machines without a camera, a microphone or a
    // sound card: test pictures and a test tone, ICE on 127.0.0.1 only. Release builds do not
    // have this at all.
    if (qEnvironmentVariable("TAVRO_TEST_MEDIA") == u"loopback") {
        options.testSources = true;
        options.localAddresses = {QStringLiteral("127.0.0.1")};
        options.playAudio = false;
    }
#endif
    return options;
}

// Publishes the GStreamer platform for as long as the engine keeps the plug-in.
class WebrtcPlugin : public fenra::Plugin {
public:
    WebrtcPlugin() : _platform(createGstPlatform(platformOptions())) { setRegisteredPlatform(_platform.get()); }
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
