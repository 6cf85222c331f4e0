#pragma once

#include <fenra/plugin_registrar.h>

#if defined(TAVRO_VIDEO_PLAYER_LIBRARY)
#define TAVRO_VIDEO_PLAYER_EXPORT Q_DECL_EXPORT
#else
#define TAVRO_VIDEO_PLAYER_EXPORT Q_DECL_IMPORT
#endif

namespace tavro::video_player {

// The name the plug-in is published under; the host asks the engine for its registrar by it.
inline constexpr char kPluginName[] = "TavroVideoPlayerPlugin";

// Registers the plug-in with the engine: its objects live as long as the registrar.
TAVRO_VIDEO_PLAYER_EXPORT void registerWithRegistrar(fenra::PluginRegistrar *registrar);

} // namespace tavro::video_player
