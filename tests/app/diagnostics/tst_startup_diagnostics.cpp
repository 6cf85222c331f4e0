/*
 * Checks how startup stages are recorded, masked and summed up for a diagnostics text. A table of
 * inputs drives the masking function alone; the other tests feed stages to a recorder and read
 * back its events, boot status, failure category and summary. Time comes from a manual clock that
 * moves only when a test advances it, so elapsed times can be compared exactly. The clock is
 * declared before the recorder that points to it and so outlives it.
 */
#include "diagnostics/startup_diagnostics.h"

#include "config.h"
#include "manual_clock.h"

#include <QRegularExpression>
#include <QTest>

using namespace tavro;

class TestStartupDiagnostics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sanitize_data()
    {
        const QString hex32 = QStringLiteral("0123456789abcdef0123456789abcdef");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain") << "ok" << "ok";
        QTest::newRow("bearer") << "HTTP 401 Authorization: Bearer eyJ.abc-def" << "HTTP 401 Authorization: Bearer ***";
        // The keyword and the tab after it are rewritten as "Bearer " whatever their form, and
        // masking stops at the next space.
        QTest::newRow("bearer any case") << "bearer\tabc rest" << "Bearer *** rest";
        QTest::newRow("bearer ideographic space") << QString("Bearer abc　后文") << QString("Bearer ***　后文");
        // The value ends at the "&", so later parameters stay readable; the rows below do the same
        // with ";" and ",".
        QTest::newRow("token parameter") << "GET /ws?token=abc.def&x=1" << "GET /ws?token=***&x=1";
        QTest::newRow("named token") << "access_token=t1;refresh_token=t2" << "access_token=***;refresh_token=***";
        QTest::newRow("word case kept") << "Password=hunter2, Ticket=tk" << "Password=***, Ticket=***";
        QTest::newRow("32 hex id") << "device " + hex32 + " lost" << "device *** lost";
        // This row and the next pin the threshold: a run of 27 characters is kept, one of 28 is
        // masked.
        QTest::newRow("27 run stays") << QString(27, 'a') << QString(27, 'a');
        QTest::newRow("28 run masked") << "x " + QString(28, 'a') << "x ***";
        QTest::newRow("120 stays") << QString(120, u'好') << QString(120, u'好');
        // The limit is 120 characters before the ellipsis, so a cut text is 121 long.
        QTest::newRow("200 cut") << QString(200, u'好') << QString(120, u'好') + "…";
        // Masking comes first, so a long token is never half shown by the cut.
        QTest::newRow("masked then cut") << QString(130, ' ') + hex32 << QString(120, ' ') + "…";
        // The emoji takes two UTF-16 units, the 120th and the 121st. A cut after 120 would leave
        // half of it, so the whole pair goes and 119 characters remain.
        QTest::newRow("surrogate pair at the cut")
            << QString(119, u'好') + QString::fromUcs4(U"😀") + "tail"
            << QString(119, u'好') + "…";
    }
    void sanitize()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(StartupDiagnostics::sanitize(text), masked);
    }

    void recordMasksDetailsAndTimesFromTheFirstEvent()
    {
        test::ManualClock clock;
        // Time on the clock before the first event must not count: the events are at 0 and 1234,
        // not 5000 and 6234.
        clock.advance(5000);
        StartupDiagnostics diagnostics(&clock);
        diagnostics.record("2_velm_main");
        clock.advance(1234);
        diagnostics.record("7_ws_connect_start", "wss://h/ws?ticket=abc");
        QCOMPARE(diagnostics.events().size(), 2);
        QCOMPARE(diagnostics.events()[0].elapsedMs(), 0);
        QCOMPARE(diagnostics.events()[1].elapsedMs(), 1234);
        QCOMPARE(diagnostics.events()[1].detail(), "wss://h/ws?ticket=***");
    }

    void keepsTheLastFortyEvents()
    {
        test::ManualClock clock;
        StartupDiagnostics diagnostics(&clock);
        // One more than is kept, so e1 drops out and e2 becomes the first.
        for (int i = 1; i <= 41; ++i)
            diagnostics.record(QStringLiteral("e%1").arg(i));
        QCOMPARE(diagnostics.events().size(), 40);
        QCOMPARE(diagnostics.events().first().name(), "e2");
        QCOMPARE(diagnostics.events().last().name(), "e41");
        const QStringList lines = diagnostics.summary().split('\n');
        QCOMPARE(lines.at(lines.indexOf("--- 应用阶段记录 ---") + 1), "+0ms e2");
    }

    void bootStatusAndCategory()
    {
        test::ManualClock clock;
        StartupDiagnostics diagnostics(&clock);
        QCOMPARE(diagnostics.bootStatus(), "starting");

        // An ordinary stage without the error flag leaves the status alone.
        diagnostics.record("6_home_lists_done", "ok");
        QCOMPARE(diagnostics.bootStatus(), "starting");

        diagnostics.record("4_version_check_failed", "timeout", true, QStringLiteral("version_timeout"));
        QCOMPARE(diagnostics.bootStatus(), "failed");
        QCOMPARE(diagnostics.failureCategory(), "version_timeout");

        // A later error without a category keeps the earlier one.
        diagnostics.record("6_home_lists_done", "failed", true);
        QCOMPARE(diagnostics.failureCategory(), "version_timeout");

        // Success overrides the earlier failure and clears its category as well.
        diagnostics.record("8_boot_success");
        QCOMPARE(diagnostics.bootStatus(), "success");
        QCOMPARE(diagnostics.failureCategory(), std::nullopt);

        // The boot-failed stage fails the boot even without the error flag.
        diagnostics.record("8_boot_failed", "stage=5_auth_restore reason=timeout", false,
                           QStringLiteral("auth_timeout"));
        QCOMPARE(diagnostics.bootStatus(), "failed");
        QCOMPARE(diagnostics.failureCategory(), "auth_timeout");
    }

    void summary()
    {
        test::ManualClock clock;
        StartupDiagnostics diagnostics(&clock);
        // The part of the summary that stays the same; the status word follows it directly.
        const QString head = "Tavro 启动诊断\n版本: 1.0.7 · 构建 " TAVRO_EXPECTED_BUILD_STAMP
                             "\n平台: windows  状态: ";
        QVERIFY(QRegularExpression("^\\d{8}T\\d{6}Z$").match(AppConfig::buildStamp()).hasMatch());

        diagnostics.record("2_velm_main");
        // Without a failure there is no category line between the status and the stage list.
        QCOMPARE(diagnostics.summary(), head + "starting\n--- 应用阶段记录 ---\n+0ms 2_velm_main");

        clock.advance(812);
        diagnostics.record("4_version_check_failed", "HTTP 503", true, QStringLiteral("version_network"));
        // The clock is not moved between the two failures, so both are listed at +812ms.
        diagnostics.record("8_boot_failed", "stage=4_version_check reason=version_network", true,
                           QStringLiteral("version_network"));
        // Errors carry the [ERR] mark, and a detail follows its stage in brackets; a stage without
        // one has no brackets.
        QCOMPARE(diagnostics.summary(),
                 head + "failed\n失败分类: version_network\n--- 应用阶段记录 ---\n"
                        "+0ms 2_velm_main\n"
                        "+812ms [ERR] 4_version_check_failed (HTTP 503)\n"
                        "+812ms [ERR] 8_boot_failed (stage=4_version_check reason=version_network)");
    }
};

QTEST_GUILESS_MAIN(TestStartupDiagnostics)
#include "tst_startup_diagnostics.moc"
