#pragma once

#include "webrtc/peer_connection.h"

#include <QStringList>

#include <memory>

namespace tavro::webrtc {

struct GstPlatformOptions {
    // Test pictures and a test tone instead of the camera and microphone, offered as two
    // cameras ("test-camera-0", "test-camera-1") and one microphone.
    bool testSources = false;
    // When not empty, ICE gathers on these local addresses only (tests: "127.0.0.1").
    QStringList localAddresses;
    // Plays the peer's audio on the default output; off: it is decoded and dropped.
    bool playAudio = true;
    int width = 640;
    int height = 480;
    int fps = 30;
};

// The configuration's "iceServers" as webrtcbin takes them: the first STUN server as
// "stun://host:port", every TURN server with its credentials as "turn(s)://user:pass@host:port",
// the credentials percent-encoded so that they cannot change where the URI points. Blanks
// around a URL are trimmed; a URL that cannot be used (no host, blanks or "@" inside, another
// scheme, TURN without credentials) is skipped.
struct WebrtcbinIceServers {
    QString stun;
    QStringList turn;
};
TAVRO_WEBRTC_EXPORT WebrtcbinIceServers webrtcbinIceServers(const QVariantList &servers);

// The platform over GStreamer: capture pipelines for local tracks, one webrtcbin pipeline per
// peer connection (VP8 + Opus, max-bundle, libnice), every GStreamer callback queued to the
// thread that created the platform.
TAVRO_WEBRTC_EXPORT std::unique_ptr<MediaPlatform> createGstPlatform(GstPlatformOptions options);

} // namespace tavro::webrtc
