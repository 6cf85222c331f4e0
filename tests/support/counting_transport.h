#pragma once

#include "api/http_factory.h"
#include "api/http_transport.h"

#include <QScopeGuard>

#include <memory>

namespace tavro::test {

// The real network transport, counting the requests on their way in `open`: a test waits for
// none before the client that sent them goes, so that no work of the client is left waiting
// on a reply.
class CountingTransport final : public HttpTransport {
public:
    explicit CountingTransport(std::shared_ptr<int> open)
        : _inner(createHttpClient())
        , _open(std::move(open))
    {
    }

    QCoro::Task<HttpResponse> send(HttpRequest request, AbortPtr abort) override
    {
        ++*_open;
        const auto done = qScopeGuard([open = _open] { --*open; });
        HttpResponse response = co_await _inner->send(std::move(request), std::move(abort));
        co_return response;
    }

private:
    std::unique_ptr<HttpTransport> _inner;
    std::shared_ptr<int> _open;
};

} // namespace tavro::test
