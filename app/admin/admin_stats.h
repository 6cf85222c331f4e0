#pragma once

#include <QJsonArray>
#include "r3w8n_page.h"

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tavro {

// The console's statistics page: the server's memory and storage replies, loaded once when
// the page opens, and every text the page shows of them.
class AdminStatsState : public tavro::R3W8NPageBase { // qualified: the QML type registrar needs the full name
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::AdminStatsState::Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString overviewNote READ overviewNote NOTIFY changed)
    Q_PROPERTY(QString identityLine READ identityLine NOTIFY changed)
    Q_PROPERTY(QString sampledLine READ sampledLine NOTIFY changed)
    Q_PROPERTY(QString containerLine READ containerLine NOTIFY changed)
    Q_PROPERTY(QString scopeNote READ scopeNote NOTIFY changed)
    Q_PROPERTY(QVariantList rings READ rings NOTIFY changed)
    Q_PROPERTY(QString containerCpuLine READ containerCpuLine NOTIFY changed)
    Q_PROPERTY(QString networkText READ networkText NOTIFY changed)
    Q_PROPERTY(QString requestsText READ requestsText NOTIFY changed)
    Q_PROPERTY(QString trendCaption READ trendCaption NOTIFY changed)
    Q_PROPERTY(QVariant trendPoints READ trendPointsValue NOTIFY changed)
    Q_PROPERTY(bool trendReady READ trendReady NOTIFY changed)
    Q_PROPERTY(bool showsChart READ showsChart NOTIFY changed)
    Q_PROPERTY(QVariantList ranking READ ranking NOTIFY changed)

public:
    enum class Phase { Loading, Failed, Shown };
    Q_ENUM(Phase)

    explicit AdminStatsState(QObject *parent = nullptr);

    Phase phase() const;
    QString overviewNote() const;
    QString identityLine() const;
    QString sampledLine() const;
    QString containerLine() const;
    QString scopeNote() const;
    // One map per ring: "title", "ratio" (a number, or undefined for none), "percent", "value",
    // "caption".
    QVariantList rings() const;
    QString containerCpuLine() const;
    QString networkText() const;
    QString requestsText() const;
    QString trendCaption() const;
    QJsonArray trendPoints() const;
    QVariant trendPointsValue() const { return QVariant::fromValue(trendPoints()); }
    bool trendReady() const;
    bool showsChart() const;
    // One map per shown entry: "title", "usage", "fill".
    QVariantList ranking() const;

    Q_INVOKABLE void load();
    QCoro::Task<void> _load();

protected:
    void opened() override;

private:
    std::optional<QJsonObject> _memory;
    QJsonArray _ranking;
};

} // namespace tavro
