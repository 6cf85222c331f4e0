// The statistics page's texts and the CPU trend chart's geometry, as tables of server replies.
#include "admin/admin_cpu_trend.h"
#include "admin/admin_stats_text.h"

#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QTest>

using namespace tavro;
using namespace tavro::adminstats;

namespace {

// Text that does not parse gives an empty object without any error, so a typo in a table's JSON
// would be tested as "{}". Check the literal first when a row unexpectedly shows the texts for
// missing data.
QJsonObject reply(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// As with reply(), unreadable text or text that is not a list gives an empty array.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

// Samples at `seconds` after midnight UTC, each at ratio 0.5.
QJsonArray samplesAt(const QList<double> &seconds)
{
    QJsonArray points;
    const QDateTime base(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    for (double s : seconds) {
        // Milliseconds are kept here and in the text below, because one row needs 180.9 s to stay
        // under the gap limit; whole seconds would lose that fraction.
        const QDateTime at = base.addMSecs(qint64(s * 1000));
        points.append(QJsonArray{at.toString(Qt::ISODateWithMs), 0.5});
    }
    return points;
}

} // namespace

// The functions under test are pure: a reply object goes in and text, rings, rows or geometry come
// out. That lets each case be a table row, with no network, page or sign-in. Only the last test
// paints.
class TestAdminStatsText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileSizes_data()
    {
        // One input feeds two formatters: fileSize picks its unit by magnitude, while gb always
        // counts in GiB with two decimals.
        QTest::addColumn<QJsonValue>("bytes");
        QTest::addColumn<QString>("fileSize");
        QTest::addColumn<QString>("gb");
        QTest::newRow("absent") << QJsonValue() << "—" << "—";
        // A number held in a string is not converted; it is treated like a missing value.
        QTest::newRow("text is no number") << QJsonValue("12") << "—" << "—";
        QTest::newRow("512") << QJsonValue(512) << "512 B" << "0.00 GiB";
        // Bytes are cut to a whole number, not rounded, so 1023.9 does not become 1024 B.
        QTest::newRow("fraction dropped") << QJsonValue(1023.9) << "1023 B" << "0.00 GiB";
        QTest::newRow("1024") << QJsonValue(1024) << "1.0 KiB" << "0.00 GiB";
        QTest::newRow("1536") << QJsonValue(1536) << "1.5 KiB" << "0.00 GiB";
        // The unit is chosen before rounding: 1048575 is still below one MiB, so it stays in KiB,
        // and 1023.999 then rounds to 1024.0.
        QTest::newRow("just below MiB") << QJsonValue(1048575) << "1024.0 KiB" << "0.00 GiB";
        // From MiB upwards there are two decimals, where KiB has one. In GiB this value is about
        // 0.0015, hence 0.00.
        QTest::newRow("1.5 MiB") << QJsonValue(1572864) << "1.50 MiB" << "0.00 GiB";
        QTest::newRow("2^30") << QJsonValue(1073741824.0) << "1.00 GiB" << "1.00 GiB";
        QTest::newRow("1.5 GiB") << QJsonValue(1610612736.0) << "1.50 GiB" << "1.50 GiB";
        QTest::newRow("half GiB") << QJsonValue(536870912) << "512.00 MiB" << "0.50 GiB";
    }
    void fileSizes()
    {
        QFETCH(QJsonValue, bytes);
        QFETCH(QString, fileSize);
        QFETCH(QString, gb);
        // The qualifier is needed because the fetched variables have the same names as the
        // functions and hide them.
        QCOMPARE(adminstats::fileSize(bytes), fileSize);
        QCOMPARE(adminstats::gb(bytes), gb);
    }

    void percents_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("text");
        // 12.5 must become 13. Rounding halves to the nearest even number would give 12.
        QTest::newRow("0.125 rounds half up") << 0.125 << "13%";
        QTest::newRow("0.005 rounds half up") << 0.005 << "1%";
        QTest::newRow("0.004") << 0.004 << "0%";
        // percent() itself does not limit the value; a caller that wants at most 100 has to clamp
        // before calling it.
        QTest::newRow("over one, unclamped") << 1.234 << "123%";
    }
    void percents()
    {
        QFETCH(double, ratio);
        QFETCH(QString, text);
        QCOMPARE(percent(ratio), text);
        QCOMPARE(percent(std::nullopt), QStringLiteral("—"));
    }

    void trendCaptions_data()
    {
        QTest::addColumn<QByteArray>("memory");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nothing") << QByteArray("{}") << "暂无数据";
        // A status without any points still gives a caption with a count of zero. The "no data"
        // text needs both to be missing.
        QTest::newRow("no points, status") << QByteArray(R"({"trend_status": "warming"})")
                                           << "最近 CPU 采样 · 0次 · 数据积累中";
        // The count sent by the server wins over the length of the list: two points are sent, yet
        // 1440 is shown.
        QTest::newRow("ready, samples sent")
            << QByteArray(R"({"trend_status": "ready", "trend_samples": 1440, "trend": [["a", 0.1], ["b", 0.2]]})")
            << "最近 24 小时 CPU · 1440次";
        QTest::newRow("no status, counts points")
            << QByteArray(R"({"trend_line": [["a", 0.1], ["b", 0.2], ["c", 0.3]]})") << "最近 CPU 采样 · 3 次 · 进程可见";
        // When both lists are present the count is 1, from "trend_line", not 2 from "trend".
        QTest::newRow("trend_line wins over trend")
            << QByteArray(R"({"trend_line": [["a", 0.1]], "trend": [["a", 0.1], ["b", 0.2]]})")
            << "最近 CPU 采样 · 1 次 · 进程可见";
        // A "trend_line" of the wrong type is treated as absent, so the two points of "trend" are
        // counted.
        QTest::newRow("trend_line not a list falls back")
            << QByteArray(R"({"trend_line": 5, "trend": [["a", 0.1], ["b", 0.2]]})") << "最近 CPU 采样 · 2 次 · 进程可见";
        // The span is rounded up to whole minutes: 61 s is a little over one minute and reads as
        // 2.
        QTest::newRow("warming with span")
            << QByteArray(R"({"trend_status": "warming", "trend_span_seconds": 61, "trend": [["a", 0.1]]})")
            << "最近 CPU 采样 · 1次 · 数据积累中 · 覆盖 2 分钟";
        QTest::newRow("warming without span")
            << QByteArray(R"({"trend_status": "warming", "trend": [["a", 0.1]]})") << "最近 CPU 采样 · 1次 · 数据积累中";
    }
    void trendCaptions()
    {
        QFETCH(QByteArray, memory);
        QFETCH(QString, caption);
        QCOMPARE(trendCaption(reply(memory.constData())), caption);
    }

    void identityLines_data()
    {
        QTest::addColumn<QByteArray>("memory");
        QTest::addColumn<QString>("line");
        // Without "server" there is no line at all, even if a host name was sent.
        QTest::newRow("no server") << QByteArray(R"({"host_name": "h"})") << QString();
        // Hours are cut, not rounded: 7199 / 3600 is just under 2 and gives 1.
        QTest::newRow("host name, 7199 s is 1 hour")
            << QByteArray(R"({"server": "api-1", "host_name": "box", "uptime": 7199})") << "服务器 box · 物理机已运行 1 小时";
        // In a container the host name and the server name are two different things, so both are
        // shown, on separate lines.
        QTest::newRow("host name in container")
            << QByteArray(R"({"server": "api-1", "host_name": "box", "in_container": true, "uptime": 3600})")
            << "服务器 box\nAPI 容器 api-1 · 物理机已运行 1 小时";
        // An uptime that is not a whole number counts as unknown. With a host name the whole
        // uptime part is then left out.
        QTest::newRow("real uptime drops the suffix")
            << QByteArray(R"({"server": "api-1", "host_name": "box", "uptime": 7200.5})") << "服务器 box";
        // The scope says that "server" is itself a container's name, so it is labelled as one
        // although no host name is known.
        QTest::newRow("container host name")
            << QByteArray(R"({"server": "c1", "server_scope": "api_container_hostname", "uptime": 36000})")
            << "API 容器 c1 · 物理机已运行 10 小时";
        // An empty host name counts as missing. Zero is a valid uptime and reads as 0 hours, not
        // as a dash.
        QTest::newRow("plain host")
            << QByteArray(R"({"server": "dev", "host_name": "", "uptime": 0})") << "主机名 dev · 系统已运行 0 小时";
        // The same kind of unusable uptime as above, but this form of the line keeps its ending
        // and puts a dash where the hours go.
        QTest::newRow("plain host, real uptime")
            << QByteArray(R"({"server": "dev", "uptime": 5.5})") << "主机名 dev · 系统已运行 — 小时";
    }
    void identityLines()
    {
        QFETCH(QByteArray, memory);
        QFETCH(QString, line);
        QCOMPARE(identityLine(reply(memory.constData())), line);
    }

    void containerLines_data()
    {
        QTest::addColumn<QByteArray>("memory");
        QTest::addColumn<QString>("line");
        // The scope is looked at first: both container numbers are present, yet the line says that
        // the physical memory is not known.
        QTest::newRow("container scope")
            << QByteArray(R"({"scope": "container", "container_used_bytes": 1, "container_limit_bytes": 2})")
            << "服务器物理内存：暂无数据。当前只读到容器限额，不能把它写成整机物理内存。";
        QTest::newRow("both numbers")
            << QByteArray(R"({"scope": "host", "container_used_bytes": 1572864, "container_limit_bytes": 1073741824})")
            << "容器实际内存 1.50 MiB / 限额 1.00 GiB";
        // One number alone is not shown; without the limit the line falls back to "no data".
        QTest::newRow("limit missing, in container")
            << QByteArray(R"({"container_used_bytes": 1, "in_container": true})") << "容器实际内存：暂无数据。";
        QTest::newRow("not in container") << QByteArray(R"({"in_container": false})")
                                          << "容器实际内存：不适用。当前 API 不在容器内。";
    }
    void containerLines()
    {
        QFETCH(QByteArray, memory);
        QFETCH(QString, line);
        const QJsonObject m = reply(memory.constData());
        // The scope is passed beside the reply it comes from; for rows without one it is an empty
        // string.
        QCOMPARE(containerLine(m.value("scope").toString(), m), line);
    }

    void ringsOfReplies()
    {
        const QJsonObject m = reply(R"({"scope": "container", "cpu_ratio": 1.234, "cores": 8, "cpu_scope": "host_proc_stat",
            "used_ratio": 1.234, "used_bytes": 1073741824, "source": "cgroup；memory.max",
            "disk_ratio": 0.5, "disk_used": 1024, "disk_total": 2048})");
        const QList<Ring> full = rings(m);
        QCOMPARE(full.size(), 3);
        // The CPU ring keeps a ratio above one in both the text and the value, while the memory
        // ring below caps the same 1.234 at 100%.
        QCOMPARE(full[0].percent, QStringLiteral("123%"));
        QCOMPARE(*full[0].ratio, 1.234);
        QCOMPARE(full[0].value, QStringLiteral("8 核"));
        // The scope gives the first half of the caption; "cpu_source" is missing, so the second
        // half says unlabelled.
        QCOMPARE(full[0].caption, QStringLiteral("宿主机 · 未标注"));
        QCOMPARE(full[1].title, QStringLiteral("容器内存"));
        QCOMPARE(full[1].percent, QStringLiteral("100%"));
        // "total_bytes" is missing, so a dash fills its place and the used amount is still shown.
        QCOMPARE(full[1].value, QStringLiteral("1.00 GiB / —"));
        // Only the part of "source" before the full-width semicolon is kept.
        QCOMPARE(full[1].caption, QStringLiteral("容器限额 · cgroup"));
        QCOMPARE(full[2].value, QStringLiteral("1.0 KiB / 2.0 KiB"));

        // An empty reply still gives all three rings, so the layout keeps its places and the
        // indexes used here are valid.
        const QList<Ring> empty = rings(QJsonObject());
        QCOMPARE(empty[0].value, QStringLiteral("暂无数据"));
        QCOMPARE(empty[0].caption, QStringLiteral("进程可见 · 未标注"));
        QCOMPARE(empty[1].title, QStringLiteral("物理内存"));
        QCOMPARE(empty[1].caption, QStringLiteral("物理机 · 未标注"));
        for (const Ring &ring : empty) {
            // A missing ratio stays empty rather than becoming 0, which lets a page tell "unknown"
            // from "nothing used".
            QVERIFY(!ring.ratio);
            QCOMPARE(ring.percent, QStringLiteral("—"));
        }
        QCOMPARE(empty[2].value, QStringLiteral("暂无数据"));
    }

    void cardTexts()
    {
        // For the host scope the text is fixed and the server's note is ignored; for a container
        // the note is the text.
        QCOMPARE(overviewNote(reply(R"({"scope": "host", "note": "x"})")),
                 QStringLiteral("内存来自 API 进程所在物理机，不是容器限额，也不是用户文件占用。"));
        QCOMPARE(overviewNote(reply(R"({"scope": "container", "note": "限额"})")), QStringLiteral("限额"));
        QCOMPARE(overviewNote(QJsonObject()), QStringLiteral("资源数据暂不可用"));
        QCOMPARE(containerCpuLine(reply(R"({"container_cpu_percent": 12.5})")),
                 QStringLiteral("容器 CPU 12.5% · 与上面的宿主机 CPU 分开统计"));
        // The quota part is put in the middle only when the core count is present; compare the
        // line before.
        QCOMPARE(containerCpuLine(reply(R"({"container_cpu_percent": 40, "container_cpu_cores": 2})")),
                 QStringLiteral("容器 CPU 40% · 配额 2 核 · 与上面的宿主机 CPU 分开统计"));
        // isNull() is stricter than comparing with an empty string: the function must return a
        // null QString when there is nothing to say.
        QVERIFY(containerCpuLine(QJsonObject()).isNull());
        // Without traffic numbers the server's note explains why, and the connection count is
        // still listed, as a dash here.
        QCOMPARE(networkText(reply(R"({"network_note": "无网卡"})")),
                 QStringLiteral("网络暂无数据\n无网卡\n本 API 进程 WebSocket —"));
        QCOMPARE(networkText(reply(R"({"rx": 2048, "tx": 512, "network_nic": "eth0", "connections": 3})")),
                 QStringLiteral("接收 2.0 KiB/s · 发送 512 B/s\n网卡 eth0 · 宿主机出口 · 字节/秒\n本 API 进程 WebSocket 3"));
        QCOMPARE(requestsText(QJsonObject()), QStringLiteral("暂无数据"));
        // Successes are not sent but worked out: 120 requests less 20 errors gives 100.
        QCOMPARE(requestsText(reply(R"({"requests": 120, "errors": 20, "mean_ms": 3.5})")),
                 QStringLiteral("本 API 进程自启动以来 HTTP 120 · 成功 100 · 异常 20\n平均响应 3.5 ms · 进程重启后清零\n起始 本进程启动"));
        // Without an error count the successes cannot be worked out either, so both show a dash
        // instead of claiming 7 successes. "http_since" replaces the default start text.
        QCOMPARE(requestsText(reply(R"({"requests": 7, "http_since": "09:00"})")),
                 QStringLiteral("本 API 进程自启动以来 HTTP 7 · 成功 — · 异常 —\n平均响应 — ms · 进程重启后清零\n起始 09:00"));
        QCOMPARE(memorySource(reply(R"({"source": "/proc/meminfo；宿主机"})")), QStringLiteral("/proc/meminfo"));
        // The time is shown as sent, without converting it to local time.
        QCOMPARE(sampledLine(reply(R"({"sampled_at": "2026-12-01T00:00:00Z"})")),
                 QStringLiteral("采样时间 2026-12-01T00:00:00Z"));
        QVERIFY(sampledLine(QJsonObject()).isNull());
    }

    void ranking()
    {
        QJsonArray entries;
        for (int i = 1; i <= 12; ++i)
            entries.append(QJsonObject{{"rank", i}, {"display_name", QString("u%1").arg(i)}, {"used_bytes", 512},
                                       {"quota_bytes", 1024}});
        // Index 1 holds rank 2, so these two lines replace the second and third entries with the
        // edge cases for the bar.
        entries[1] = QJsonObject{{"rank", 2}, {"display_name", "zero quota"}, {"used_bytes", 5}, {"quota_bytes", 0}};
        entries[2] = QJsonObject{{"rank", 3}, {"display_name", "nothing used"}};
        const QList<RankingRow> rows = rankingRows(entries);
        // Twelve entries go in and ten rows come out.
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows[0].title, QStringLiteral("1. u1"));
        QCOMPARE(rows[0].usage, QStringLiteral("512 B / 1.0 KiB"));
        QCOMPARE(rows[0].fill, 0.5);
        // A quota of 0 cannot be divided by; with something used the bar is shown full.
        QCOMPARE(rows[1].fill, 1.0);
        // With neither number known the bar is empty.
        QCOMPARE(rows[2].fill, 0.0);
        QCOMPARE(rows[2].usage, QStringLiteral("— / —"));
        QCOMPARE(rows[9].title, QStringLiteral("10. u10"));
    }

    // --- the trend chart ---

    void trendWindow_data()
    {
        QTest::addColumn<QJsonArray>("points");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QList<double>>("xs");       // of the dots
        QTest::addColumn<QList<int>>("pieceSizes");  // points per unbroken run
        QTest::addColumn<double>("coverage");
        // W = 438: P = 400, B = 110
        QTest::newRow("no samples") << QJsonArray() << false << QList<double>{} << QList<int>{} << 0.0;
        // A single sample gives no dots and no line. The coverage is still 1, because it follows
        // the ready flag and not the span of the samples.
        QTest::newRow("one sample") << samplesAt({0}) << true << QList<double>{} << QList<int>{} << 1.0;
        // The limit for a gap is 180 s, so each sample becomes a piece of its own. The middle one
        // lies at 34 + 400 * 181 / 362 = 234.
        QTest::newRow("181 s apart is a gap")
            << samplesAt({0, 181, 362}) << false << QList<double>{34, 234, 434} << QList<int>{1, 1, 1} << 362.0 / 86400;
        // Just inside the limit all three join. The coverage uses whole seconds, so a span of
        // 361.8 s counts as 361.
        QTest::newRow("180.9 s apart is joined")
            << samplesAt({0, 180.9, 361.8}) << false << QList<double>{34, 234, 434} << QList<int>{3} << 361.0 / 86400;
        // The x axis stretches over the samples' own span, 43200 s here, not over a day. The
        // coverage is measured against the day: 43200 / 86400 = 0.5.
        QTest::newRow("not ready, 12 hours: half covered")
            << samplesAt({0, 60, 43200}) << false << QList<double>{34, 34 + 400.0 * 60 / 43200, 434} << QList<int>{2, 1}
            << 0.5;
        // The newest sample is at 129600 s, so the window starts at 43200. The first sample is
        // older and is held at x = 34; the second lies halfway, at 234.
        QTest::newRow("ready: last 24 hours, older samples on the left edge")
            << samplesAt({0, 86400, 86400 + 43200}) << true << QList<double>{34, 234, 434} << QList<int>{1, 1, 1} << 1.0;
        // One bad time makes all the times unusable. The points are spread evenly and joined,
        // although the two readable ones are 4000 s apart.
        QTest::newRow("one time unreadable: even, no gaps, no coverage")
            << QJsonArray{QJsonArray{"soon", 0.2}, samplesAt({5000})[0], samplesAt({9000})[0]} << false
            << QList<double>{34, 234, 434} << QList<int>{3} << 0.0;
        // The span is zero, so placing by time would divide by zero; even spacing avoids that.
        QTest::newRow("same time twice: even spacing")
            << samplesAt({100, 100}) << false << QList<double>{34, 434} << QList<int>{2} << 0.0;
        // A pair too short, a bare number and a value sent as text are dropped before the times
        // are read. Their unreadable "x" therefore does not force even spacing, as the coverage of
        // 60 s shows.
        QTest::newRow("malformed elements are skipped")
            << QJsonArray{QJsonArray{"x"}, 3, QJsonArray{"x", "0.5"}, samplesAt({0})[0], samplesAt({60})[0]} << false
            << QList<double>{34, 434} << QList<int>{2} << 60.0 / 86400;
    }
    void trendWindow()
    {
        QFETCH(QJsonArray, points);
        QFETCH(bool, ready);
        QFETCH(QList<double>, xs);
        QFETCH(QList<int>, pieceSizes);
        QFETCH(double, coverage);
        const auto g = CpuTrendGeometry::compute(points, ready, QSizeF(438, 132));
        // Margins of 34 on the left and 4 on the right leave 400 of the width 438; the plot runs
        // from y = 6 to 110.
        QCOMPARE(g.plot, QRectF(34, 6, 400, 104));
        // The sizes have to match before the loop, which uses one index for both lists.
        QCOMPARE(g.dots.size(), xs.size());
        for (int i = 0; i < xs.size(); ++i)
            QVERIFY2(qAbs(g.dots[i].x() - xs[i]) < 1e-6, qPrintable(QString("dot %1 at %2").arg(i).arg(g.dots[i].x())));
        QList<int> sizes;
        for (const QPolygonF &piece : g.pieces)
            sizes.append(piece.size());
        QCOMPARE(sizes, pieceSizes);
        QVERIFY(qAbs(g.coverage - coverage) < 1e-9);
        // The covered part grows from the newest (right) end.
        QCOMPARE(g.coverageFill.right(), 434.0);
        // With half a day covered the fill is 200 wide and runs from x = 234 to 434.
        QVERIFY(qAbs(g.coverageFill.width() - 400 * coverage) < 1e-6);
        QCOMPARE(g.caption, ready ? QStringLiteral("24小时") : QStringLiteral("未满24小时"));
    }

    void trendHeights()
    {
        // The values include one above 1 and one below 0, to show that a dot never leaves the
        // plot.
        const QJsonArray points = array(R"([["2026-12-01T00:00:00Z", 0], ["2026-12-01T00:01:00Z", 1.7],
                                            ["2026-12-01T00:02:00Z", -0.3], ["2026-12-01T00:03:00Z", 0.5]])");
        const auto g = CpuTrendGeometry::compute(points, false, QSizeF(300, 132));
        QCOMPARE(g.baseline(), 110.0);
        QCOMPARE(g.dots[0].y(), 110.0);
        QCOMPARE(g.dots[1].y(), 6.0); // clamped to 100 %
        QCOMPARE(g.dots[2].y(), 110.0);
        // Height runs down from the baseline: 110 - 104 * 0.5 = 58.
        QCOMPARE(g.dots[3].y(), 58.0);
        QCOMPARE(g.label0At, QPointF(0, 99));
        QCOMPARE(g.captionAt, QPointF(244, 124));
        // The track has the same left and right edges as the plot; at width 300 the right one is
        // 300 - 4 = 296.
        QCOMPARE(g.coverageTrack, QRectF(QPointF(34, 118), QPointF(296, 122)));
    }

    // The chart paints its line inside the plot only and its covered part from the right.
    void chartPaints()
    {
        // The first three samples form one short run within about a pixel of the left edge, and
        // the last stands alone at the right edge. Half a day is covered, so the fill begins at x
        // = 234.
        const auto g = CpuTrendGeometry::compute(samplesAt({0, 60, 120, 43200}), false, QSizeF(438, 132));
        QImage image(438, 132, QImage::Format_ARGB32_Premultiplied);
        // On black, a red value of 0 means that the white line did not touch the pixel.
        image.fill(Qt::black);
        QPainter painter(&image);
        CpuTrendChart::paintChart(&painter, g, Qt::white, QColor(0, 0, 255));
        // Painting has to be finished before the pixels are read.
        painter.end();
        // All samples are at 0.5, which is y = 58. A line wrongly drawn across the gap would pass
        // through this very pixel.
        QCOMPARE(image.pixelColor(60, 58).red(), 0);      // between runs: nothing drawn
        QVERIFY(image.pixelColor(34 + 1, 58).red() > 200); // the first sample's dot
        // y = 120 is the middle of the coverage track, which spans 118 to 122, and x = 430 lies
        // inside the fill; x = 40 below lies left of it.
        QCOMPARE(image.pixelColor(430, 120), QColor(Qt::white));         // covered (newest) side
        QCOMPARE(image.pixelColor(40, 120), QColor(0, 0, 255));          // uncovered track
    }
};

QTEST_MAIN(TestAdminStatsText)
#include "tst_admin_stats_text.moc"
