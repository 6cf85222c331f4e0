// What a 100 MB reply costs in memory. A JSON request (send) refuses it once its length or its
// received bytes pass the 32 MiB limit; a raw download (getBytes, no limit) reads it whole, as
// every request did before the limit. For each: the outcome, the body bytes the server got to
// write before the connection closed, and the process's peak and final resident memory.
#include "../resident_memory.h"
#include "api/api_client.h"
#include "api/http_factory.h"
#include "manual_clock.h"
#include "streaming_server.h"
#include "test_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <cstdio>

using namespace tavro;
using namespace tavro::test;
using tavro::bench::residentMiB;
using tavro::bench::resetPeak;

namespace {

constexpr qint64 kBodyBytes = 100'000'000;

template <typename T>
void measure(const char *name, StreamingReplyServer &server, std::function<QCoro::Task<T>(ApiClient &)> request)
{
    ManualClock clock;
    ApiClient api(server.apiBase(), createHttpClient(), &clock);
    resetPeak();
    const double before = residentMiB("VmRSS:");
    QString outcome;
    {
        auto out = observe(request(api));
        if (!QTest::qWaitFor([&] { return out->done; }, 60'000))
            outcome = QStringLiteral("still running");
        else if (const auto e = exceptionAs<ApiException>(out->error))
            outcome = QStringLiteral("refused: ") + e->code().value_or(QString());
        else if (out->error)
            outcome = QStringLiteral("failed: ") + errorText(out->error);
        else
            outcome = QStringLiteral("taken");
    }
    QTest::qWait(200); // let the connection close and deferred deletes run
    std::printf("%-36s %-22s sent %6.1f MB  peak %6.1f MiB (+%.1f)  after %6.1f MiB\n", name,
                qPrintable(outcome), server.bytesSent() / 1e6, residentMiB("VmHWM:"),
                residentMiB("VmHWM:") - before, residentMiB("VmRSS:"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("100 MB reply over loopback; limit %lld bytes\n", ApiClient::kMaxReplyBytes);
    {
        StreamingReplyServer server(kBodyBytes, true);
        measure<QJsonObject>("send, with Content-Length", server, [](ApiClient &api) {
            return api.send(HttpMethod::Get, QStringLiteral("/conversations"));
        });
    }
    {
        StreamingReplyServer server(kBodyBytes, false);
        measure<QJsonObject>("send, ended by the connection", server, [](ApiClient &api) {
            return api.send(HttpMethod::Get, QStringLiteral("/conversations"));
        });
    }
    {
        StreamingReplyServer server(kBodyBytes, true);
        measure<HttpResponse>("getBytes (no limit), for comparison", server, [](ApiClient &api) {
            QString none;
            return api.getBytes(QStringLiteral("/attachments/a"), none);
        });
    }
    return 0;
}
