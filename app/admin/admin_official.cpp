/*
 * Searches accounts for the official-accounts page and sets or removes their verification.
 * search() and setVerified() only spawn coroutines: _load() fetches the list for the current
 * query, and _set() sends the change and, when it succeeds, runs _load() again. Rows and prompts
 * are derived from the list last loaded.
 */
#include "admin_official.h"

#include "admin_accounts.h"
#include "core/async.h"

namespace tavro {

using namespace adminaccounts;

AdminOfficialState::AdminOfficialState(QObject *parent)
    : R3W8NPageBase(parent)
{
}

void AdminOfficialState::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
}

QVariantList AdminOfficialState::users() const
{
    QVariantList rows;
    for (const QJsonObject &user : _users) {
        const bool official = flagOf(user, "official");
        // "action" names what a press would do, the opposite of the current state: an official
        // account offers "取消".
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), publicIdOf(user)},
            {QStringLiteral("name"), displayNameOf(user)},
            {QStringLiteral("official"), official},
            {QStringLiteral("action"), official ? QStringLiteral("取消") : QStringLiteral("认证")},
        });
    }
    return rows;
}

QVariant AdminOfficialState::verifyPrompt(const QString &publicId, bool verified) const
{
    // The name comes from the loaded list; for an id that is not in it, the text holds only the id
    // line.
    return promptMap(verified ? Change::GrantOfficial : Change::RemoveOfficial, publicId,
                     displayNameIn(_users, publicId));
}

void AdminOfficialState::search()
{
    spawn(_load());
}

void AdminOfficialState::setVerified(const QString &publicId, bool verified)
{
    spawn(_set(publicId, verified));
}

QCoro::Task<void> AdminOfficialState::_load()
{
    const std::optional<quint64> generation = beginLoad();
    // Reads the query at the time of the load, so the reload after a change uses the text as it is
    // then, even if it was edited since the last search.
    const QString path = QStringLiteral("official?q=") + consoleQuery(_query);
    const std::optional<JsonBody> noBody;
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, path, noBody, generation);
    if (!answer)
        co_return;
    if (answer->ok())
        _users = replyList(*answer->reply, QLatin1String("users"));
    endLoad(answer->error); // a good answer clears an earlier failure; a failure keeps the list
}

QCoro::Task<void> AdminOfficialState::_set(QString publicId, bool verified)
{
    // Granting and removing share one path; the "verified" field tells them apart.
    const QString path = QStringLiteral("official");
    const QList<JsonBody::Field> fields{{QStringLiteral("public_id"), publicId}, {QStringLiteral("verified"), verified}};
    if (co_await change(path, fields))
        co_await _load();
}

} // namespace tavro
