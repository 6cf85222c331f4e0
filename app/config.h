#pragma once

#include <QString>

namespace tavro {

// Settings compiled into the application library.
struct AppConfig {
    // HTTPS base of the server's REST interface, ending in "/api" with no trailing slash.
    // Chosen at build time through the CMake cache variable TAVRO_API_BASE; a development build
    // (TAVRO_DEV_BUILD) may name a loopback server in TAVRO_TEST_API_BASE.
    static QString apiBase();
    // Client version and platform word; both go into the client headers, the version query
    // and the sign-in bodies. The server's contract knows this client as "windows".
    static QString appVersion();
    static QString appPlatform();
    // When this library was built, for the diagnostics and the settings page.
    static QString buildStamp();
};

} // namespace tavro
