/*
 * Keeps the search text and the accounts last found, and turns them into rows for the page.
 * Searches and ban changes run as coroutines over the base class's request() and change(). A
 * successful change searches again, so the rows show the server's state and not a local guess.
 */
#include "admin_users.h"

#include "admin_accounts.h"
#include "core/async.h"

namespace tavro {

using namespace adminaccounts;

AdminUsersState::AdminUsersState(QObject *parent)
    : R3W8NPageBase(parent)
{
}

void AdminUsersState::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
}

AdminUsersState::Phase AdminUsersState::phase() const
{
    // Tested before the error, because beginLoad() leaves the old error in place: a search after a
    // failed one shows Loading, not Failed.
    if (_loading)
        return Phase::Loading;
    return _error.isNull() ? Phase::Rows : Phase::Failed;
}

QVariantList AdminUsersState::users() const
{
    QVariantList rows;
    for (const QJsonObject &user : _users) {
        const bool banned = flagOf(user, "banned");
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), publicIdOf(user)},
            {QStringLiteral("name"), displayNameOf(user)},
            {QStringLiteral("subtitle"), userSubtitle(user)},
            {QStringLiteral("banned"), banned},
            {QStringLiteral("action"), banned ? QStringLiteral("解除") : QStringLiteral("封禁")},
        });
    }
    return rows;
}

QVariant AdminUsersState::banPrompt(const QString &publicId, bool banned) const
{
    return promptMap(banned ? Change::Ban : Change::Unban, publicId, displayNameIn(_users, publicId));
}

void AdminUsersState::search()
{
    spawn(_load());
}

void AdminUsersState::ban(const QString &publicId, bool banned)
{
    spawn(_ban(publicId, banned));
}

QCoro::Task<void> AdminUsersState::_load()
{
    const std::optional<quint64> generation = beginLoad();
    const QString path = QStringLiteral("users?q=") + consoleQuery(_query);
    const std::optional<JsonBody> noBody;
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, path, noBody, generation);
    if (!answer)
        co_return; // the page has gone, or a newer search runs
    // A failed search leaves the earlier rows in _users; phase() then reports Failed.
    if (answer->ok())
        _users = replyList(*answer->reply, QLatin1String("users"));
    endLoad(answer->error);
}

QCoro::Task<void> AdminUsersState::_ban(QString publicId, bool banned)
{
    // The id is a by-value parameter because this coroutine can outlive the reference given to
    // ban().
    const QString path = QStringLiteral("users/ban");
    const QList<JsonBody::Field> fields{{QStringLiteral("public_id"), publicId}, {QStringLiteral("banned"), banned}};
    // False means that the failure was already reported or the page is gone, so no member may be
    // touched after it.
    if (co_await change(path, fields))
        co_await _load();
}

} // namespace tavro
