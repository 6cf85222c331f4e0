#pragma once

#include "auth/auth_controller.h"
#include "auth/session_store.h"
#include "diagnostics/startup_diagnostics.h"
#include "fake_transport.h"
#include "manual_clock.h"
#include "test_helpers.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tavro::test {

// A session store whose reads and writes can be made to fail or lie, over the real files.
class ScriptedStore : public SessionStore {
public:
    QHash<QString, QString> lies;        // key -> value read instead of the file's
    QSet<QString> unreadable;            // keys whose read fails
    bool failSave = false;

    void saveSession(const QString &access, const QString &refresh, const QString &publicId,
                     const std::optional<QString> &deviceId, const std::optional<QString> &deviceRelogin) override
    {
        if (failSave)
            throw StateError(QStringLiteral("DPAPI operation failed"));
        SessionStore::saveSession(access, refresh, publicId, deviceId, deviceRelogin);
    }
    std::optional<QString> readKey(const QString &key) override
    {
        if (unreadable.contains(key))
            throw StateError(QStringLiteral("DPAPI operation failed"));
        if (lies.contains(key))
            return lies.value(key);
        return SessionStore::readKey(key);
    }
};

// One account controller over a fake transport, a manual clock, a private staging folder,
// status file and key folder.
struct AuthFixture {
    QTemporaryDir home;
    ManualClock clock;
    StartupDiagnostics diagnostics{&clock};
    FakeTransport *transport = new FakeTransport;
    ScriptedStore *store = new ScriptedStore;
    QHash<QString, std::function<std::optional<HttpResponse>(const HttpRequest &)>> routes;
    std::unique_ptr<AuthController> auth;
    std::unique_ptr<QSignalSpy> changes;

    AuthFixture()
    {
        qputenv("LOCALAPPDATA", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("TAVRO_STATUS_FILE", (home.path() + "/status/acceptance-status.txt").toUtf8());
        transport->setHandler([this](const HttpRequest &r) -> std::optional<HttpResponse> {
            const QString key = QString::fromLatin1(r.method) + ' ' + r.url.path(QUrl::FullyEncoded).mid(QStringLiteral("/api").size());
            if (auto it = routes.find(key); it != routes.end())
                return (*it)(r);
            return std::nullopt; // held open
        });
        auth = std::make_unique<AuthController>(AuthController::Dependencies{
            QStringLiteral("https://chat.example.test/api"), std::unique_ptr<HttpTransport>(transport), &clock,
            std::unique_ptr<SessionStore>(store), &diagnostics});
        changes = std::make_unique<QSignalSpy>(auth.get(), &AuthController::changed);
    }

    // Requests a test held open are failed while the controller still lives, so their
    // operations end instead of waiting on past the test. The transport belongs to the
    // controller's client: a test that destroyed the controller has nothing left to end.
    ~AuthFixture()
    {
        routes.clear();
        if (auth)
            transport->failUntilIdle();
    }

    void reply(const QString &key, int status, const QJsonObject &body)
    {
        routes[key] = [=](const HttpRequest &) { return FakeTransport::json(status, body); };
    }
    void hold(const QString &key) { routes.remove(key); }

    QList<HttpRequest> requestsTo(const QString &path) const
    {
        QList<HttpRequest> out;
        for (const auto &r : transport->requests()) {
            if (r.url.path(QUrl::FullyEncoded) == "/api" + path)
                out.append(r);
        }
        return out;
    }
    static QJsonObject bodyOf(const HttpRequest &r) { return QJsonDocument::fromJson(r.body.value_or("")).object(); }

    QByteArray statusFile() const
    {
        QFile f(home.path() + "/status/acceptance-status.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    static QJsonObject tokens(const QString &access = "acc-1", const QString &refresh = "ref-1",
                              const QString &id = "u1", const QString &publicId = "alice")
    {
        return QJsonObject{{"access_token", access},
                           {"refresh_token", refresh},
                           {"account", QJsonObject{{"id", id}, {"public_id", publicId}}},
                           {"device", QJsonObject{{"id", "dev-1"}}},
                           {"device_relogin_secret", "relogin-1"}};
    }
    static QJsonObject me(const QString &id = "u1", const QString &publicId = "alice")
    {
        return QJsonObject{{"id", id}, {"public_id", publicId}, {"device_id", "dev-1"}};
    }
    static QJsonObject profile(const QString &name, const QString &revision, const QJsonValue &avatar = {})
    {
        QJsonObject o{{"display_name", name}, {"revision", revision}};
        if (!avatar.isUndefined() && !avatar.isNull())
            o.insert("avatar_png", avatar);
        return o;
    }

    // Signs in through a plain login and lets the background profile read finish.
    void signIn()
    {
        reply("POST /auth/login", 200, tokens());
        reply("GET /auth/profile", 200, profile("Alice", "r1"));
        auto ok = observe(auth->login("alice", "pw"));
        QVERIFY(ok->done && ok->value == true);
    }
};

} // namespace tavro::test
