#pragma once

#include "http_transport.h"

#include <memory>

class QNetworkAccessManager;

namespace tavro {

// The platform HTTP client with its defaults: no proxy, certificate or idle-time changes.
// TLS certificates are always verified.
std::unique_ptr<QNetworkAccessManager> createIoHttpClient();

// The transport ApiClient uses, over its own platform HTTP client.
std::unique_ptr<HttpTransport> createHttpClient();

} // namespace tavro
