// The settings' decisions: version comparison, sizes, the update check's outcome texts (with
// its time-out on the clock), theme and font texts, the cache clean-up, the report form and the
// account closing.

#include "social_fixture.h"
#include "appearance/appearance.h"
#include "config.h"
#include "me/me_settings.h"

using namespace tavro;
using namespace tavro::test;

// Drives SettingsPageState and the free functions behind its texts over a scripted transport and a
// clock that the tests move by hand. Tables cover the pure decisions. Flow tests work on the page
// state, call it as the page would, then answer or expire the request and compare the visible
// line. Replies travel through the event loop, so what follows them is read with the QTRY macros,
// while anything that must change within the call is compared straight after it.
class TestMeSettings : public QObject {
    Q_OBJECT

    // A settings page over a signed-in session.
    struct Page {
        // Declared first and so destroyed last: the state below holds plain pointers into the
        // fixture and to appearance, and has to go before them.
        SocialFixture f;
        Appearance appearance;
        SettingsPageState state;
        // The initialiser takes the address of state, so this has to stay below it. The spy
        // listens before the constructor body runs, so an edit reported by the wiring itself would
        // be counted too.
        QSignalSpy edits{&state, &SettingsPageState::appearanceEdited};
        Page()
        {
            state.setAuth(f.auth.get());
            state.setSocial(f.social.get());
            state.setAppearance(&appearance);
        }
        void settle()
        {
            // For checks that nothing changed there is no condition to wait for, so a few rounds
            // of the event loop give a chain of queued steps the chance to run.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
    };

private Q_SLOTS:
    // Each row is compared with 1.0.7. Parts are read as numbers from left to right, and the first
    // difference decides.
    void newerVersions_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch up") << "1.0.8" << true;
        QTest::newRow("same") << "1.0.7" << false;
        QTest::newRow("build part ignored") << "1.0.7+21" << false;
        // The missing fourth part of 1.0.7 counts as 0, and 1 is greater than 0.
        QTest::newRow("longer") << "1.0.7.1" << true;
        // The second part decides, 1 against 0; the absent third part no longer matters.
        QTest::newRow("minor up, shorter") << "1.1" << true;
        // Read as 1.0.0, whose last part 0 is below 7.
        QTest::newRow("shorter, padded") << "1.0" << false;
        QTest::newRow("older") << "1.0.6" << false;
        QTest::newRow("words read as 0") << "2.beta" << true;
        // The word becomes 0, which is below the leading 1, so the 2 behind it has no say.
        QTest::newRow("leading word") << "x.2" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("major up beats minor") << "2.0.0" << true;
        // 10 is greater than 7 as a number, although the text "10" sorts before "7".
        QTest::newRow("numbers, not text") << "1.0.10" << true;
    }
    void newerVersions()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, newer);
        // The candidate goes first and the running version second; swapping them would turn the
        // answers round.
        QCOMPARE(isNewerVersion(candidate, "1.0.7"), newer);
    }

    // Units step by 1024. Bytes are shown whole, larger units with one decimal.
    void fileSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("below 1 KB") << qint64(1023) << "1023 B";
        QTest::newRow("1 KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("1.5 KB") << qint64(1536) << "1.5 KB";
        // The unit is chosen before rounding: 1048575 / 1024 is about 1023.999, which stays in KB
        // and rounds to 1024.0.
        QTest::newRow("just below 1 MB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("2.5 MB") << qint64(2621440) << "2.5 MB";
        // The brackets keep the shift apart from the row's own << operator; without them 1 and 30
        // would be fed in as two columns.
        QTest::newRow("1 GB") << (qint64(1) << 30) << "1.0 GB";
        // GB is the largest unit, so 5 × 1024 is written out. The qint64 is needed because this
        // shift does not fit an int.
        QTest::newRow("5 TB stays in GB") << (qint64(5) << 40) << "5120.0 GB";
    }
    void fileSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(fileSizeText(bytes), text);
    }

    // A required update is looked at first, then latest_version is compared with 1.0.7. A missing
    // or null version counts as nothing new.
    void updateOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("required with version") << QJsonObject{{"update_required", true}, {"latest_version", "2.0.0"}}
                                               << "需要更新到 2.0.0";
        QTest::newRow("required without version") << QJsonObject{{"update_required", true}} << "需要更新到 最新版本";
        // Only the JSON value true sets the requirement. The text "yes" is passed over, and the
        // equal version then decides.
        QTest::newRow("required only when true") << QJsonObject{{"update_required", "yes"}, {"latest_version", "1.0.7"}}
                                                 << "已是最新版本（1.0.7）";
        QTest::newRow("no version") << QJsonObject{} << "已是最新版本（1.0.7）";
        QTest::newRow("null version") << QJsonObject{{"latest_version", QJsonValue()}} << "已是最新版本（1.0.7）";
        QTest::newRow("newer") << QJsonObject{{"latest_version", "1.1.0"}} << "发现新版本 1.1.0（当前 1.0.7）";
        // The line names the running version 1.0.7, not the older 1.0.1 that the server sent.
        QTest::newRow("older") << QJsonObject{{"latest_version", "1.0.1"}} << "已是最新版本（1.0.7）";
    }
    void updateOutcomes()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        QCOMPARE(updateOutcomeText(reply, "1.0.7"), text);
    }

    // The check as the index row runs it: the row's line while it runs, the outcome, the
    // time-out on the clock (and a late answer that changes nothing), and no second request
    // while one runs.
    void updateCheck_data()
    {
        // A status of 0 means that no reply is given and the clock is moved instead.
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("text");
        // The expected texts are built from appVersion(), so the rows survive a version change for
        // as long as the app stays below 9.0.
        QTest::newRow("newer") << 200 << QJsonObject{{"latest_version", "9.0"}}
                               << QStringLiteral("发现新版本 9.0（当前 %1）").arg(AppConfig::appVersion());
        QTest::newRow("up to date") << 200 << QJsonObject{{"latest_version", AppConfig::appVersion()}}
                                    << QStringLiteral("已是最新版本（%1）").arg(AppConfig::appVersion());
        // A version of the wrong JSON type is a failed check, unlike a missing one, which reads as
        // up to date.
        QTest::newRow("version is a number") << 200 << QJsonObject{{"latest_version", 2}} << "检查失败，请检查网络后重试";
        QTest::newRow("server error") << 503 << QJsonObject{{"error", "down"}} << "检查失败，请检查网络后重试";
        QTest::newRow("no answer in 12 s") << 0 << QJsonObject{} << "检查超时，请稍后重试";
    }
    void updateCheck()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, text);
        Page p;
        QCOMPARE(p.state.updateSubtitle(), QStringLiteral("查看是否有新版本"));
        p.state.checkUpdate();
        QVERIFY(p.state.checking());
        QCOMPARE(p.state.updateSubtitle(), QStringLiteral("正在检查…"));
        p.state.checkUpdate(); // the row is disabled: nothing more is asked
        QCOMPARE(p.f.requestsTo("/app/version").size(), 1);
        // The session is signed in, yet the version request must not carry its token.
        QVERIFY(!p.f.requestsTo("/app/version").first().header("Authorization"));
        if (status) {
            // Requests are answered by index, and the last one opened is the check just started.
            p.f.transport->answer(p.f.transport->openCount() - 1, FakeTransport::json(status, reply));
        } else {
            // The limit is tested from both sides: at 11,999 ms the check still runs, and the next
            // millisecond ends it.
            p.f.clock.advance(11'999);
            QVERIFY(p.state.checking());
            p.f.clock.advance(1);
        }
        QTRY_VERIFY(!p.state.checking());
        QCOMPARE(p.state.updateSubtitle(), text);
        if (!status) {
            p.f.clock.advance(1'000); // the late answer (the client's own limit) changes nothing
            // QTRY_COMPARE would not do here: the text already matches, so it would pass before
            // the late answer had been handled.
            p.settle();
            QCOMPARE(p.state.updateSubtitle(), text);
        }
    }

    // A check that is still running when the page goes completes and touches nothing.
    void updateCheckOutlivesThePage()
    {
        // The fixture stands alone and the state is on the heap, so the state can be destroyed
        // while the transport and its open request live on.
        SocialFixture f;
        auto state = std::make_unique<SettingsPageState>();
        state->setAuth(f.auth.get());
        state->checkUpdate();
        // From here the request has no page. Nothing is compared afterwards; the test is that
        // answering it runs through without reaching the destroyed state.
        state.reset();
        f.transport->answer(f.transport->openCount() - 1, FakeTransport::json(200, {{"latest_version", "9.9"}}));
        QCoreApplication::processEvents();
    }

    // The two results part ways for an unknown word: the subtitle falls back to following the
    // system, but no segment is selected.
    void themeAndFontTexts_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<SettingsPageState::ThemeChoice>("segment");
        QTest::newRow("system") << "system" << "跟随系统" << SettingsPageState::ThemeChoice::SystemTheme;
        QTest::newRow("light") << "light" << "浅色" << SettingsPageState::ThemeChoice::LightTheme;
        QTest::newRow("dark") << "dark" << "深色" << SettingsPageState::ThemeChoice::DarkTheme;
        QTest::newRow("unknown word") << "sepia" << "跟随系统" << SettingsPageState::ThemeChoice::NoTheme;
        QTest::newRow("case matters") << "Dark" << "跟随系统" << SettingsPageState::ThemeChoice::NoTheme;
    }
    void themeAndFontTexts()
    {
        QFETCH(QString, theme);
        QFETCH(QString, subtitle);
        QFETCH(SettingsPageState::ThemeChoice, segment);
        QCOMPARE(SettingsPageState::themeSubtitle(theme), subtitle);
        QCOMPARE(SettingsPageState::themeChoice(theme), segment);

        // The same scale is shown in two ways, as a percentage in the subtitle (1.2 gives 120%)
        // and as a decimal number in the line.
        QCOMPARE(SettingsPageState::fontScaleSubtitle(1.2), QStringLiteral("120%"));
        QCOMPARE(SettingsPageState::fontScaleLine(1.2), QStringLiteral("字体大小 1.2"));
        QCOMPARE(SettingsPageState::fontScaleSubtitle(1.4), QStringLiteral("140%"));
        QCOMPARE(SettingsPageState::fontScaleLine(1.4), QStringLiteral("字体大小 1.4"));
        QCOMPARE(SettingsPageState::fontScaleSubtitle(0.9), QStringLiteral("90%"));
    }

    // The switches change the shared settings and the session's flags at once and ask for a
    // save; choosing a segment ends an unknown theme word.
    void switchesAndSegments()
    {
        Page p;
        // Set on the shared settings directly, not through the page, so it does not count among
        // the edits.
        p.appearance.setTheme("sepia");
        p.state.chooseTheme(SettingsPageState::ThemeChoice::DarkTheme);
        QCOMPARE(p.appearance.theme(), QStringLiteral("dark"));
        p.state.setFontScale(1.3);
        QCOMPARE(p.appearance.fontScale(), 1.3);
        p.state.setNotifySound(false);
        QVERIFY(!p.appearance.notifySound());
        // The sound flag is kept in two places, the shared settings and the session's taps; both
        // have to follow the switch.
        QVERIFY(!p.f.social->taps()->notifySound());
        p.state.setNotifyPreview(true);
        QVERIFY(p.appearance.notifyPreview());
        QVERIFY(p.f.social->taps()->notifyPreview());
        p.state.chooseBackground("default");
        // One for each of the five calls made on the state: theme, scale, sound, preview and
        // background.
        QCOMPARE(p.edits.count(), 5);
    }

    // The box takes the window height less 160 and never goes below 0: 700 gives 540, and 120
    // would give -40.
    void devicesBox_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("box");
        QTest::newRow("tall") << 700.0 << 540.0;
        QTest::newRow("exactly 160") << 160.0 << 0.0;
        QTest::newRow("short window clamps to 0") << 120.0 << 0.0;
    }
    void devicesBox()
    {
        QFETCH(double, window);
        QFETCH(double, box);
        QCOMPARE(SettingsPageState::devicesBoxHeight(window), box);
    }

    void cacheCleanUp()
    {
        Page p;
        // Plays the cache: the first callback reports it, the second empties it and returns what
        // was freed.
        qint64 held = 1536;
        int clears = 0;
        p.state.setMediaCache({[&held] { return held; }, [&held, &clears] {
                                   ++clears;
                                   // Hands back the old 1536 while setting held to 0, so the page
                                   // can name the amount that was cleared.
                                   return std::exchange(held, 0);
                               }});
        QCOMPARE(p.state.cacheSubtitle(), QStringLiteral("1.5 KB（图片与语音，仅保存在内存中）"));
        QCOMPARE(p.state.clearCacheSubtitle(), QStringLiteral("不会删除聊天记录或登录状态"));
        p.state.clearCache();
        QCOMPARE(p.state.clearCacheSubtitle(), QStringLiteral("已清理 1.5 KB"));
        QCOMPARE(p.state.cacheSubtitle(), QStringLiteral("0 B（图片与语音，仅保存在内存中）"));
        p.state.clearCache(); // nothing held: still reports
        QCOMPARE(p.state.clearCacheSubtitle(), QStringLiteral("已清理 0 B"));
        QCOMPARE(clears, 2);
    }

    // The ID is checked before the reason, and both without their outer spaces. An empty hint
    // means that the form may be sent.
    void reportValidation_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("hint");
        QTest::newRow("empty id") << "" << "很长的举报原因" << "请输入要举报的 Tavro ID";
        QTest::newRow("id of spaces, long reason") << "   " << "spam spam spam" << "请输入要举报的 Tavro ID";
        QTest::newRow("three characters") << "bob_1" << "骚扰他" << "请简要说明举报原因（至少 4 个字）";
        // Eight characters as typed, but none once trimmed.
        QTest::newRow("reason of spaces") << "bob_1" << "        " << "请简要说明举报原因（至少 4 个字）";
        QTest::newRow("padded short reason") << "bob_1" << "  ab  " << "请简要说明举报原因（至少 4 个字）";
        QTest::newRow("four characters") << "bob_1" << "骚扰信息" << QString();
        // Each emoji is a surrogate pair, so two of them make 2 + 2 = 4 units and just reach the
        // minimum.
        QTest::newRow("emoji counts in UTF-16") << "bob_1" << "😀😀" << QString();
    }
    void reportValidation()
    {
        QFETCH(QString, id);
        QFETCH(QString, reason);
        QFETCH(QString, hint);
        QCOMPARE(reportProblem(id, reason), hint);
    }

    // Refused forms send nothing; a sent report empties the form; failures show the server's
    // sentence or the fall-back, and the button is back.
    void reportFlow_data()
    {
        // Above 0 the server answers with this status, below 0 the connection fails, and 0 lets
        // the clock run out.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("hint");
        QTest::newRow("sent") << 200 << "举报已提交，感谢你的反馈";
        QTest::newRow("refused") << 404 << "refused: user_not_found";
        QTest::newRow("connection lost") << -1 << "无法连接服务器（https://chat.example.test/api）";
        QTest::newRow("no answer in 15 s") << 0 << "提交失败，请稍后重试";
    }
    void reportFlow()
    {
        QFETCH(int, status);
        QFETCH(QString, hint);
        Page p;
        QSignalSpy sent(&p.state, &SettingsPageState::reportSent);
        // Two characters are below the minimum of four, so this stops at the form and no request
        // is opened.
        p.state.submitReport("bob_1", "骚扰");
        QCOMPARE(p.state.reportHint(), QStringLiteral("请简要说明举报原因（至少 4 个字）"));
        QCOMPARE(p.f.requestsTo("/auth/reports").size(), 0);

        p.state.submitReport("  bob_1 ", " 骚扰信息很多 ");
        QVERIFY(p.state.reporting());
        // The hint left by the refused attempt is cleared as soon as a report is on its way.
        QVERIFY(p.state.reportHint().isEmpty());
        p.state.submitReport("bob_1", "骚扰信息很多"); // disabled while sending
        QCOMPARE(p.f.requestsTo("/auth/reports").size(), 1);
        // Both fields arrive without the spaces typed around them.
        QCOMPARE(AuthFixture::bodyOf(p.f.requestsTo("/auth/reports").first()),
                 QJsonObject({{"target_public_id", "bob_1"}, {"reason", "骚扰信息很多"}}));
        const int open = p.f.transport->openCount() - 1;
        // The 200 row gets the same error body, so its thank-you line shows that the status alone
        // decides.
        if (status > 0)
            p.f.transport->answer(open, FakeTransport::json(status, apiError("user_not_found")));
        else if (status < 0)
            p.f.transport->fail(open, "connection reset");
        else
            p.f.clock.advance(15'000);
        QTRY_VERIFY(!p.state.reporting());
        QCOMPARE(p.state.reportHint(), hint);
        QCOMPARE(sent.count(), status == 200 ? 1 : 0);
    }

    // The account closing: an empty password is refused here; a password of one space is sent
    // as it is; the check's answers replace the line; a refusal shows the server's sentence.
    void closeFlow()
    {
        Page p;
        // mayClose() both answers and writes the status line, so a refusal is already explained
        // when it returns.
        QVERIFY(!p.state.mayClose(""));
        QCOMPARE(p.state.closeStatus(), QStringLiteral("请输入当前密码以确认注销。"));
        QCOMPARE(p.f.requestsTo("/auth/close").size(), 0);

        p.f.reply("POST /auth/close-check", 409, apiError("group_owner"));
        p.state.checkClose();
        QTRY_COMPARE(p.state.closeStatus(), QStringLiteral("refused: group_owner"));
        p.f.reply("POST /auth/close-check", 200, {});
        p.state.checkClose();
        QTRY_COMPARE(p.state.closeStatus(), QStringLiteral("可以注销：当前不是任何群的群主。"));

        p.f.reply("POST /auth/close", 403, apiError("invalid_credentials"));
        // Passwords are not trimmed: a space may be part of one, and trimming this one would make
        // it empty.
        QVERIFY(p.state.mayClose(" "));
        p.state.closeAccount(" ");
        QTRY_COMPARE(p.state.closeStatus(), QStringLiteral("账号或密码不正确。"));
        QCOMPARE(AuthFixture::bodyOf(p.f.requestsTo("/auth/close").first()),
                 QJsonObject({{"password", " "}, {"confirm", true}}));
        // A refused closing must leave the session as it was.
        QVERIFY(p.f.auth->signedIn());

        p.f.reply("POST /auth/close", 200, {});
        // Scripted before the closing starts, so that a logout request sent while the session ends
        // finds its answer.
        p.f.reply("POST /auth/logout", 200, {});
        p.state.closeAccount("pw");
        QTRY_VERIFY(!p.f.auth->signedIn());
    }

    void blocklistRows()
    {
        Page p;
        QSignalSpy blocks(&p.state, &SettingsPageState::blocksChanged);
        // The second entry has no public_id. It must stay in the list as a row with an empty ID,
        // so that the row count matches the entries.
        p.f.social->contacts()->setBlocks({QJsonObject{{"public_id", "bob_1"}}, QJsonObject{{"id", "x"}}});
        p.f.social->contacts()->flush();
        QVERIFY(blocks.count() > 0);
        const QVariantList rows = p.state.blockRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).toMap().value("publicId").toString(), QStringLiteral("bob_1"));
        QCOMPARE(rows.at(1).toMap().value("publicId").toString(), QString(""));
    }
};

QTEST_MAIN(TestMeSettings)
#include "tst_me_settings.moc"
