/*
 * Loads the console's statistics and offers them to the page as ready texts, rows and chart
 * points. _load() asks for the memory figures and then the storage figures, and stores both only
 * when both answers are good, so the page does not mix two loads. The getters hold no results of
 * their own: each one passes the stored reply to a formatter in adminstats.
 */
#include "admin_stats.h"

#include "admin_stats_text.h"
#include "core/async.h"

#include <QVariantMap>

namespace tavro {

namespace {

// Passed to the formatters until a first reply is stored, so the getters can be called at any
// time.
const QJsonObject kNoReply;

} // namespace

AdminStatsState::AdminStatsState(QObject *parent)
    : R3W8NPageBase(parent)
{
}

void AdminStatsState::opened()
{
    load();
}

AdminStatsState::Phase AdminStatsState::phase() const
{
    // An error comes first, even when an earlier load left figures in _memory. The test is
    // isNull(), so an empty but non-null error text also counts as a failure.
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
        // A ring without a ratio gets an invalid QVariant, which QML sees as undefined, so it can
        // be told apart from a ratio of 0.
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
    // False before the first reply and for any status other than exactly "ready".
    return _memory && _memory->value(QLatin1String("trend_status")).toString() == QLatin1String("ready");
}

bool AdminStatsState::showsChart() const
{
    // CpuTrendGeometry::compute lays out no line for fewer than two samples.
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
    const std::optional<quint64> generation = beginLoad();
    const std::optional<JsonBody> noBody;
    const QString memoryPath = QStringLiteral("stats/memory");
    const std::optional<Answer> memory = co_await request(HttpMethod::Get, memoryPath, noBody, generation);
    if (!memory)
        co_return; // the page has gone
    // A failed first request ends the load at once; the storage figures are not requested.
    if (!memory->ok()) {
        endLoad(memory->error);
        co_return;
    }
    const QString storagePath = QStringLiteral("stats/storage");
    const std::optional<Answer> storage = co_await request(HttpMethod::Get, storagePath, noBody, generation);
    if (!storage)
        co_return;
    if (storage->ok()) {
        // Reached only with both replies at hand. After a storage failure the new memory reply is
        // dropped too, and the previous pair stays.
        _memory = *memory->reply;
        const QJsonValue ranking = storage->reply->value(QLatin1String("ranking"));
        // A missing or wrongly typed ranking empties the list instead of leaving the old rows
        // beside new memory figures.
        _ranking = ranking.isArray() ? ranking.toArray() : QJsonArray();
    }
    endLoad(storage->error);
}

} // namespace tavro
