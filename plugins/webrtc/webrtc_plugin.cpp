#include "webrtc_plugin.h"

namespace tavro::webrtc {

namespace {
class WebrtcPlugin : public fenra::Plugin {
};
} // namespace

void registerWithRegistrar(fenra::PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<WebrtcPlugin>());
}

} // namespace tavro::webrtc
