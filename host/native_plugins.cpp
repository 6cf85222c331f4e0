/*
 * Each plug-in brings its name as a Latin-1 constant, which the engine turns into the registrar
 * that the plug-in's own function receives.
 */
#include "native_plugins.h"

#include <fenra/engine.h>
#include <video_player/video_player_plugin.h>
#include <webrtc/webrtc_plugin.h>

void RegisterNativePlugins(fenra::Engine *engine)
{
    tavro::webrtc::registerWithRegistrar(
        engine->registrarForPlugin(QString::fromLatin1(tavro::webrtc::kPluginName)));
    tavro::video_player::registerWithRegistrar(
        engine->registrarForPlugin(QString::fromLatin1(tavro::video_player::kPluginName)));
}
