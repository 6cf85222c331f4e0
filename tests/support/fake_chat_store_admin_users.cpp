// The console's account routes: searching users, banning and unbanning, the administrator list
// with grant and revoke, and the official verification. They sit behind onConsole() (an
// administrator role); granting and revoking also need "super". Every change wants
// "confirm": true. A ban ends the account's sessions and refuses its sign-ins; a revoked
// administrator is signed out at once.
#include "fake_chat_store.h"

#include "chat_store_replies.h"

#include <QJsonArray>
#include <QUrl>

#include <algorithm>

namespace tavro::test {

namespace {

// The search text of "?q=": "+" stands for a space, the rest is percent-encoded.
QString searchText(const RecordedRequest &request)
{
    // Read still encoded, so that a literal "+" can be told from an encoded one: "a%2Bb+c" becomes
    // "a%2Bb c" and then "a+b c". Decoding first would turn both into spaces.
    QString raw = request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyEncoded);
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(raw.toUtf8()).trimmed();
}

// Returned before the target account is looked up, so an unconfirmed request gets this reply even
// for an unknown user.
FakeReply unconfirmed()
{
    return refused(400, "confirm_required", QStringLiteral("请确认后再操作。"));
}

} // namespace

// Sets the mark directly, without the role and confirmation the route asks for. An unknown public
// id aborts the test program.
void FakeChatStore::setOfficial(const QString &publicId, bool official)
{
    Account *a = account(publicId);
    if (!a)
        qFatal("no account %s", qPrintable(publicId));
    a->official = official;
}

// An unknown account also gives false, so false alone doesn't show that the account exists.
bool FakeChatStore::isBanned(const QString &publicId)
{
    const Account *a = account(publicId);
    return a && a->banned;
}

bool FakeChatStore::isOnline(const Account &account) const
{
    // One session that is signed in and still connected is enough. The owner may be held as public
    // id or account id, so both are compared, and a session without a socket is passed over before
    // its state is read.
    for (const auto &session : _server.sessions()) {
        if (session->authenticated && session->socket && session->socket->state() == QAbstractSocket::ConnectedState &&
            (session->owner == account.publicId || session->owner == account.id))
            return true;
    }
    return false;
}

QJsonObject FakeChatStore::consoleUser(const Account &account) const
{
    // "status" is derived from the same flag as "banned", so the two can't disagree. An account
    // without a role sends null for "admin_role", not an empty string.
    return QJsonObject{{"public_id", account.publicId},
                       {"display_name", account.displayName},
                       {"banned", account.banned},
                       {"status", account.banned ? QStringLiteral("已停用") : QStringLiteral("正常")},
                       {"online", isOnline(account)},
                       {"admin_role", account.adminRole.isEmpty() ? QJsonValue() : QJsonValue(account.adminRole)},
                       {"official", account.official}};
}

QJsonArray FakeChatStore::searchUsers(const QString &text) const
{
    // Holds pointers into _accounts, which stay good because nothing changes the accounts before
    // the list is built.
    QList<const Account *> found;
    for (const Account &a : _accounts) {
        if (text.isEmpty() || a.publicId.contains(text, Qt::CaseInsensitive) ||
            a.displayName.contains(text, Qt::CaseInsensitive))
            found.append(&a);
    }
    // Sorted before the cut, so the 50 users sent are the first by public id rather than an
    // arbitrary 50. The reply doesn't tell that more matched.
    std::sort(found.begin(), found.end(), [](const Account *x, const Account *y) { return x->publicId < y->publicId; });
    QJsonArray users;
    for (const Account *a : found.mid(0, 50))
        users.append(consoleUser(*a));
    return users;
}

void FakeChatStore::addAdminUserRoutes()
{
    onConsole("GET", "users", [this](Call &c) {
        return FakeReply::json(200, QJsonObject{{"users", searchUsers(searchText(c.http))}});
    });

    onConsole("POST", "users/ban", [this](Call &c) {
        // Compared as a JSON value: the text "true", the number 1 and a missing field all count as
        // unconfirmed.
        if (c.body.value("confirm") != QJsonValue(true))
            return unconfirmed();
        Account *target = account(c.body.value("public_id").toString());
        if (!target)
            return refused(404, "user_not_found", QStringLiteral("用户不存在。"));
        // toBool() would read a missing or mistyped field as false and quietly lift a ban, so the
        // type is checked first.
        if (!c.body.value("banned").isBool())
            return refused(400, "invalid_request", QStringLiteral("请求无效。"));
        // Compared by address, which relies on account() and c.user pointing at the same stored
        // entry.
        if (target == c.user)
            return refused(400, "invalid_request", QStringLiteral("不能封禁自己的账号。"));
        // Sessions are ended on a ban alone; lifting one just clears the flag. Repeating either
        // request is answered with ok again.
        target->banned = c.body.value("banned").toBool();
        if (target->banned)
            endSessions(target->publicId);
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });

    onConsole("GET", "admins", [this](Call &) {
        QList<const Account *> admins;
        for (const Account &a : _accounts)
            if (!a.adminRole.isEmpty())
                admins.append(&a);
        // Super administrators first, then by public id.
        std::sort(admins.begin(), admins.end(), [](const Account *x, const Account *y) {
            const bool xs = x->adminRole == QLatin1String("super");
            const bool ys = y->adminRole == QLatin1String("super");
            // The role decides only when exactly one of the two is "super"; otherwise the public
            // id does. A super "zoe" comes before an admin "adam".
            return xs != ys ? xs : x->publicId < y->publicId;
        });
        QJsonArray list;
        for (const Account *a : admins)
            list.append(QJsonObject{{"public_id", a->publicId},
                                    {"display_name", a->displayName},
                                    {"role", a->adminRole},
                                    {"official", a->official}});
        return FakeReply::json(200, QJsonObject{{"admins", list}});
    });

    // Wraps a change in the checks shared by grant and revoke: role, confirmation, then target.
    // The change therefore gets an existing account by reference and needs no null check. c.user
    // was already checked by onConsole().
    const auto onSuper = [this](const QString &pattern, std::function<FakeReply(Call &, Account &)> change) {
        onConsole("POST", pattern, [change = std::move(change), this](Call &c) {
            if (c.user->adminRole != QLatin1String("super"))
                return refused(403, "forbidden", QStringLiteral("只有超级管理员可以开通或取消管理员。"));
            if (c.body.value("confirm") != QJsonValue(true))
                return unconfirmed();
            Account *target = account(c.body.value("public_id").toString());
            if (!target)
                return refused(404, "user_not_found", QStringLiteral("用户不存在。"));
            return change(c, *target);
        });
    };
    // Gives the "admin" role only, so no one becomes "super" here. An account with another role,
    // such as "ops", is refused rather than changed.
    onSuper(QStringLiteral("admins/grant"), [](Call &, Account &target) {
        if (!target.adminRole.isEmpty())
            return refused(409, "already_admin", QStringLiteral("该用户已经是管理员。"));
        target.adminRole = QStringLiteral("admin");
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });
    onSuper(QStringLiteral("admins/revoke"), [this](Call &, Account &target) {
        if (target.adminRole.isEmpty())
            return refused(404, "not_admin", QStringLiteral("该用户不是管理员。"));
        // This also keeps callers from revoking themselves, since whoever gets this far is
        // "super".
        if (target.adminRole == QLatin1String("super"))
            return refused(403, "forbidden", QStringLiteral("不能取消超级管理员。"));
        // Clearing the role already closes the console to the account; ending the sessions signs
        // it out of the chat service as well.
        target.adminRole.clear();
        endSessions(target.publicId);
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });

    // The same search as "users", so it also finds accounts not yet verified; the "official" field
    // tells them apart.
    onConsole("GET", "official", [this](Call &c) {
        return FakeReply::json(200, QJsonObject{{"users", searchUsers(searchText(c.http))}});
    });

    onConsole("POST", "official", [this](Call &c) {
        if (c.body.value("confirm") != QJsonValue(true))
            return unconfirmed();
        Account *target = account(c.body.value("public_id").toString());
        if (!target)
            return refused(404, "user_not_found", QStringLiteral("用户不存在。"));
        // As with a ban, a missing or mistyped field must not pass for false, which would remove
        // the mark.
        if (!c.body.value("verified").isBool())
            return refused(400, "invalid_request", QStringLiteral("请求无效。"));
        target->official = c.body.value("verified").toBool();
        return FakeReply::json(200, QJsonObject{{"ok", true}});
    });
}

} // namespace tavro::test
