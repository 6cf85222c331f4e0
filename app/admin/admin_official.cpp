#include "admin_official.h"

#include "admin_accounts.h"
#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/errors.h"

namespace tavro {

using namespace adminaccounts;

AdminOfficialState::AdminOfficialState(QObject *parent)
    : QObject(parent)
{
}

void AdminOfficialState::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    _auth = auth;
    Q_EMIT authChanged();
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
        const bool official = user.value(QLatin1String("official")).toBool(false);
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), user.value(QLatin1String("public_id")).toString()},
            {QStringLiteral("name"), user.value(QLatin1String("display_name")).toString()},
            {QStringLiteral("official"), official},
            {QStringLiteral("action"), official ? QStringLiteral("取消") : QStringLiteral("认证")},
        });
    }
    return rows;
}

QVariantMap AdminOfficialState::verifyPrompt(const QString &publicId, bool verified) const
{
    QString name;
    for (const QJsonObject &user : _users)
        if (user.value(QLatin1String("public_id")).toString() == publicId)
            name = user.value(QLatin1String("display_name")).toString();
    return promptMap(verified ? Change::GrantOfficial : Change::RemoveOfficial, publicId, name);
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
    const quint64 generation = ++_generation;
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminOfficialState> self(this);
    const QString path = QStringLiteral("/admin-api/r3w8n/official?q=") + queryComponent(_query);
    QList<QJsonObject> users;
    QString error;
    try {
        users = objectList(co_await auth->authorized(HttpMethod::Get, path), QStringLiteral("users"));
    } catch (...) {
        error = userText(std::current_exception(), tavro::errorText(std::current_exception()));
    }
    if (!self || generation != _generation)
        co_return;
    if (error.isNull())
        _users = std::move(users);
    _error = error;
    Q_EMIT changed();
}

QCoro::Task<void> AdminOfficialState::_set(QString publicId, bool verified)
{
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminOfficialState> self(this);
    const QString path = QStringLiteral("/admin-api/r3w8n/official");
    const std::optional<JsonBody> body = officialBody(publicId, verified);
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
