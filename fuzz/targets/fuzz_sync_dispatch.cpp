// The sync event dispatch of a signed-in social controller: every input arrives as a text
// frame on its live socket and as the body of the next sync page. Every other request is
// answered at once (its list route, or a refusal), so nothing of one input waits into the next.
#include "fuzz_input.h"

#include "realtime_fixture.h"
#include "test_helpers.h"

#include "core/async.h"

#include <QCoreApplication>

namespace {

using namespace tavro;
using namespace tavro::test;

class Session {
public:
    Session()
    {
        // Every request is answered: its route, the sync page under test, or a refusal.
        fixture.transport->setHandler([this](const HttpRequest &r) -> std::optional<HttpResponse> {
            const QString key = SocialFixture::keyOf(r);
            if (key.startsWith(QLatin1String("GET /sync?"))) {
                HttpResponse page = FakeTransport::json(200, {});
                page.body = syncPage;
                return page;
            }
            if (auto it = fixture.routes.find(key); it != fixture.routes.end())
                return (*it)(r);
            return FakeTransport::json(404, apiError(QStringLiteral("not_found")));
        });
        reconnect();
    }

    void feed(const QByteArray &input)
    {
        if (!fixture.socket() || !fixture.socket()->isOpen())
            reconnect();
        syncPage = input;
        fixture.socket()->deliverText(QString::fromUtf8(input));
        spawn(fixture.social->syncOnce());
        settle();
    }

private:
    void reconnect()
    {
        spawn(fixture.social->connectSocket());
        settle();
        if (fixture.socket() && fixture.socket()->isOpen())
            fixture.hello();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    RealtimeFixture fixture;
    QByteArray syncPage = QByteArrayLiteral("{\"events\":[]}");
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_sync_dispatch";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Session session;
    session.feed(tavro::fuzz::bytesOf(data, size).toByteArray());
    return 0;
}
