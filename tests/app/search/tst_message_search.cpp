// The message search page's state over a social session: the lines it shows for each outcome,
// the query on the wire, stale replies, and opening a hit that lies pages back.
#include "messages_fixture.h"
#include "search/message_search_view.h"

#include <QTest>

using namespace tavro;
using namespace tavro::test;

namespace {

const QString kSearchC1 = QStringLiteral("GET /conversations/c1/search?q=");

QJsonObject hits(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(messageJson(QStringLiteral("h%1").arg(i), i + 1, {{"body", "hit"}}));
    return {{"messages", items}};
}

struct SearchFixture : MessagesFixture {
    MessageSearchView view;
    SearchFixture()
    {
        open("c1", 31, 60);
        view.setSocial(social.get());
    }
    ~SearchFixture() { view.setSocial(nullptr); }

    void search(const QString &query)
    {
        view.setQuery(query);
        auto done = observe(view.searchNow());
        QVERIFY(done->done);
    }
    QString hitTitle(int i) const { return view.hits().at(i).toMap().value("title").toString(); }
};

} // namespace

class TstMessageSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hitRows_data()
    {
        QTest::addColumn<QJsonObject>("hit");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("body trimmed") << QJsonObject{{"id", "m1"}, {"body", "  你好  "}} << "你好" << "search-hit-m1";
        QTest::newRow("voice, empty body") << QJsonObject{{"id", "m2"}, {"type", "voice"}, {"body", ""}} << "[语音]"
                                           << "search-hit-m2";
        QTest::newRow("image, blank body") << QJsonObject{{"id", "m3"}, {"type", "image"}, {"body", "  "}} << "[图片]"
                                           << "search-hit-m3";
        QTest::newRow("file, empty body") << QJsonObject{{"id", "m4"}, {"type", "file"}, {"body", ""}} << "[消息]"
                                          << "search-hit-m4";
        QTest::newRow("no type, no body, no id") << QJsonObject{} << "[消息]" << "search-hit-7";
    }
    void hitRows()
    {
        QFETCH(QJsonObject, hit);
        QFETCH(QString, title);
        QFETCH(QString, key);
        QCOMPARE(MessageSearchView::hitTitle(hit), title);
        QCOMPARE(MessageSearchView::hitKey(hit, 7), key);
    }

    // Each outcome of a search and the lines it leaves: error, empty, the 50-hit hint.
    void outcomes_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key"); // the request sent; empty: none
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hint");
        const QJsonObject none{{"messages", QJsonArray()}};
        QTest::newRow("spaces only") << "   " << "" << 0 << QJsonObject() << "请输入搜索内容" << false << 0 << false;
        QTest::newRow("no hits") << "nothing" << "nothing" << 200 << none << "" << true << 0 << false;
        QTest::newRow("space and ampersand") << " a b&c " << "a+b%26c" << 200 << hits(1) << "" << false << 1 << false;
        QTest::newRow("49 hits") << "hit" << "hit" << 200 << hits(49) << "" << false << 49 << false;
        QTest::newRow("50 hits") << "hit" << "hit" << 200 << hits(50) << "" << false << 50 << true;
        QTest::newRow("refused") << "x" << "x" << 409 << apiError("search_closed") << "refused: search_closed" << false << 0
                                 << false;
    }
    void outcomes()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        QFETCH(bool, empty);
        QFETCH(int, count);
        QFETCH(bool, hint);
        SearchFixture f;
        if (!key.isEmpty())
            f.reply(kSearchC1 + key, status, reply);
        const int before = f.transport->requests().size();
        f.search(query);
        QCOMPARE(f.transport->requests().size() - before, key.isEmpty() ? 0 : 1);
        QVERIFY(!f.view.searching());
        QCOMPARE(f.view.errorText(), error);
        QCOMPARE(f.view.emptyShown(), empty);
        QCOMPARE(f.view.hits().size(), count);
        QCOMPARE(f.view.pageHintShown(), hint);
        QCOMPARE(f.view.query(), query); // the field keeps its text
    }

    // An empty result's line goes again when the next search is blank, and a failed search
    // empties the hits it had.
    void linesFollowTheLastSearch()
    {
        SearchFixture f;
        f.reply(kSearchC1 + "nothing", 200, {{"messages", QJsonArray()}});
        f.search("nothing");
        QVERIFY(f.view.emptyShown());
        f.search(" ");
        QVERIFY(!f.view.emptyShown());
        QCOMPARE(f.view.errorText(), MessageSearchView::kBlankQuery);

        f.reply(kSearchC1 + "hit", 200, hits(3));
        f.search("hit");
        QCOMPARE(f.view.hits().size(), 3);
        QVERIFY(f.view.errorText().isNull());
        f.reply(kSearchC1 + "hit", 500, apiError("server_error"));
        f.search("hit");
        QVERIFY(f.view.hits().isEmpty());
        QVERIFY(!f.view.errorText().isEmpty());
        QVERIFY(!f.view.emptyShown());
    }

    // While a search runs, Enter starts no second one. A reply that comes after the open
    // conversation changed is dropped, even when it comes after the newer search's.
    void onlyTheNewestSearchWrites()
    {
        SearchFixture f;
        f.view.setQuery("old");
        auto first = observe(f.view.searchNow());
        QVERIFY(f.view.searching());
        auto again = observe(f.view.searchNow());
        QVERIFY(again->done);
        QCOMPARE(f.sent(kSearchC1 + "old"), 1);

        f.open("c2", 1, 3);
        QVERIFY(!f.view.searching());
        f.view.setQuery("new");
        auto second = observe(f.view.searchNow());
        QCOMPARE(f.transport->openCount(), 2);
        f.transport->answer(1, FakeTransport::json(200, hits(2)));
        QVERIFY(second->done);
        f.transport->answer(0, FakeTransport::json(200, hits(5)));
        QVERIFY(first->done);
        QCOMPARE(f.view.hits().size(), 2);
        QVERIFY(!f.view.searching());
    }

    // A hit older than every loaded page is paged in, highlighted, and the page closes with
    // its id; one that cannot be found is still highlighted and closes the page with none.
    void openingAHit_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("closedWith");
        QTest::newRow("far back") << "m5" << "m5";
        QTest::newRow("gone") << "m999" << "";
    }
    void openingAHit()
    {
        QFETCH(QString, id);
        QFETCH(QString, closedWith);
        SearchFixture f;
        f.reply(pageKey("c1", 31), 200, pageJson(1, 30));
        f.reply(pageKey("c1", 1), 200, pageJson(1, 0));
        f.reply(kSearchC1 + "q", 200, {{"messages", QJsonArray{messageJson(id, 5, {{"body", "q"}})}}});
        f.search("q");
        QSignalSpy closed(&f.view, &MessageSearchView::closed);
        auto done = observe(f.view.openNow(0));
        QVERIFY(done->done);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), closedWith);
        QCOMPARE(f.social->thread()->highlightedMessageId(), id);
        QCOMPARE(f.social->thread()->holds(id), !closedWith.isEmpty());
    }

    // A hit without an id opens nothing; a second tap while one opens does nothing.
    void openingIsGuarded()
    {
        SearchFixture f;
        f.reply(kSearchC1 + "q", 200,
                {{"messages", QJsonArray{QJsonObject{{"body", "no id"}}, messageJson("m2", 2, {{"body", "q"}})}}});
        f.search("q");
        QSignalSpy closed(&f.view, &MessageSearchView::closed);
        QVERIFY(observe(f.view.openNow(0))->done);
        QVERIFY(closed.isEmpty());
        QVERIFY(!f.view.opening());

        // m2 is older than the held page: its page stays open until answered.
        auto first = observe(f.view.openNow(1));
        QVERIFY(f.view.opening());
        QVERIFY(observe(f.view.openNow(1))->done);
        QCOMPARE(f.sent(pageKey("c1", 31)), 1);
        f.transport->answer(0, FakeTransport::json(200, pageJson(1, 30)));
        QVERIFY(first->done);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), "m2");
    }

    // The page going away while a search or an opening runs: nothing of it is touched, the
    // highlight is still set.
    void pageGoneMeanwhile()
    {
        SearchFixture f;
        auto view = std::make_unique<MessageSearchView>();
        view->setSocial(f.social.get());
        view->setQuery("q");
        auto search = observe(view->searchNow());
        view.reset();
        f.transport->answer(0, FakeTransport::json(200, hits(1)));
        QVERIFY(search->done && !search->error);

        view = std::make_unique<MessageSearchView>();
        view->setSocial(f.social.get());
        view->setQuery("q");
        f.reply(kSearchC1 + "q", 200, {{"messages", QJsonArray{messageJson("m5", 5, {{"body", "q"}})}}});
        QVERIFY(observe(view->searchNow())->done);
        auto opening = observe(view->openNow(0)); // the page before seq 31 is held open
        view.reset();
        f.transport->answer(0, FakeTransport::json(200, pageJson(1, 30)));
        QVERIFY(opening->done && !opening->error);
        QCOMPARE(f.social->thread()->highlightedMessageId(), "m5");
    }
};

QTEST_GUILESS_MAIN(TstMessageSearch)
#include "tst_message_search.moc"
