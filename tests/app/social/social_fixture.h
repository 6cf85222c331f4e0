/*
 * Gives tests a signed-in social controller whose REST traffic is answered from a table of routes.
 * The constructor installs the transport handler, signs in, fills the table with empty answers and
 * then builds the controller, so its list requests find a route. The handler looks up the table at
 * request time, so a route set later counts from the next request on.
 */
#pragma once

#include "../auth/auth_fixture.h"
#include "social/social_controller.h"

#include <QJsonArray>

namespace tavro::test {

inline QJsonObject apiError(const QString &code)
{
    return QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "refused: " + code}}}};
}

// An empty lastAt leaves out both last_at and last_message. A prefs argument left out is a JSON
// null and is still inserted; an undefined value leaves the key out.
inline QJsonObject conversationJson(const QString &id, const QString &lastAt = {}, const QJsonValue &prefs = {})
{
    QJsonObject o{{"id", id}, {"title", "title " + id}};
    if (!lastAt.isEmpty()) {
        o.insert("last_at", lastAt);
        o.insert("last_message", QJsonObject{{"id", "m-" + id}, {"body", "hi"}, {"created_at", lastAt}});
    }
    if (!prefs.isUndefined())
        o.insert("preferences", prefs);
    return o;
}

// A signed-in account controller and one social controller over it. Routes are keyed by
// method, path and query ("GET /friends/requests?box=inbox"); a route that is not set is
// held open. Every list answers with an empty list until a test says otherwise.
struct SocialFixture : AuthFixture {
    QTemporaryDir temp;
    std::unique_ptr<SocialController> social;
    std::unique_ptr<QSignalSpy> socialChanges;

    static inline const QStringList kListRoutes{
        "GET /friends", "GET /friends/requests?box=inbox", "GET /conversations",
        "GET /friends/requests/unread-count", "GET /friends/requests?box=outbox", "GET /blocks",
        "GET /auth/announcements"};

    // Held requests end while the controller still lives (AuthFixture would end them later).
    ~SocialFixture()
    {
        // With the table empty, a request sent in reaction to a failed one finds no route and gets
        // no normal answer during the teardown.
        routes.clear();
        if (auth)
            transport->failUntilIdle();
    }

    SocialFixture()
    {
        transport->setHandler([this](const HttpRequest &r) -> std::optional<HttpResponse> {
            if (auto it = routes.find(keyOf(r)); it != routes.end())
                return (*it)(r);
            return std::nullopt;
        });
        signIn();
        reply("GET /auth/me", 200, me());
        reply("GET /friends", 200, {{"friends", QJsonArray()}});
        reply("GET /friends/requests?box=inbox", 200, {{"requests", QJsonArray()}});
        reply("GET /friends/requests?box=outbox", 200, {{"requests", QJsonArray()}});
        reply("GET /conversations", 200, {{"conversations", QJsonArray()}});
        reply("GET /friends/requests/unread-count", 200, {{"unread", 0}});
        reply("GET /blocks", 200, {{"blocks", QJsonArray()}});
        reply("GET /auth/announcements", 200, {{"announcements", QJsonArray()}});
        reply("GET /chat/retention", 200, {{"cutoff_at", QJsonValue()}});
        reply("GET /calls/pending", 200, {{"calls", QJsonArray()}});
        social = makeController();
        socialChanges = std::make_unique<QSignalSpy>(social.get(), &SocialController::changed);
    }

    std::unique_ptr<SocialController> makeController()
    {
        return std::make_unique<SocialController>(
            *auth, nullptr, SocialController::Dependencies{&clock, home.path() + "/drafts", temp.path(), &diagnostics});
    }

    static QString keyOf(const HttpRequest &r)
    {
        // Cuts the first four characters of the path, so "/api/friends" becomes "/friends". Path
        // and query stay percent-encoded, and a route key must be written the same way.
        QString key = QString::fromLatin1(r.method) + ' ' + r.url.path(QUrl::FullyEncoded).mid(4);
        if (r.url.hasQuery())
            key += '?' + r.url.query(QUrl::FullyEncoded);
        return key;
    }
    int sent(const QString &key) const
    {
        int n = 0;
        for (const auto &r : transport->requests())
            n += keyOf(r) == key;
        return n;
    }
    void replyConversations(const QJsonArray &entries) { reply("GET /conversations", 200, {{"conversations", entries}}); }

    void reload()
    {
        // The event loop is not turned here, so the refresh has to finish at once. A list route
        // that is held makes this check fail.
        auto done = observe(social->refreshLists());
        QVERIFY(done->done);
    }
};

} // namespace tavro::test
