// The administrator console of the chat service: the session, message records, transcripts
// and attachment bytes. Every console route goes through onConsole(), which lets only accounts
// with an administrator role through: the server decides, whatever the client shows.
#include "fake_chat_store.h"

#include "chat_store_replies.h"

namespace tavro::test {

namespace {

const QString kConsolePrefix = QStringLiteral("/admin-api/r3w8n/");

} // namespace

void FakeChatStore::setAdminRole(const QString &publicId, const QString &role)
{
    Account *a = account(publicId);
    Q_ASSERT(a);
    a->adminRole = role;
}

void FakeChatStore::onConsole(const QByteArray &method, const QString &pattern, Handler handler)
{
    on(method, kConsolePrefix + pattern, Access::User, [handler = std::move(handler)](Call &c) {
        static const QStringList roles{QStringLiteral("super"), QStringLiteral("admin"), QStringLiteral("ops")};
        if (!c.user || !roles.contains(c.user->adminRole))
            return refused(403, "forbidden", QStringLiteral("没有管理权限。"));
        return handler(c);
    });
}

void FakeChatStore::addAdminRoutes()
{
    onConsole("GET", "session", [](Call &c) {
        return FakeReply::json(200, QJsonObject{{"role", c.user->adminRole}, {"public_id", c.user->publicId}});
    });
}

} // namespace tavro::test
