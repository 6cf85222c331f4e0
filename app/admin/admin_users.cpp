#include "admin_users.h"

#include "admin_accounts.h"
#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/errors.h"

namespace tavro {

using namespace adminaccounts;

AdminUsersState::AdminUsersState(QObject *parent)
    : QObject(parent)
{
}

void AdminUsersState::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    _auth = auth;
    Q_EMIT authChanged();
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
    if (_loading)
        return Phase::Loading;
    return _error.isNull() ? Phase::Rows : Phase::Failed;
}

QVariantList AdminUsersState::users() const
{
    QVariantList rows;
    for (const QJsonObject &user : _users) {
        const bool banned = user.value(QLatin1String("banned")).toBool(false);
        rows.append(QVariantMap{
            {QStringLiteral("publicId"), user.value(QLatin1String("public_id")).toString()},
            {QStringLiteral("name"), user.value(QLatin1String("display_name")).toString()},
            {QStringLiteral("subtitle"), userSubtitle(user)},
            {QStringLiteral("banned"), banned},
            {QStringLiteral("action"), banned ? QStringLiteral("解除") : QStringLiteral("封禁")},
        });
    }
    return rows;
}

QVariantMap AdminUsersState::banPrompt(const QString &publicId, bool banned) const
{
    QString name;
    for (const QJsonObject &user : _users)
        if (user.value(QLatin1String("public_id")).toString() == publicId)
            name = user.value(QLatin1String("display_name")).toString();
    return promptMap(banned ? Change::Ban : Change::Unban, publicId, name);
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
    const quint64 generation = ++_generation;
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    _loading = true;
    Q_EMIT changed();
    QPointer<AdminUsersState> self(this);
    const QString path = QStringLiteral("/admin-api/r3w8n/users?q=") + queryComponent(_query);
    QList<QJsonObject> users;
    QString error;
    try {
        users = objectList(co_await auth->authorized(HttpMethod::Get, path), QStringLiteral("users"));
    } catch (...) {
        error = userText(std::current_exception(), tavro::errorText(std::current_exception()));
    }
    if (!self || generation != _generation)
        co_return; // the page went away, or a newer search runs
    if (error.isNull()) {
        _users = std::move(users);
        _error = QString();
    } else {
        _error = error;
    }
    _loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> AdminUsersState::_ban(QString publicId, bool banned)
{
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminUsersState> self(this);
    const QString path = QStringLiteral("/admin-api/r3w8n/users/ban");
    const std::optional<JsonBody> body = banBody(publicId, banned);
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
