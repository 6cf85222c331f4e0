#pragma once

#include "http_transport.h"

class QObject;

namespace tavro {

// Requests with a large body (upload chunks of several MiB) over a connection of their own.
//
// The platform HTTP client hands a request body to its network thread 16 KiB at a time, each
// piece asked for and copied through the thread that made the request: two thread hand-overs
// per 16 KiB bound an upload to a few tens of MB/s on any link and make it wait on a busy UI
// thread. Here the socket lives on the calling thread and takes the whole body at once; the
// kernel drains it as fast as the connection goes, and the thread only wakes when the socket
// can take more (each wake copies at most one socket buffer).
//
// One request per connection ("Connection: close"), HTTP/1.1, plain or TLS (certificates
// verified as by the platform client), never through a proxy: where a proxy applies, or TLS
// is missing, `canSendDirect` says no and the platform client takes the request.

// The smallest body worth a connection of its own.
inline constexpr qint64 kDirectBodyBytes = 256 * 1024;

bool canSendDirect(const HttpRequest &request);

// The contract of HttpTransport::send. `owner` keeps the exchange's socket: destroying it
// ends the request ("request abandoned").
QCoro::Task<HttpResponse> sendDirect(HttpRequest request, AbortPtr abort, QObject *owner);

} // namespace tavro
