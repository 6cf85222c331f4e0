#pragma once

#include "fake_realtime.h"
#include "social_fixture.h"

namespace tavro::test {

inline QJsonObject syncEvent(qint64 id, const QString &type, const QJsonObject &extra = {})
{
    QJsonObject e = extra;
    e.insert("id", id);
    e.insert("type", type);
    return e;
}

// `count` events of `type` with ids first, first + 1, ...
inline QJsonArray eventRun(qint64 first, int count, const QString &type = "read")
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(syncEvent(first + i, type));
    return out;
}

// A signed-in social controller whose socket sessions are fakes the test drives. The ticket
// request and the first sync page answer at once; every other sync page is held unless set.
struct RealtimeFixture : SocialFixture {
    FakeRealtimeConnector *connector = new FakeRealtimeConnector;
    int ticketNumber = 0;

    RealtimeFixture()
    {
        social.reset();
        social = std::make_unique<SocialController>(
            *auth, nullptr,
            SocialController::Dependencies{&clock, home.path() + "/drafts", temp.path(), &diagnostics,
                                           std::unique_ptr<RealtimeConnector>(connector)});
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
        routes["POST /ws/ticket"] = [this](const HttpRequest &) {
            return FakeTransport::json(200, {{"ticket", QStringLiteral("t-%1").arg(++ticketNumber)}});
        };
        replySync(0, {});
    }

    void replySync(qint64 after, const QJsonArray &events)
    {
        reply(QStringLiteral("GET /sync?after=%1").arg(after), 200, {{"events", events}});
    }
    int syncRequests() const
    {
        int n = 0;
        for (const auto &r : transport->requests())
            n += r.url.path().endsWith("/sync");
        return n;
    }
    int attempts() const { return sent("POST /ws/ticket"); }
    FakeRealtimeSocket *socket() const { return connector->last(); }

    void hello(const QString &auth = "ticket") { socket()->deliver({{"type", "hello"}, {"auth", auth}}); }

    // Starts a connection attempt and lets the server accept it.
    void connectLive()
    {
        spawn(social->connectSocket());
        QVERIFY(socket());
        hello();
        QVERIFY(social->session()->socketConnected());
    }

    int diagnosticsCount(const QString &name) const
    {
        int n = 0;
        for (const auto &e : diagnostics.events())
            n += e.name() == name;
        return n;
    }
    QString lastDiagnosticsDetail(const QString &name) const
    {
        QString detail;
        for (const auto &e : diagnostics.events()) {
            if (e.name() == name)
                detail = e.detail();
        }
        return detail;
    }
};

} // namespace tavro::test
