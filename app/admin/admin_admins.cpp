/*
 * Keeps two independent lists for the administrators page: the administrators and the results of a
 * user search. The invokable methods only spawn coroutines, which send the request, replace their
 * list when the answer is good and leave it alone otherwise. List loads are numbered by
 * beginLoad(), searches by their own counter, so neither kind makes the other stale. A successful
 * role change runs the list load again.
 */
#include "admin_admins.h"

#include "admin_accounts.h"
#include "core/async.h"

namespace tavro {

using namespace adminaccounts;

AdminAdminsState::AdminAdminsState(QObject *parent)
    : R3W8NPageBase(parent)
{
}

void AdminAdminsState::opened()
{
    load();
}

void AdminAdminsState::setQuery(const QString &query)
{
    // Setting the same text again emits nothing. A new text does not search by itself; search()
    // reads it later.
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
}

QVariantList AdminAdminsState::admins() const
{
    QVariantList rows;
    // Rows are built afresh on each read. A super administrator gets revocable = false, so
    // revoking is meant only for the ordinary ones.
    for (const QJsonObject &admin : _admins) {
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), publicIdOf(admin)},
            {QStringLiteral("name"), displayNameOf(admin)},
            {QStringLiteral("official"), flagOf(admin, "official")},
            {QStringLiteral("subtitle"), adminSubtitle(admin)},
            {QStringLiteral("revocable"), !isSuper(admin)},
        });
    }
    return rows;
}

QVariantList AdminAdminsState::candidates() const
{
    QVariantList rows;
    for (const QJsonObject &user : _results) {
        if (hasAdminRole(user))
            continue;
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), publicIdOf(user)},
            {QStringLiteral("name"), displayNameOf(user)},
        });
    }
    return rows;
}

QVariant AdminAdminsState::changePrompt(const QString &publicId, bool grant) const
{
    // The administrator prompts name the account by its public id alone, so no display name is
    // looked up.
    return promptMap(grant ? Change::GrantAdmin : Change::RevokeAdmin, publicId, QString());
}

void AdminAdminsState::load()
{
    spawn(_load());
}

void AdminAdminsState::search()
{
    spawn(_search());
}

void AdminAdminsState::changeRole(const QString &publicId, bool grant)
{
    spawn(_change(publicId, grant));
}

QCoro::Task<void> AdminAdminsState::_load()
{
    const std::optional<quint64> generation = beginLoad();
    const QString path = QStringLiteral("admins");
    const std::optional<JsonBody> noBody;
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, path, noBody, generation);
    if (!answer)
        co_return;
    // The reply is dereferenced only after ok(); a failed load leaves the previous administrators
    // in place.
    if (answer->ok())
        _admins = replyList(*answer->reply, QLatin1String("admins"));
    // A failure stays shown until the page closes; a later list does not take it back.
    endLoad(answer->ok() ? _error : answer->error);
}

QCoro::Task<void> AdminAdminsState::_search()
{
    // Taken before the first suspension, so a later search makes this one stale. With two searches
    // running as 1 and 2, the answer to 1 finds the counter at 2 and is dropped, whichever arrives
    // first.
    const quint64 generation = ++_searchGeneration;
    const QString path = QStringLiteral("users?q=") + consoleQuery(_query);
    const std::optional<JsonBody> noBody;
    const std::optional<quint64> anyLoad;
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, path, noBody, anyLoad);
    if (!answer || generation != _searchGeneration)
        co_return; // the page has gone, or a newer search runs
    if (!answer->ok()) {
        Q_EMIT snack(answer->error); // the results stay as they were
        co_return;
    }
    _results = replyList(*answer->reply, QLatin1String("users"));
    Q_EMIT changed();
}

// publicId is taken by value because the coroutine can outlive the string that changeRole() was
// given a reference to. A change that reports false skips the reload.
QCoro::Task<void> AdminAdminsState::_change(QString publicId, bool grant)
{
    const QString path = grant ? QStringLiteral("admins/grant") : QStringLiteral("admins/revoke");
    const QList<JsonBody::Field> fields{{QStringLiteral("public_id"), publicId}};
    if (co_await change(path, fields))
        co_await _load();
}

} // namespace tavro
