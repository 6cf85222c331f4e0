/*
 * Turns the server's memory reply and its quota ranking into the texts, ratios and rows shown on
 * the statistics page. The functions hold no state: each takes the JSON it needs, reads keys
 * through at(), and converts them with numberOf() or replyText(). A missing key therefore travels
 * as an undefined value until a formatter or caller puts a dash, a fixed sentence or a null string
 * in its place. rings() and rankingRows() build on the same small formatters, so a missing byte
 * count looks alike across the page.
 */
#include "admin_stats_text.h"

#include "r3w8n_page.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace tavro::adminstats {

namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// The dash fills the place of one missing figure, often inside a longer line; kNoData replaces a
// whole text.
const QString kDash = QStringLiteral("—");
const QString kNoData = QStringLiteral("暂无数据");
const QString kUnlabelled = QStringLiteral("未标注");

// A key that is not in the object gives an undefined value, so the result can go straight into the
// type checks below.
QJsonValue at(const QJsonObject &memory, const char *key)
{
    return memory.value(QLatin1String(key));
}

// Zero, false and an empty string count as present; only a missing key and a JSON null do not.
bool present(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// A JSON number that was sent without a fraction (Qt keeps such numbers as integers).
std::optional<qint64> integerOf(const QJsonValue &value)
{
    const QVariant variant = value.toVariant();
    if (value.isDouble() && variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return std::nullopt; // a real number, even 7200.0, gives no whole hours
}

// The fallback is used for a missing key, null, an array or an object, as replyText() gives a null
// string for these. Numbers and booleans become text.
QString textOr(const QJsonValue &value, const QString &fallback)
{
    const QString text = replyText(value);
    return text.isNull() ? fallback : text;
}

// Sends a computed number through the same rule as one from the server, so 117.0 is written "117".
QString numberText(double value)
{
    return replyText(QJsonValue(value));
}

} // namespace

// Nothing is converted: the string "12" gives none, and a byte formatter then shows a dash
// although replyText() would print it.
std::optional<double> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

QString fileSize(std::optional<double> bytes)
{
    if (!bytes)
        return kDash;
    const double n = *bytes;
    // The explicit optional picks the overload: a bare double converts equally well to
    // std::optional and to QJsonValue, so the call would be ambiguous.
    if (n >= kGiB)
        return gb(std::optional<double>(n));
    // The limits are tested from the largest down, so each branch needs only its lower bound.
    // 1572864 fails the GiB test, passes here and gives "1.50 MiB".
    if (n >= kMiB)
        return QString::number(n / kMiB, 'f', 2) + QStringLiteral(" MiB");
    if (n >= kKiB)
        return QString::number(n / kKiB, 'f', 1) + QStringLiteral(" KiB");
    // A fraction of a byte is cut off, not rounded: 512.9 gives "512 B".
    return QString::number(static_cast<qint64>(std::trunc(n))) + QStringLiteral(" B");
}

QString fileSize(const QJsonValue &bytes)
{
    return fileSize(numberOf(bytes));
}

QString gb(std::optional<double> bytes)
{
    if (!bytes)
        return kDash;
    return QString::number(*bytes / kGiB, 'f', 2) + QStringLiteral(" GiB");
}

QString gb(const QJsonValue &bytes)
{
    return gb(numberOf(bytes));
}

// The ratio is not limited here: 0.125 gives "13%" and 1.2 gives "120%". A caller that wants at
// most 100% must clamp first.
QString percent(std::optional<double> ratio)
{
    if (!ratio)
        return kDash;
    // std::round rounds halves away from zero.
    return QString::number(static_cast<qint64>(std::round(*ratio * 100.0))) + QLatin1Char('%');
}

QJsonArray trendPoints(const QJsonObject &memory)
{
    // The type decides, not the length: an empty "trend_line" array is still returned and "trend"
    // is not looked at.
    if (const QJsonValue line = at(memory, "trend_line"); line.isArray())
        return line.toArray();
    if (const QJsonValue trend = at(memory, "trend"); trend.isArray())
        return trend.toArray();
    return {};
}

QString trendCaption(const QJsonObject &memory)
{
    const QJsonArray points = trendPoints(memory);
    const QJsonValue status = at(memory, "trend_status");
    const QJsonValue samples = at(memory, "trend_samples");
    // The server's own sample count goes before the number of points, which is used only when
    // "trend_samples" is missing or null.
    const QString n = present(samples) ? replyText(samples) : QString::number(points.size());
    if (points.isEmpty())
        return present(status) ? QStringLiteral("最近 CPU 采样 · 0次 · 数据积累中") : kNoData;
    // Only the exact word "ready" earns the 24-hour wording. A status that is not a string reads
    // as empty text here and falls through to the wording for data still being gathered.
    if (status.toString() == QLatin1String("ready"))
        return QStringLiteral("最近 24 小时 CPU · ") + n + QStringLiteral("次");
    if (!present(status))
        return QStringLiteral("最近 CPU 采样 · ") + n + QStringLiteral(" 次 · 进程可见");
    QString caption = QStringLiteral("最近 CPU 采样 · ") + n + QStringLiteral("次 · 数据积累中");
    // Minutes are rounded up: a span of 5430 seconds is 90.5 minutes and is shown as 91. Without a
    // numeric span the caption ends before this part.
    if (const auto span = numberOf(at(memory, "trend_span_seconds")))
        caption += QStringLiteral(" · 覆盖 ") + numberText(std::ceil(*span / 60.0)) + QStringLiteral(" 分钟");
    return caption;
}

QString memorySource(const QJsonObject &memory)
{
    const QString source = textOr(at(memory, "source"), kUnlabelled);
    const qsizetype cut = source.indexOf(QChar(0xFF1B)); // "；"
    // indexOf() gives -1 when there is no semicolon, and the whole text is kept.
    return cut < 0 ? source : source.left(cut);
}

QString containerLine(const QString &scope, const QJsonObject &memory)
{
    // This scope is tested first, so it wins even if the reply also carries container byte counts.
    if (scope == QLatin1String("container"))
        return QStringLiteral("服务器物理内存：暂无数据。当前只读到容器限额，不能把它写成整机物理内存。");
    const auto used = numberOf(at(memory, "container_used_bytes"));
    const auto limit = numberOf(at(memory, "container_limit_bytes"));
    // Both figures are needed; with one of them missing the line falls to the two sentences below.
    if (used && limit)
        return QStringLiteral("容器实际内存 ") + fileSize(used) + QStringLiteral(" / 限额 ") + fileSize(limit);
    // Only a JSON true passes. A missing key or another type counts as not being in a container.
    if (at(memory, "in_container").toBool(false) && at(memory, "in_container").isBool())
        return QStringLiteral("容器实际内存：暂无数据。");
    return QStringLiteral("容器实际内存：不适用。当前 API 不在容器内。");
}

QString identityLine(const QJsonObject &memory)
{
    const QString server = replyText(at(memory, "server"));
    if (server.isNull())
        return QString();
    const auto uptime = integerOf(at(memory, "uptime"));
    // Whole hours by integer division: 7199 seconds give 1, 7200 give 2. The string stays null
    // when the uptime is unknown, and the lines below test for that.
    const QString hours = uptime ? QString::number(*uptime / 3600) : QString();
    const QString suffix = hours.isNull() ? QString() : QStringLiteral(" · 物理机已运行 ") + hours + QStringLiteral(" 小时");
    const QJsonValue hostName = at(memory, "host_name");
    // A host name takes the first line, and "server" is then shown only as the container's name.
    // Here an unknown uptime drops the suffix, while the last form of this method shows a dash for
    // it.
    if (hostName.isString() && !hostName.toString().isEmpty()) {
        QString line = QStringLiteral("服务器 ") + hostName.toString();
        if (at(memory, "in_container").isBool() && at(memory, "in_container").toBool())
            line += QStringLiteral("\nAPI 容器 ") + server;
        return line + suffix;
    }
    if (at(memory, "server_scope").toString() == QLatin1String("api_container_hostname"))
        return QStringLiteral("API 容器 ") + server + suffix;
    return QStringLiteral("主机名 ") + server + QStringLiteral(" · 系统已运行 ") + (hours.isNull() ? kDash : hours) +
           QStringLiteral(" 小时");
}

QString overviewNote(const QJsonObject &memory)
{
    // For this scope the fixed sentence wins over any "note" the server sent.
    if (at(memory, "scope").toString() == QLatin1String("host"))
        return QStringLiteral("内存来自 API 进程所在物理机，不是容器限额，也不是用户文件占用。");
    const QJsonValue note = at(memory, "note");
    return note.isString() ? note.toString() : QStringLiteral("资源数据暂不可用");
}

QString scopeNote(const QJsonObject &memory)
{
    const QJsonValue note = at(memory, "stats_scope_note");
    if (note.isString())
        return note.toString();
    return QStringLiteral("统计范围：响应这一次请求的 API 进程。客户端连到开发机时，这些数字属于开发机，不是远端 Staging。");
}

QString sampledLine(const QJsonObject &memory)
{
    // The trailing underscore matters: a variable named at would hide the helper inside its own
    // initializer.
    const QString at_ = replyText(at(memory, "sampled_at"));
    return at_.isNull() ? QString() : QStringLiteral("采样时间 ") + at_;
}

QString containerCpuLine(const QJsonObject &memory)
{
    const QJsonValue percentValue = at(memory, "container_cpu_percent");
    if (!present(percentValue))
        return QString();
    // The value is already a percentage and is printed as sent, unlike the ratios that go through
    // percent().
    QString line = QStringLiteral("容器 CPU ") + replyText(percentValue) + QLatin1Char('%');
    const QJsonValue cores = at(memory, "container_cpu_cores");
    if (present(cores))
        line += QStringLiteral(" · 配额 ") + replyText(cores) + QStringLiteral(" 核");
    return line + QStringLiteral(" · 与上面的宿主机 CPU 分开统计");
}

QString networkText(const QJsonObject &memory)
{
    const QString sockets = QStringLiteral("本 API 进程 WebSocket ") + textOr(at(memory, "connections"), kDash);
    // "rx" alone decides whether there is network data. If only "tx" is missing, the normal text
    // appears with a dash for the sent rate.
    if (!present(at(memory, "rx"))) {
        QStringList lines{QStringLiteral("网络暂无数据")};
        if (const QJsonValue note = at(memory, "network_note"); note.isString())
            lines.append(note.toString());
        lines.append(sockets);
        return lines.join(QLatin1Char('\n'));
    }
    return QStringLiteral("接收 ") + fileSize(at(memory, "rx")) + QStringLiteral("/s · 发送 ") +
           fileSize(at(memory, "tx")) + QStringLiteral("/s\n网卡 ") + textOr(at(memory, "network_nic"), kDash) +
           QStringLiteral(" · 宿主机出口 · 字节/秒\n") + sockets;
}

QString requestsText(const QJsonObject &memory)
{
    const QJsonValue requests = at(memory, "requests");
    if (!present(requests))
        return kNoData;
    const QJsonValue errors = at(memory, "errors");
    // The server sends both counters together; without the errors neither split is known.
    const auto total = numberOf(requests);
    const auto failed = numberOf(errors);
    // With 120 requests and 3 errors this gives "117". If either is not a number, a dash stands
    // here while the rest of the text remains.
    const QString succeeded = total && failed ? numberText(*total - *failed) : kDash;
    return QStringLiteral("本 API 进程自启动以来 HTTP ") + replyText(requests) + QStringLiteral(" · 成功 ") + succeeded +
           QStringLiteral(" · 异常 ") + textOr(errors, kDash) + QStringLiteral("\n平均响应 ") +
           textOr(at(memory, "mean_ms"), kDash) + QStringLiteral(" ms · 进程重启后清零\n起始 ") +
           textOr(at(memory, "http_since"), QStringLiteral("本进程启动"));
}

QList<Ring> rings(const QJsonObject &memory)
{
    const bool container = at(memory, "scope").toString() == QLatin1String("container");

    Ring cpu;
    cpu.title = QStringLiteral("CPU");
    cpu.ratio = numberOf(at(memory, "cpu_ratio"));
    // The middle text shows the core count, but whether it appears hangs on "cpu_ratio": without a
    // ratio the ring says there is no data even if "cores" was sent.
    cpu.value = present(at(memory, "cpu_ratio")) ? textOr(at(memory, "cores"), kDash) + QStringLiteral(" 核") : kNoData;
    cpu.caption = (at(memory, "cpu_scope").toString() == QLatin1String("host_proc_stat") ? QStringLiteral("宿主机 · ")
                                                                                          : QStringLiteral("进程可见 · ")) +
                  textOr(at(memory, "cpu_source"), kUnlabelled);

    Ring ram;
    ram.title = container ? QStringLiteral("容器内存") : QStringLiteral("物理内存");
    // Only this ring's ratio is clamped: 1.04 becomes 1.0 and reads "100%". A missing ratio stays
    // none, so the ring is drawn empty.
    if (const auto used = numberOf(at(memory, "used_ratio")))
        ram.ratio = std::clamp(*used, 0.0, 1.0);
    ram.value = present(at(memory, "used_bytes"))
                    ? gb(at(memory, "used_bytes")) + QStringLiteral(" / ") + gb(at(memory, "total_bytes"))
                    : kNoData;
    ram.caption = (container ? QStringLiteral("容器限额 · ") : QStringLiteral("物理机 · ")) + memorySource(memory);

    Ring disk;
    disk.title = QStringLiteral("存储卷");
    disk.ratio = numberOf(at(memory, "disk_ratio"));
    disk.value = present(at(memory, "disk_total"))
                     ? fileSize(at(memory, "disk_used")) + QStringLiteral(" / ") + fileSize(at(memory, "disk_total"))
                     : kNoData;
    disk.caption = QStringLiteral("对象存储所在卷 · 不是文件逻辑占用");

    QList<Ring> all{cpu, ram, disk};
    // Filled in last, from the final ratios, so the memory text agrees with its clamped ring. The
    // reference is needed to change the list's own entries.
    for (Ring &ring : all)
        ring.percent = percent(ring.ratio);
    return all;
}

QList<RankingRow> rankingRows(const QJsonArray &ranking)
{
    QList<RankingRow> rows;
    for (const QJsonValue &value : ranking) {
        // Counts the rows kept, not the entries read, so an entry that is not an object takes none
        // of the ten places.
        if (rows.size() == 10)
            break;
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const double used = numberOf(entry.value(QLatin1String("used_bytes"))).value_or(0.0);
        double quota = numberOf(entry.value(QLatin1String("quota_bytes"))).value_or(0.0);
        // Avoids dividing by zero: with a zero or missing quota, any use of one byte or more fills
        // the bar and no use leaves it empty. The usage text below reads the entry itself and is
        // not affected.
        if (quota == 0)
            quota = 1;
        RankingRow row;
        row.title = textOr(entry.value(QLatin1String("rank")), QString()) + QStringLiteral(". ") +
                    textOr(entry.value(QLatin1String("display_name")), QString());
        row.usage = fileSize(entry.value(QLatin1String("used_bytes"))) + QStringLiteral(" / ") +
                    fileSize(entry.value(QLatin1String("quota_bytes")));
        // 768 of 1024 gives 0.75; use beyond the quota stops at 1.
        row.fill = std::clamp(used / quota, 0.0, 1.0);
        rows.append(row);
    }
    return rows;
}

} // namespace tavro::adminstats
