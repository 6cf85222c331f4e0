#pragma once

#include "video_player_export.h"

#include <fenra/plugin_registrar.h>

namespace tavro::video_player {

// The name the plug-in is published under; the host asks the engine for its registrar by it.
inline constexpr char kPluginName[] = "TavroVideoPlayerPlugin";

// Registers the plug-in with the engine: its objects live as long as the registrar.
TAVRO_VIDEO_PLAYER_EXPORT void registerWithRegistrar(fenra::PluginRegistrar *registrar);

} // namespace tavro::video_player
