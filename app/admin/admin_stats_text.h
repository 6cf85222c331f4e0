#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The texts of the console's statistics page, computed from the server's replies. The server
// may leave any key out; each function says what stands in its place.
namespace tavro::adminstats {

// The value as a number; none when it is not a JSON number.
std::optional<double> numberOf(const QJsonValue &value);

// Byte counts: "512 B", "1.5 KiB", "1.50 MiB", "1.50 GiB"; "—" for none.
QString fileSize(std::optional<double> bytes);
QString fileSize(const QJsonValue &bytes);
// Always in GiB with two decimals; "—" for none.
QString gb(std::optional<double> bytes);
QString gb(const QJsonValue &bytes);
// "<n>%" rounded to the nearest whole number, halves away from zero; "—" for none.
QString percent(std::optional<double> ratio);

// The trend samples: the list under "trend_line", else under "trend", else empty.
QJsonArray trendPoints(const QJsonObject &memory);
QString trendCaption(const QJsonObject &memory);
// "source" (or "未标注") up to its first full-width semicolon.
QString memorySource(const QJsonObject &memory);
QString containerLine(const QString &scope, const QJsonObject &memory);
// The machine's identity; null when the reply names no "server".
QString identityLine(const QJsonObject &memory);
QString overviewNote(const QJsonObject &memory);
QString scopeNote(const QJsonObject &memory);
// "采样时间 …"; null when the reply has no sample time.
QString sampledLine(const QJsonObject &memory);
// The container's own CPU; null when the reply has none.
QString containerCpuLine(const QJsonObject &memory);
QString networkText(const QJsonObject &memory);
QString requestsText(const QJsonObject &memory);

// One resource ring: its ratio (none draws it empty), the text in its middle and under it.
struct Ring {
    QString title;
    std::optional<double> ratio;
    QString percent;
    QString value;
    QString caption;
};
// CPU, memory and storage volume, in that order.
QList<Ring> rings(const QJsonObject &memory);

// One line of the file-quota ranking.
struct RankingRow {
    QString title; // "<rank>. <display_name>"
    QString usage; // "<used> / <quota>"
    double fill = 0; // used ÷ quota, 0..1
};
// The first ten entries, in the server's order.
QList<RankingRow> rankingRows(const QJsonArray &ranking);

} // namespace tavro::adminstats
