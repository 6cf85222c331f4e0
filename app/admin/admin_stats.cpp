#include "admin_stats.h"

#include "admin_stats_text.h"
#include "auth/auth_controller.h"
#include "core/async.h"
#include "core/errors.h"

#include <QVariantMap>

namespace tavro {

const QString AdminStatsState::kMemoryPath = QStringLiteral("/admin-api/r3w8n/stats/memory");
const QString AdminStatsState::kStoragePath = QStringLiteral("/admin-api/r3w8n/stats/storage");

namespace {

const QJsonObject kNoReply;

} // namespace

AdminStatsState::AdminStatsState(QObject *parent)
    : QObject(parent)
{
}

void AdminStatsState::setAuth(AuthController *auth)
{
    if (_auth == auth)
        return;
    _auth = auth;
    Q_EMIT authChanged();
    if (_auth)
        load();
}

AdminStatsState::Phase AdminStatsState::phase() const
{
    if (!_error.isNull())
        return Phase::Failed;
    return _memory ? Phase::Shown : Phase::Loading;
}

QString AdminStatsState::overviewNote() const
{
    return adminstats::overviewNote(_memory.value_or(kNoReply));
}

QString AdminStatsState::identityLine() const
{
    return adminstats::identityLine(_memory.value_or(kNoReply));
}

QString AdminStatsState::sampledLine() const
{
    return adminstats::sampledLine(_memory.value_or(kNoReply));
}

QString AdminStatsState::containerLine() const
{
    const QJsonObject memory = _memory.value_or(kNoReply);
    return adminstats::containerLine(memory.value(QLatin1String("scope")).toString(), memory);
}

QString AdminStatsState::scopeNote() const
{
    return adminstats::scopeNote(_memory.value_or(kNoReply));
}

QVariantList AdminStatsState::rings() const
{
    QVariantList rows;
    for (const adminstats::Ring &ring : adminstats::rings(_memory.value_or(kNoReply))) {
        rows.append(QVariantMap{
            {QStringLiteral("title"), ring.title},
            {QStringLiteral("ratio"), ring.ratio ? QVariant(*ring.ratio) : QVariant()},
            {QStringLiteral("percent"), ring.percent},
            {QStringLiteral("value"), ring.value},
            {QStringLiteral("caption"), ring.caption},
        });
    }
    return rows;
}

QString AdminStatsState::containerCpuLine() const
{
    return adminstats::containerCpuLine(_memory.value_or(kNoReply));
}

QString AdminStatsState::networkText() const
{
    return adminstats::networkText(_memory.value_or(kNoReply));
}

QString AdminStatsState::requestsText() const
{
    return adminstats::requestsText(_memory.value_or(kNoReply));
}

QString AdminStatsState::trendCaption() const
{
    return adminstats::trendCaption(_memory.value_or(kNoReply));
}

QJsonArray AdminStatsState::trendPoints() const
{
    return adminstats::trendPoints(_memory.value_or(kNoReply));
}

bool AdminStatsState::trendReady() const
{
    return _memory && _memory->value(QLatin1String("trend_status")).toString() == QLatin1String("ready");
}

bool AdminStatsState::showsChart() const
{
    return trendPoints().size() > 1;
}

QVariantList AdminStatsState::ranking() const
{
    QVariantList rows;
    for (const adminstats::RankingRow &row : adminstats::rankingRows(_ranking)) {
        rows.append(QVariantMap{
            {QStringLiteral("title"), row.title},
            {QStringLiteral("usage"), row.usage},
            {QStringLiteral("fill"), row.fill},
        });
    }
    return rows;
}

void AdminStatsState::load()
{
    spawn(_load());
}

QCoro::Task<void> AdminStatsState::_load()
{
    const quint64 generation = ++_generation;
    QPointer<AuthController> auth = _auth;
    if (!auth)
        co_return;
    QPointer<AdminStatsState> self(this);
    QJsonObject memory;
    QJsonObject storage;
    QString error;
    try {
        const QString memoryPath = kMemoryPath;
        memory = co_await auth->authorized(HttpMethod::Get, memoryPath);
        if (!auth)
            co_return;
        const QString storagePath = kStoragePath;
        storage = co_await auth->authorized(HttpMethod::Get, storagePath);
    } catch (...) {
        error = userText(std::current_exception(), tavro::errorText(std::current_exception()));
    }
    if (!self || generation != _generation)
        co_return; // the page went away, or a newer load runs
    if (error.isNull()) {
        _memory = memory;
        const QJsonValue ranking = storage.value(QLatin1String("ranking"));
        _ranking = ranking.isArray() ? ranking.toArray() : QJsonArray();
    } else {
        _error = error;
    }
    Q_EMIT changed();
}

} // namespace tavro
