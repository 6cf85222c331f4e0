#include "admin_admins.h"

#include "admin_accounts.h"
#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/errors.h"

namespace tavro {

using namespace adminaccounts;

namespace {

QString field(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

AdminAdminsState::AdminAdminsState(QObject *parent)
    : QObject(parent)
{
}

void AdminAdminsState::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    _auth = auth;
    Q_EMIT authChanged();
    if (_auth)
        load();
}

void AdminAdminsState::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
}

QVariantList AdminAdminsState::admins() const
{
    QVariantList rows;
    for (const QJsonObject &admin : _admins) {
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), field(admin, "public_id")},
            {QStringLiteral("name"), field(admin, "display_name")},
            {QStringLiteral("official"), admin.value(QLatin1String("official")).toBool(false)},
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
            {QStringLiteral("publicId"), field(user, "public_id")},
            {QStringLiteral("name"), field(user, "display_name")},
        });
    }
    return rows;
}

QVariantMap AdminAdminsState::changePrompt(const QString &publicId, bool grant) const
{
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

void AdminAdminsState::change(const QString &publicId, bool grant)
{
    spawn(_change(publicId, grant));
}

QCoro::Task<void> AdminAdminsState::_load()
{
    const quint64 generation = ++_loadGeneration;
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminAdminsState> self(this);
    const QString path = QStringLiteral("/admin-api/r3w8n/admins");
    QList<QJsonObject> admins;
    QString error;
    try {
        admins = objectList(co_await auth->authorized(HttpMethod::Get, path), QStringLiteral("admins"));
    } catch (...) {
        error = userText(std::current_exception(), tavro::errorText(std::current_exception()));
    }
    if (!self || generation != _loadGeneration)
        co_return;
    if (error.isNull())
        _admins = std::move(admins);
    else
        _error = error;
    Q_EMIT changed();
}

QCoro::Task<void> AdminAdminsState::_search()
{
    const quint64 generation = ++_searchGeneration;
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminAdminsState> self(this);
    const QString path = QStringLiteral("/admin-api/r3w8n/users?q=") + queryComponent(_query);
    QList<QJsonObject> results;
    QString error;
    try {
        results = objectList(co_await auth->authorized(HttpMethod::Get, path), QStringLiteral("users"));
    } catch (...) {
        error = userText(std::current_exception(), tavro::errorText(std::current_exception()));
    }
    if (!self || generation != _searchGeneration)
        co_return;
    if (!error.isNull()) {
        Q_EMIT noticeRequested(error); // the results stay as they were
        co_return;
    }
    _results = std::move(results);
    Q_EMIT changed();
}

QCoro::Task<void> AdminAdminsState::_change(QString publicId, bool grant)
{
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminAdminsState> self(this);
    const QString path = grant ? QStringLiteral("/admin-api/r3w8n/admins/grant") : QStringLiteral("/admin-api/r3w8n/admins/revoke");
    const std::optional<JsonBody> body = adminBody(publicId);
    QString error;
    try {
        co_await auth->authorized(HttpMethod::Post, path, body);
    } catch (...) {
        error = userText(std::current_exception(), tavro::errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!error.isNull()) {
        Q_EMIT noticeRequested(error);
        co_return;
    }
    co_await _load();
}

} // namespace tavro
