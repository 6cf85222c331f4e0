#pragma once

#include <fenra/plugin_registrar.h>

#include "webrtc_export.h"

namespace tavro::webrtc {

// The name the plug-in is published under; the host asks the engine for its registrar by it.
inline constexpr char kPluginName[] = "TavroWebrtcPlugin";

// Registers the plug-in with the engine: its objects live as long as the registrar.
TAVRO_WEBRTC_EXPORT void registerWithRegistrar(fenra::PluginRegistrar *registrar);

} // namespace tavro::webrtc
