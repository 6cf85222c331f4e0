#pragma once

namespace fenra {
class Engine;
}

// Registers the native plug-ins with the engine: WebRTC first, then the video player, each
// with the registrar under its published name.
void RegisterNativePlugins(fenra::Engine *engine);
