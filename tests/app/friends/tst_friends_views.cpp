/*
 * Drives the states behind the friend pages without any QML: the list with its filter, the
 * requests, the lookup and its result card, the scan page and the export of the own card. Most
 * tests script server answers in a ContactsFixture, attach the state to its social session and
 * reload, then call the state as a page would. Answers that are held back expose the busy phase in
 * between, and signal spies collect the toasts. Picked and exported files go through
 * FakeFriendFiles, so no dialog opens.
 */
#include "../social/contacts_fixture.h"
#include "fake_friend_files.h"
#include "friends/add_friend_view.h"
#include "friends/friend_qr.h"
#include "friends/friend_qr_decode.h"
#include "friends/friend_qr_pages.h"
#include "friends/friend_requests_view.h"
#include "friends/friends_list_view.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The name is tested for null, not for empty: a call without a name leaves the key out, while an
// explicit empty string would still be sent as an empty display_name.
QJsonObject friendEntry(const QString &publicId, const QString &name = {})
{
    QJsonObject o{{"public_id", publicId}};
    if (!name.isNull())
        o.insert("display_name", name);
    return o;
}

QJsonArray friendArray(const QList<QJsonObject> &entries)
{
    QJsonArray array;
    for (const auto &e : entries)
        array.append(e);
    return array;
}

// Lists the ids in row order, so a comparison checks both which rows are there and how they are
// sorted.
QStringList idsOf(const FriendListModel &model)
{
    QStringList ids;
    for (const FriendRow &row : model.rows())
        ids.append(row.publicId);
    return ids;
}

// The code of `text` as a picture file in `dir`.
QString codePicture(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    // The result is used without a check, so the text has to fit into a symbol. For
    // tavro:add:bob_1, 15 bytes, that is version 2 with 25 modules, and the picture is (25 + 8) *
    // 4 = 132 pixels wide.
    const auto symbol = encodeFriendQr(text);
    QImage image((symbol->size + 8) * 4, (symbol->size + 8) * 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int r = 0; r < symbol->size; ++r)
        for (int c = 0; c < symbol->size; ++c)
            if (symbol->dark(r, c))
                painter.fillRect((c + 4) * 4, (r + 4) * 4, 4, 4, Qt::black);
    // Ends the drawing before the image is written out, so the file holds the finished symbol.
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

class TestFriendsViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The badge shows at most two digits: 99 is still written out, 100 becomes 99+, and zero gives
    // an empty text so that no badge has to be drawn.
    void badgeText_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("one") << qint64(1) << "1";
        QTest::newRow("99") << qint64(99) << "99";
        QTest::newRow("100") << qint64(100) << "99+";
    }
    void badgeText()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(FriendsListView::badgeText(count), text);
    }

    // The letter is the first character after trimming, in upper case, with T standing in when
    // nothing is left. The emoji takes two UTF-16 units, so picking a single QChar would cut it in
    // half.
    void blockLetter_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("letter");
        QTest::newRow("blanks around") << " x9 " << "X";
        QTest::newRow("empty") << "" << "T";
        QTest::newRow("only blanks") << "   " << "T";
        QTest::newRow("outside the basic plane") << QStringLiteral("😀ab") << QStringLiteral("😀");
    }
    void blockLetter()
    {
        QFETCH(QString, id);
        QFETCH(QString, letter);
        QCOMPARE(FriendsListView::blockLetter(id), letter);
    }

    void friendListFilterAndBody()
    {
        ContactsFixture f;
        FriendsListView view;
        view.setSocial(f.social.get());
        // Before the first reload an empty list means not known yet, which has to look different
        // from having no friends.
        QCOMPARE(view.body(), FriendsListView::Body::Loading);

        f.reload();
        QCOMPARE(view.body(), FriendsListView::Body::Empty);

        // The entries differ in where they can match: abby_1 has a padded name, x_ab_9 contains
        // the filter text in its id but not in its name, and no_name has no name at all.
        f.reply("GET /friends", 200, {{"friends", friendArray({friendEntry("abby_1", " Abigail "),
                                                              friendEntry("x_ab_9", "Zed"),
                                                              friendEntry("no_name"), friendEntry("carl", "Carl")})}});
        f.reply("GET /friends/requests/unread-count", 200, {{"unread", 120}});
        // The view was attached before this reload and is not attached again; it has to pick up
        // the new lists by itself.
        f.reload();
        QCOMPARE(view.body(), FriendsListView::Body::Rows);
        QCOMPARE(view.requestBadge(), "99+");
        // The blanks around the scripted name are trimmed, and the entry without a name below
        // takes its id as the title.
        QCOMPARE(view.rows()->rows().first().title, "Abigail");
        QCOMPARE(view.rows()->rows().at(2).title, "no_name");

        // The filter is trimmed and lowered to ab before matching. It finds abby_1, and x_ab_9
        // through its id, while no_name and carl do not contain it.
        view.setFilter("  AB ");
        QCOMPARE(view.filter(), "ab");
        QCOMPARE(idsOf(*view.rows()), QStringList({"abby_1", "x_ab_9"}));
        view.setFilter("NAME");
        QCOMPARE(idsOf(*view.rows()), QStringList({"no_name"})); // matched by its id alone
        // Friends exist but none passes the filter, which is a different body from the empty list
        // above; clearing the filter brings the four rows back.
        view.setFilter("nobody");
        QCOMPARE(view.body(), FriendsListView::Body::NoMatch);
        view.setFilter("");
        QCOMPARE(view.rows()->rowCount(), 4);
    }

    // The rows follow a reload by keyed steps: no reset, rows that stay keep their place.
    void friendRowsApplyDifferences()
    {
        FriendListModel model;
        // Builds rows whose title equals their id, so a later change of title stands out as a
        // change within a row that stays.
        auto rows = [](const QStringList &ids) {
            QList<FriendRow> list;
            for (const QString &id : ids)
                list.append(FriendRow{id, id, {}, false});
            return list;
        };
        model.apply(rows({"a", "b", "c", "d"}));
        // Counting starts after the first fill, so just the updates below have to do without a
        // reset. A reset would make an attached view rebuild its rows and lose its place.
        int resets = 0;
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        // One step mixes the cases: c goes away, d and a change places, and e is new. The second e
        // is a duplicate key and is dropped, leaving d, b, e, a.
        model.apply(rows({"d", "b", "e", "a", "e"}));
        QCOMPARE(idsOf(model), QStringList({"d", "b", "e", "a"}));
        // The id b stays while its title changes, so the row has to be kept and its data updated,
        // not just compared by key.
        QList<FriendRow> renamed = rows({"d", "b"});
        renamed[1].title = "Bob";
        model.apply(renamed);
        QCOMPARE(idsOf(model), QStringList({"d", "b"}));
        QCOMPARE(model.data(model.index(1), FriendListModel::TitleRole).toString(), "Bob");
        QCOMPARE(resets, 0);
    }

    void groupToolsAndUnblock()
    {
        ContactsFixture f;
        QList<QJsonObject> eight;
        for (int i = 1; i <= 8; ++i)
            eight.append(friendEntry(QStringLiteral("friend_%1").arg(i)));
        // A longer list is cut to its first five entries in the order given, and an empty list
        // gives no members.
        QCOMPARE(FriendsListView::groupMembers(eight),
                 QStringList({"friend_1", "friend_2", "friend_3", "friend_4", "friend_5"}));
        QCOMPARE(FriendsListView::groupMembers({}), QStringList());

        FriendsListView view;
        view.setSocial(f.social.get());
        const auto mark = f.transport->requests().size();
        // A title of blanks counts as no title and sends nothing. A padded one is trimmed before
        // it goes out, and since no friends were loaded the member list is empty.
        view.createGroup("   ");
        QCOMPARE(f.keysSince(mark), QStringList());
        view.createGroup("  周末  ");
        QCOMPARE(f.bodySentTo("POST /groups"),
                 QJsonObject({{"title", "周末"}, {"member_public_ids", QJsonArray()}}));
        // A blank join code is treated differently from a blank title: it is trimmed to an empty
        // string and still sent, leaving the refusal to the server.
        view.joinGroup("  ");
        QCOMPARE(f.bodySentTo("POST /groups/join"), QJsonObject({{"code", ""}}));
        view.unblock("x9");
        QCOMPARE(f.keysSince(mark).last(), "POST /blocks/x9/remove");
    }

    // The rows also fix which relation wins. The own id is recognised in capitals, and eve_1, who
    // is both a friend and blocked, shows as blocked. A request id is given just where a listed
    // request can be answered or withdrawn.
    void resultCardFollowsTheRelation_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<FriendRelation>("relation");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("requestId");
        QTest::newRow("stranger") << "zoe_1" << FriendRelation::None << "" << "";
        QTest::newRow("self in capitals") << "ALICE" << FriendRelation::Self << "这是你自己，不能添加自己为好友" << "";
        QTest::newRow("friend") << "bob_1" << FriendRelation::Friend << "已经是好友" << "";
        QTest::newRow("blocked friend") << "eve_1" << FriendRelation::Blocked
                                        << "该用户在你的黑名单中，请先在“联系人管理”里解除" << "";
        QTest::newRow("asked us") << "carl" << FriendRelation::IncomingPending << "对方已向你发送好友申请" << "r-in";
        QTest::newRow("we asked") << "dora" << FriendRelation::OutgoingPending << "申请已发送，等待对方同意" << "r-out";
        QTest::newRow("we asked, not listed yet") << "fred" << FriendRelation::OutgoingPending
                                                  << "申请已发送，等待对方同意" << "";
    }
    void resultCardFollowsTheRelation()
    {
        QFETCH(QString, id);
        QFETCH(FriendRelation, relation);
        QFETCH(QString, status);
        QFETCH(QString, requestId);
        ContactsFixture f;
        f.reply("GET /friends", 200, {{"friends", friendArray({friendEntry("bob_1"), friendEntry("eve_1")})}});
        f.reply("GET /blocks", 200, {{"blocks", friendArray({friendEntry("eve_1")})}});
        f.reply("GET /friends/requests?box=inbox", 200,
                {{"requests", QJsonArray{requestEntry("r-in", userEntry("carl"))}}});
        // An outgoing entry without a user object names the user but no request to withdraw.
        f.reply("GET /friends/requests?box=outbox", 200,
                {{"requests", QJsonArray{requestEntry("r-out", userEntry("dora")),
                                         QJsonObject{{"id", "r-x"}, {"public_id", "fred"}}}}});
        // The card works out its relation from the session's lists, so they have to be loaded
        // before the user is set and the checks run.
        f.reload();

        FriendResultCardState card;
        card.setSocial(f.social.get());
        card.setUser({{"public_id", id}, {"display_name", "Someone"}, {"official", true}});
        QCOMPARE(card.relation(), relation);
        QCOMPARE(card.statusText(), status);
        QCOMPARE(card.requestId(), requestId);
        QVERIFY(card.official());
        QVERIFY(!card.busy());
    }

    void resultCardSendsAndToasts()
    {
        ContactsFixture f;
        f.reload();
        FriendResultCardState card;
        card.setSocial(f.social.get());
        // Written with a capital on purpose: the outbox below lists zoe_1, and the card has to
        // find its request in spite of the different case.
        card.setUser({{"public_id", "Zoe_1"}});
        QSignalSpy toasts(&card, &FriendResultCardState::toast);
        // The held answer stops the action halfway, so the busy state is still there when the next
        // line reads it.
        f.hold("POST /friends/requests");
        card.add();
        QVERIFY(card.busy()); // the button reads 正在发送… and cannot be pressed

        // Scripted before the send is answered, because the lists are fetched again after a
        // success. That new outbox is where the card gets its pending relation and the id r-9.
        f.reply("GET /friends/requests?box=outbox", 200,
                {{"requests", QJsonArray{requestEntry("r-9", userEntry("zoe_1"))}}});
        f.transport->answer(f.transport->openCount() - 1, FakeTransport::json(200, {{"id", "r-9"}}));
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().first().toString(), "好友申请已发送，等待对方同意");
        QVERIFY(!card.busy());
        QCOMPARE(card.relation(), FriendRelation::OutgoingPending);
        QCOMPARE(card.requestId(), "r-9");

        // A card gone before its action ends says nothing.
        auto gone = std::make_unique<FriendResultCardState>();
        gone->setSocial(f.social.get());
        gone->setUser({{"public_id", "zoe_1"}});
        f.hold("POST /friends/requests/r-9/cancel");
        // The withdrawal is under way when the card is destroyed, so its answer arrives for an
        // object that no longer exists. The spy keeps its own record and can still be read after
        // its sender is gone.
        gone->withdraw();
        QSignalSpy goneToasts(gone.get(), &FriendResultCardState::toast);
        gone.reset();
        f.transport->answer(f.transport->openCount() - 1, FakeTransport::json(200, {}));
        QCOMPARE(goneToasts.size(), 0);
    }

    void addFriendStatusFlow()
    {
        ContactsFixture f;
        AddFriendView view;
        view.setSocial(f.social.get());
        QCOMPARE(view.outcome(), AddFriendView::Outcome::Hint);

        const auto mark = f.transport->requests().size();
        // The length is checked before any request: two characters leave the outcome at the hint
        // and put the message at the field.
        view.submit("ab");
        QCOMPARE(view.outcome(), AddFriendView::Outcome::Hint);
        QCOMPARE(view.fieldError(), "Tavro ID 至少 4 个字符");
        QCOMPARE(f.keysSince(mark), QStringList());

        view.submit("bob_1");
        QCOMPARE(view.outcome(), AddFriendView::Outcome::Searching);
        QVERIFY(view.loading());
        QVERIFY(view.fieldError().isEmpty());
        // Both calls have to leave the running lookup alone. One open request shows that bob_2 was
        // never asked for, and the text after the answer still names bob_1.
        view.submit("bob_2"); // nothing while a lookup is loading
        view.edited();        // nor does editing drop it
        QCOMPARE(f.transport->openCount(), 1);
        f.transport->answer(0, FakeTransport::json(404, apiError("not_found")));
        QTRY_COMPARE(view.outcome(), AddFriendView::Outcome::NotFound);
        QCOMPARE(view.notFoundText(), "请核对 Tavro ID（bob_1）是否完整、大小写是否正确。");

        view.edited(); // one more character: back to the hint, nothing sent
        QCOMPARE(view.outcome(), AddFriendView::Outcome::Hint);
        QCOMPARE(f.transport->openCount(), 0);

        // A server error ends in an outcome of its own, apart from a user who does not exist, and
        // the same id can be submitted again from there.
        f.reply("GET /users/lookup?public_id=bob_1", 500, apiError("server_error"));
        view.submit("bob_1");
        QTRY_COMPARE(view.outcome(), AddFriendView::Outcome::Failed);
        QCOMPARE(view.errorText(), "refused: server_error");

        f.reply("GET /users/lookup?public_id=bob_1", 200, {{"public_id", "bob_1"}, {"display_name", "Bob"}});
        view.submit("bob_1");
        QTRY_COMPARE(view.outcome(), AddFriendView::Outcome::Result);
        QCOMPARE(view.result().value("display_name").toString(), "Bob");
        // Clearing drops the found user as well as the outcome, so no old result can show up under
        // the hint.
        view.clear();
        QCOMPARE(view.outcome(), AddFriendView::Outcome::Hint);
        QVERIFY(view.result().isEmpty());
    }

    void requestsPage()
    {
        ContactsFixture f;
        FriendRequestsView view;
        view.setSocial(f.social.get());
        // Two empty lists before the first reload mean loading; after a reload the same emptiness
        // means there are no requests.
        QCOMPARE(view.body(), FriendRequestsView::Body::RequestsLoading);

        f.reply("GET /friends/requests?box=outbox", 200,
                {{"requests", QJsonArray{requestEntry("r-out", userEntry("dora"))}}});
        f.reload();
        // One filled list is enough to show both, here with no incoming and one outgoing request.
        QCOMPARE(view.body(), FriendRequestsView::Body::Lists);
        QVERIFY(view.incoming().isEmpty());
        QCOMPARE(view.outgoing().first().toMap().value("publicId").toString(), "dora");

        // The entry without a user stays in the list instead of being skipped, so the page has to
        // cope with an empty id.
        f.reply("GET /friends/requests?box=inbox", 200,
                {{"requests", QJsonArray{requestEntry("r-in", userEntry("carl")),
                                         QJsonObject{{"id", "r-bare"}}}}});
        f.reload();
        QCOMPARE(view.incoming().size(), 2);
        QCOMPARE(view.incoming().last().toMap().value("publicId").toString(), ""); // no user: empty

        QSignalSpy toasts(&view, &FriendRequestsView::toast);
        // The first accept stays open while the second is made. The second is turned away at once,
        // so the busy toast comes before the success toast of the first.
        f.hold("POST /friends/requests/r-in/accept");
        view.accept("r-in");
        QVERIFY(view.pendingKeys().contains("respond:r-in"));
        view.accept("r-in"); // busy: answered at once, nothing sent
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.last().first().toString(), "正在处理，请稍候");
        f.transport->answer(f.transport->openCount() - 1, FakeTransport::json(200, {}));
        QTRY_COMPARE(toasts.size(), 2);
        QCOMPARE(toasts.last().first().toString(), "已同意，现在可以聊天了");
        // The key has to go once the answer is in, or the tile would stay locked.
        QVERIFY(!view.pendingKeys().contains("respond:r-in"));

        f.reply("GET /friends/requests?box=inbox", 200, {{"requests", QJsonArray()}});
        f.reply("GET /friends/requests?box=outbox", 200, {{"requests", QJsonArray()}});
        f.reload();
        // With both request lists emptied, the refresh now fails on the friends list. The body
        // still says there are no requests, and the failure is reported beside it by failed().
        f.reply("GET /friends", 500, apiError("server_error"));
        // Attached before the refresh starts, since the change to on would otherwise be missed and
        // the count would stop at one.
        QSignalSpy refreshing(&view, &FriendRequestsView::refreshingChanged);
        view.refresh();
        QTRY_COMPARE(refreshing.size(), 2); // on, then off once the reload ended
        QVERIFY(!view.refreshing());
        QCOMPARE(view.body(), FriendRequestsView::Body::RequestsEmpty);
        QVERIFY(view.failed());
    }

    // One column serves as a switch: "-" is a cancelled pick, "=" a file of zero bytes, "!" a file
    // over the size limit, and permission_denied and host are failures thrown by the picker. An
    // empty text gives a blank picture, and other texts are drawn as a code.
    void scanHints_data()
    {
        QTest::addColumn<QString>("picture"); // a code's text; "" for none
        QTest::addColumn<QString>("hint");
        QTest::newRow("cancelled") << "-" << "未选择图片。";
        QTest::newRow("empty file") << "=" << "无法读取二维码图片。";
        QTest::newRow("no code") << "" << "无法识别该二维码。";
        QTest::newRow("not ours") << "https://example.com/u/bob_1" << "无法识别该二维码。";
        QTest::newRow("credential") << "tavro:add:bob_1?token=1" << "二维码包含敏感信息，已拒绝。";
        QTest::newRow("own code") << "tavro:add:alice" << "不能添加自己为好友。";
        QTest::newRow("too large") << "!" << "图片过大，请选择较小的二维码图片。";
        QTest::newRow("permission") << "permission_denied" << "未获得相机权限，可从相册识别或粘贴二维码内容。";
        QTest::newRow("host failure") << "host" << "无法读取所选图片。";
        QTest::newRow("friend code") << "tavro:add:bob_1" << "";
    }
    void scanHints()
    {
        QFETCH(QString, picture);
        QFETCH(QString, hint);
        ContactsFixture f;
        // Only bob_1 can be looked up successfully, so an empty hint means the code was read,
        // accepted and found.
        f.reply("GET /users/lookup?public_id=bob_1", 200, {{"public_id", "bob_1"}});
        FakeFriendFiles files;
        QTemporaryDir dir;
        if (picture == "-") {
            files.picked.reset();
        } else if (picture == "=") {
            // Opening for writing creates the file, and nothing is written, so the path exists
            // with zero bytes.
            QFile empty(dir.filePath("empty.png"));
            QVERIFY(empty.open(QIODevice::WriteOnly));
            files.picked = empty.fileName();
        } else if (picture == "!") {
            QFile big(dir.filePath("big.png"));
            // One byte over the limit is enough; the file is stretched by resizing, with no
            // picture in it.
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(kMaxQrFileBytes + 1));
            files.picked = big.fileName();
        } else if (picture == "permission_denied") {
            // A refusal for lack of permission gets a hint that names other ways in, while the
            // unsupported pick below gets the general one.
            files.pickFailure = HostCallError(HostCallError::Reason::ErrorReply, "宿主程序拒绝了 pick：permission_denied");
        } else if (picture == "host") {
            files.pickFailure = HostCallError(HostCallError::Reason::NotImplemented, "宿主程序不支持 pick。");
        } else if (picture.isEmpty()) {
            QImage blank(64, 64, QImage::Format_RGB32);
            blank.fill(Qt::white);
            blank.save(dir.filePath("blank.png"));
            files.picked = dir.filePath("blank.png");
        } else {
            files.picked = codePicture(dir, "code.png", picture);
        }

        ScanFriendState scan;
        scan.setFiles(&files);
        scan.setSocial(f.social.get());
        QSignalSpy read(&scan, &ScanFriendState::inputRead);
        scan.pickImage();
        QTRY_VERIFY(!scan.busy());
        QCOMPARE(scan.hint(), hint);
        // The prefix matches two rows, the plain friend code and the one with a token. In both the
        // text is announced as read, even though the second is then refused.
        if (picture.startsWith("tavro:add:bob_1")) {
            QCOMPARE(read.size(), 1);
            QCOMPARE(read.first().first().toString(), picture);
        }
        // The result is not kept on the scan page: it lands in the contacts of the session, where
        // the add-friend view can show it.
        if (hint.isEmpty())
            QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Found);
    }

    void scanTypedAndLive()
    {
        ContactsFixture f;
        ScanFriendState scan;
        scan.setSocial(f.social.get());
        // Typed text needs no file access, so none is set here. The id abc has three characters,
        // too few for a Tavro ID, and the code is called invalid.
        scan.applyRaw("tavro:add:abc");
        QTRY_VERIFY(!scan.busy());
        QCOMPARE(scan.hint(), "二维码无效。");
        // An empty text from the live scan means it was cancelled, which replaces the earlier
        // hint.
        scan.liveScanEnded("");
        QCOMPARE(scan.hint(), "已取消扫码。");
        QVERIFY(!scan.busy());

        // A lookup the page started is overtaken by a newer one of the page: only that one
        // decides the hint.
        f.hold("GET /users/lookup?public_id=bob_1");
        scan.applyRaw("tavro:add:bob_1");
        // The empty text counts as the newer attempt and is settled without a request, while the
        // lookup of bob_1 is still open.
        scan.applyRaw("");
        QTRY_COMPARE(scan.hint(), "请扫描或粘贴添加好友二维码。");
        f.transport->answer(f.transport->openCount() - 1, FakeTransport::json(200, {{"public_id", "bob_1"}}));
        // Gives the event loop a turn, so a late answer that did change the hint would be noticed
        // by the checks below.
        QTest::qWait(0);
        QCOMPARE(scan.hint(), "请扫描或粘贴添加好友二维码。");
        QCOMPARE(f.social->contacts()->searchStatus(), FriendSearchStatus::Invalid);
    }

    // An id becomes part of a file name only if it cannot change the path. With a slash, a
    // backslash or a control character the name falls back to Tavro.png, so ../../evil cannot lead
    // out of the folder.
    void exportFileName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain id") << "alice" << "Tavro-alice.png";
        QTest::newRow("separator") << "../../evil" << "Tavro.png";
        QTest::newRow("backslash") << "a\\b" << "Tavro.png";
        QTest::newRow("control character") << "a\nb" << "Tavro.png";
    }
    void exportFileName()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QCOMPARE(MyQrState::fileNameFor(id), name);
    }

    void exportOnceAtATime()
    {
        ContactsFixture f;
        FakeFriendFiles files;
        MyQrState state;
        state.setAuth(f.auth.get());
        state.setFiles(&files);
        QCOMPARE(state.payload(), "tavro:add:alice");
        QCOMPARE(state.name(), "alice"); // no display name: the id
        QCOMPARE(state.shownId(), "Tavro：alice");
        QSignalSpy messages(&state, &MyQrState::message);

        // An export is a pair of calls: begin() claims the state and refuses while it is taken,
        // then the page renders its card and hands it to finish(), which releases the claim.
        QVERIFY(state.begin());
        QVERIFY(!state.begin()); // pressed twice: one export
        // A null image stands for a card that could not be rendered. It gives a message and no
        // export, and it must still release the claim, or the begin() further down would fail.
        state.finish(MyQrState::Export::Save, QImage());
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.last().first().toString(), "二维码还没有准备好，请稍后重试");
        QVERIFY(files.exports.isEmpty());

        QImage card(60, 60, QImage::Format_ARGB32);
        card.fill(Qt::red);
        QVERIFY(state.begin());
        // Sharing passes the same file name as saving and adds a text that ends in the shown id.
        // The picture arrives as PNG bytes at its full 60 by 60 size.
        state.finish(MyQrState::Export::Share, card);
        QTRY_COMPARE(messages.size(), 2);
        QVERIFY(!state.busy());
        QCOMPARE(files.exports.size(), 1);
        QCOMPARE(files.exports[0].fileName, "Tavro-alice.png");
        QCOMPARE(files.exports[0].text, "扫一扫，添加我为 Tavro 好友：Tavro：alice");
        QCOMPARE(QImage::fromData(files.exports[0].bytes, "PNG").size(), QSize(60, 60));
    }

    void savedFileLandsInThePicturesFolder()
    {
        QTemporaryDir home;
        // The pictures folder is derived from this variable, so it has to point to the temporary
        // home before picturesDir() is called.
        qputenv("USERPROFILE", home.path().toUtf8());
        // The new home is empty, so writing also has to create Pictures/Tavro. The bytes are
        // stored as given and need not be a real PNG.
        const ImageExportResult saved = writeImagePng(picturesDir(), "png bytes", "Tavro-alice.png");
        QVERIFY(saved.ok);
        QFile file(home.filePath("Pictures/Tavro/Tavro-alice.png"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "png bytes");
        // A name that climbs out of the folder is refused with a failed result.
        QCOMPARE(writeImagePng(picturesDir(), "x", "../escape.png").ok, false);
        // The temporary home is removed when the test ends, so the variable must not go on
        // pointing to it.
        qunsetenv("USERPROFILE");
    }
};

// The test class is declared in a source file, so the meta-object code that moc generates for it
// has to be included below.
QTEST_MAIN(TestFriendsViews)
#include "tst_friends_views.moc"
