// The friend pages in an offscreen window over a social session: the 好友 tab with its menu
// and confirmations, the requests page's busy tiles, the add-friend flow, the scan page and
// the own QR card saved at three times its size. With TAVRO_SCREENSHOTS set to a folder, the
// pages are also saved there in the light and the dark theme, narrow and wide.
#include "../social/contacts_fixture.h"
#include "fake_friend_files.h"
#include "friends/friend_qr_decode.h"
#include "../screens/page_harness.h"

using namespace tavro;
using namespace tavro::test;

namespace {

// Without a name the key is left out altogether, so the pages have to show such a person by id.
QJsonObject person(const QString &publicId, const QString &name = {})
{
    QJsonObject o{{"public_id", publicId}};
    if (!name.isEmpty())
        o.insert("display_name", name);
    return o;
}

// Scripts the answers first and reloads last, because the session takes its lists from that
// reload. The unread count comes from a request of its own, which is why it can say 3 while the
// inbox lists two entries.
void seed(ContactsFixture &f)
{
    f.reply("GET /friends", 200,
            {{"friends", QJsonArray{person("lin_xy", "林小雨"), person("bob_1", "Bob"), person("official_1", "Tavro 助手"),
                                    person("no_name_9")}}});
    f.reply("GET /friends/requests/unread-count", 200, {{"unread", 3}});
    f.reply("GET /friends/requests?box=inbox", 200,
            {{"requests", QJsonArray{requestEntry("r1", person("carl_2", "Carl")), requestEntry("r2", person("dora_3"))}}});
    f.reply("GET /friends/requests?box=outbox", 200, {{"requests", QJsonArray{requestEntry("r3", person("eve_44", "Eve"))}}});
    f.reply("GET /blocks", 200, {{"blocks", QJsonArray{person(" x9 "), person("spam_bot")}}});
    f.reload();
}

// The variant carries a bare pointer and the fixture keeps ownership, so the fixture has to be
// declared before the page and outlive it.
QVariantMap socialOf(ContactsFixture &f)
{
    return {{"social", QVariant::fromValue(f.social.get())}};
}

} // namespace

class TestFriendsPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void friendsTabMenuAndConfirmations()
    {
        ContactsFixture f;
        seed(f);
        QVariantMap properties = socialOf(f);
        properties.insert("auth", QVariant::fromValue(f.auth.get()));
        properties.insert("showHeader", true);
        PageHarness page("FriendsTab", properties);
        QVERIFY(page.shows("friendRequestBadge"));
        QVERIFY(page.shows("friend-lin_xy") && page.shows("friend-no_name_9"));
        QVERIFY(page.shows("friendsScanAction") && page.shows("friendsAddAction"));

        // Taken once the page is up, so the requests of the reload do not count as sent by the
        // clicks below.
        const auto mark = f.transport->requests().size();
        page.click("friend-actions-bob_1");
        page.click("delete-friend-bob_1");
        QVERIFY(page.shows("confirm-delete-friend-bob_1"));
        page.screenshot("friends-confirm-delete");
        // Escape goes to the window as a real key press would, and settling gives the dialog time
        // to close before the requests are counted.
        QTest::keyClick(&page.window, Qt::Key_Escape);
        page.settle();
        QCOMPARE(f.keysSince(mark), QStringList()); // cancelled: nothing sent

        // The second round goes through with the confirmation, and the block is sent with the id
        // of the row whose menu was opened.
        page.click("friend-actions-bob_1");
        page.click("block-friend-bob_1");
        page.click("confirm-block-bob_1");
        QTRY_VERIFY(f.keysSince(mark).contains("POST /blocks"));
        QCOMPARE(f.bodySentTo("POST /blocks"), QJsonObject({{"public_id", "bob_1"}}));
    }

    void requestTilesWhileBusy()
    {
        ContactsFixture f;
        seed(f);
        PageHarness page("FriendsRequestsPage", socialOf(f));
        QVERIFY(page.shows("accept-r1") && page.shows("reject-r2") && page.shows("cancel-r3"));
        // Holding the answer keeps the accept under way, so the busy tile can be looked at for as
        // long as the checks need.
        f.hold("POST /friends/requests/r1/accept");
        page.click("accept-r1");
        QCOMPARE(page.textOf("accept-r1"), "处理中…");
        // Both buttons of r1 are locked, since accepting and rejecting the same request must not
        // overlap; r2 stays usable.
        QVERIFY(!page.enabled("accept-r1") && !page.enabled("reject-r1"));
        QVERIFY(page.enabled("accept-r2"));
        // Open requests are addressed by position, and the accept just sent is the last of them.
        f.transport->answer(f.transport->openCount() - 1, FakeTransport::json(200, {}));
        QTRY_COMPARE(page.textOf("friendsToastText"), "已同意，现在可以聊天了");
    }

    void addFriendFindsAndSends()
    {
        ContactsFixture f;
        // Reloaded without any people scripted, so bob_1 has no relation yet and the result offers
        // the add button.
        f.reload();
        f.reply("GET /users/lookup?public_id=bob_1", 200, person("bob_1", "Bob"));
        QVariantMap properties = socialOf(f);
        properties.insert("auth", QVariant::fromValue(f.auth.get()));
        PageHarness page("FriendsAddPage", properties);
        QVERIFY(page.shows("friendSearchHint") && page.shows("myIdHint"));
        // Two characters are below the minimum of four, so the error is there right after the
        // click, with no lookup to wait for.
        page.find("friendSearch")->setProperty("text", "ab");
        page.click("friendSearchButton");
        QCOMPARE(page.textOf("friendSearchError"), "Tavro ID 至少 4 个字符");

        page.find("friendSearch")->setProperty("text", "bob_1");
        page.click("friendSearchButton");
        QTRY_VERIFY(page.shows("addFriendButton"));
        // Set up after the lookup has finished and before the click; the request then stays open
        // and the button keeps its sending text.
        f.hold("POST /friends/requests");
        page.click("addFriendButton");
        QCOMPARE(page.textOf("addFriendButton"), "正在发送…");
        QVERIFY(!page.enabled("addFriendButton"));
        page.screenshot("friends-add-sending");
    }

    void scanPageHints()
    {
        ContactsFixture f;
        f.reload();
        FakeFriendFiles files;
        QVariantMap properties = socialOf(f);
        properties.insert("files", QVariant::fromValue<FriendFiles *>(&files));
        PageHarness page("FriendsScanPage", properties);
        // The fake has no picked path, which stands for a cancelled file dialog.
        page.click("scanQrImageButton");
        QTRY_COMPARE(page.textOf("scanQrHint"), "未选择图片。");
        // The signed-in user is alice, so this also shows that the own id is recognised whatever
        // its letter case.
        page.find("scanQrInput")->setProperty("text", "tavro:add:ALICE");
        page.click("scanQrParseButton");
        QTRY_COMPARE(page.textOf("scanQrHint"), "不能添加自己为好友。");
        page.screenshot("friends-scan-hint");
    }

    // The exported card is three times the card's logical size, and its code reads back.
    void ownCardSavedAtThreeTimes()
    {
        ContactsFixture f;
        FakeFriendFiles files;
        PageHarness page("FriendsMyQrPage", {{"auth", QVariant::fromValue(f.auth.get())},
                                             {"files", QVariant::fromValue<FriendFiles *>(&files)}});
        QQuickItem *card = page.find("myQrCard");
        QVERIFY(card);
        QVERIFY(page.shows("qrPayload:tavro:add:alice"));
        QCOMPARE(page.textOf("myQrId"), "Tavro：alice");
        page.click("qrSave");
        page.click("qrSave"); // pressed again while the first runs: one export
        // The fake records the export before it answers, so once this text is shown the list below
        // is complete.
        QTRY_COMPARE(page.textOf("friendsToastText"), "已保存到 Tavro-alice.png");
        QCOMPARE(files.exports.size(), 1);
        const QImage saved = QImage::fromData(files.exports[0].bytes, "PNG");
        if (!qEnvironmentVariableIsEmpty("TAVRO_SCREENSHOTS"))
            saved.save(qEnvironmentVariable("TAVRO_SCREENSHOTS") + "/friends-card-export.png");
        // The size is taken from the laid-out card rather than fixed here: a card 320 wide has to
        // give a picture 960 wide. Rounding covers a layout with fractional sizes.
        QCOMPARE(saved.size(), QSize(qRound(card->width() * 3), qRound(card->height() * 3)));
        QCOMPARE(decodeFriendQrPayload(files.exports[0].bytes), std::optional(QString("tavro:add:alice")));
        page.screenshot("friends-my-qr");
    }

    void contactCardRefusesCodesThatAreNotPublic()
    {
        // The prefix with no id behind it is still drawn, while a code carrying a token or a
        // foreign address shows neither the picture nor its text.
        for (const auto &[payload, drawn] : {std::pair{QString("tavro:add:"), true},
                                             std::pair{QString("tavro:add:bob_1?token=1"), false},
                                             std::pair{QString("https://example.com"), false}}) {
            PageHarness page("FriendsQrCard", {{"payload", payload}}, QSize(320, 420));
            QCOMPARE(page.shows("friendQrImage"), drawn);
            QCOMPARE(page.shows("friendQrPayload"), drawn);
        }
    }

    void screenshots()
    {
        if (qEnvironmentVariable("TAVRO_SCREENSHOTS").isEmpty())
            QSKIP("TAVRO_SCREENSHOTS is not set");
        // Two themes by two widths give four rounds, each with a fresh fixture. A narrow dark
        // round saves names such as friends-tab-420-dark.
        for (bool dark : {false, true}) {
            for (int width : {420, 1000}) {
                const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
                ContactsFixture f;
                seed(f);
                QVariantMap properties = socialOf(f);
                properties.insert("auth", QVariant::fromValue(f.auth.get()));
                // The header belongs to the wide layout here: shown at 1000, left out at 420.
                properties.insert("showHeader", width >= 900);
                {
                    // Each page sits in a block of its own, so its window is gone before the next
                    // one opens over the same fixture.
                    PageHarness tab("FriendsTab", properties, QSize(width, 720), dark);
                    tab.screenshot("friends-tab" + suffix);
                }
                {
                    PageHarness requests("FriendsRequestsPage", socialOf(f), QSize(width, 720), dark);
                    requests.screenshot("friends-requests" + suffix);
                }
                {
                    PageHarness blocks("FriendsBlocksPage", socialOf(f), QSize(width, 500), dark);
                    blocks.screenshot("friends-blocks" + suffix);
                }
                {
                    PageHarness groups("FriendsGroupPage", socialOf(f), QSize(width, 500), dark);
                    groups.screenshot("friends-groups" + suffix);
                }
                // carl_2 is the sender of the seeded request r1, so the result card offers to
                // accept that request instead of sending a new one.
                f.reply("GET /users/lookup?public_id=carl_2", 200, person("carl_2", "Carl"));
                {
                    PageHarness add("FriendsAddPage", properties, QSize(width, 720), dark);
                    add.find("friendSearch")->setProperty("text", "carl_2");
                    add.click("friendSearchButton");
                    QTRY_VERIFY(add.shows("resultAcceptRequest"));
                    add.screenshot("friends-add" + suffix);
                }
                {
                    PageHarness qr("FriendsMyQrPage", {{"auth", QVariant::fromValue(f.auth.get())}}, QSize(width, 720), dark);
                    qr.screenshot("friends-my-qr" + suffix);
                }
                {
                    PageHarness live("FriendsScanLivePage", {}, QSize(width, 720), dark);
                    live.screenshot("friends-scan-live" + suffix);
                }
            }
        }
    }
};

QTEST_MAIN(TestFriendsPages)
#include "tst_friends_pages.moc"
