/*
 * Runs ApiClient with the real HTTP client against small servers on the local machine, to check
 * what a fake transport cannot show: encoded requests, charset decoding, refused and broken
 * connections, and limits that really close the socket. Client and servers share one event loop,
 * so a test must keep it turning, either with QCoro::waitFor until a request ends or with the QTRY
 * macros while it watches the server. Tests on the time limit or on cut-off replies use a
 * ManualClock, so real time cannot end their requests.
 */
#include "api/api_client.h"
#include "api/http_factory.h"
#include "core/clock.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "streaming_server.h"
#include "test_helpers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavro;
using tavro::test::FakeReply;
using tavro::test::FakeServer;
using tavro::test::RecordedRequest;
using tavro::test::exceptionAs;
using tavro::test::ManualClock;
using tavro::test::StreamingReplyServer;

namespace {

struct Outcome {
    std::optional<QJsonObject> result;
    std::exception_ptr error;
};

// Turns a thrown error into a value, so that QCoro::waitFor returns normally and the test can
// inspect the failure.
QCoro::Task<Outcome> capture(QCoro::Task<QJsonObject> task)
{
    Outcome out;
    try {
        out.result = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

} // namespace

// The REST client over a real socket: what goes over the wire and how replies are decoded.
class TestApiClientWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestAsItGoesOverTheWire()
    {
        FakeServer server;
        server.route("POST", "/auth/login", [](const RecordedRequest &) {
            return FakeReply::json(200, QJsonObject{{"access_token", "a"}});
        });
        SystemClock clock;
        ApiClient api(server.apiBase(), createHttpClient(), &clock);

        // The query is already percent-encoded and must not be encoded a second time: %E4%BD%A0
        // has to reach the server as the single character 你, which the fully decoded lookup below
        // confirms.
        const Outcome out = QCoro::waitFor(capture(api.send(HttpMethod::Post, "/auth/login?src=%E4%BD%A0", "tok-1", QJsonObject{{"account", "小明"}})));
        QVERIFY(out.result);
        QCOMPARE(out.result->value("access_token").toString(), QStringLiteral("a"));

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &r = server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.query.queryItemValue("src", QUrl::FullyDecoded), QStringLiteral("你"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("X-Tavro-Platform"), QByteArray("windows"));
        QCOMPARE(r.header("X-Tavro-Version"), QByteArray("1.0.7"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(r.json().toObject().value("account").toString(), QStringLiteral("小明"));
    }

    // The charset parameter decides. Without one, application/json means UTF-8, while a missing
    // content type means Latin-1.
    void bodyIsDecodedByItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        const QByteArray utf8 = QStringLiteral("{\"name\":\"é中\"}").toUtf8();
        QTest::newRow("json defaults to utf-8") << QByteArray("application/json") << utf8 << QStringLiteral("é中");
        // The single byte E9 is é in Latin-1 but is not valid UTF-8, so this row passes only if
        // the declared charset is honoured.
        QTest::newRow("declared latin-1") << QByteArray("application/json; charset=iso-8859-1")
                                          << QByteArray("{\"name\":\"\xe9\"}") << QStringLiteral("é");
        // Quotes around the charset value are accepted, and a content type other than JSON does
        // not stop the body from being parsed.
        QTest::newRow("quoted utf-8 on text/plain") << QByteArray("text/plain; charset=\"utf-8\"") << utf8
                                                    << QStringLiteral("é中");
        QTest::newRow("unknown charset is latin-1") << QByteArray("application/json; charset=x-nonsense")
                                                    << QByteArray("{\"name\":\"\xe9\"}") << QStringLiteral("é");
        // The bytes C3 A9 are é in UTF-8. Read as Latin-1 they become the two characters Ã©, which
        // proves that no UTF-8 guess is made.
        QTest::newRow("no content type is latin-1") << QByteArray() << QByteArray("{\"name\":\"\xc3\xa9\"}")
                                                    << QStringLiteral("Ã©");
    }
    void bodyIsDecodedByItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        FakeServer server;
        server.route("GET", "/me", [=](const RecordedRequest &) { return FakeReply{200, contentType, body, {}}; });
        SystemClock clock;
        ApiClient api(server.apiBase(), createHttpClient(), &clock);
        const Outcome out = QCoro::waitFor(capture(api.send(HttpMethod::Get, "/me")));
        QVERIFY2(out.result, qPrintable(errorText(out.error)));
        QCOMPARE(out.result->value("name").toString(), name);
    }

    void errorReplyOverTheWire()
    {
        FakeServer server; // unrouted paths answer 404 not_found
        SystemClock clock;
        ApiClient api(server.apiBase(), createHttpClient(), &clock);
        const Outcome out = QCoro::waitFor(capture(api.send(HttpMethod::Get, "/nowhere")));
        const auto e = exceptionAs<ApiException>(out.error);
        QVERIFY(e);
        QCOMPARE(e->status(), 404);
        QCOMPARE(e->code(), QStringLiteral("not_found"));
        QCOMPARE(e->message(), QStringLiteral("未找到。"));
    }

    // Needs a port on which nothing listens. Port 0 lets the system pick a free one, and the inner
    // scope closes the probe before the client connects, so the attempt is refused.
    void refusedConnectionIsNetworkError()
    {
        quint16 port;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
        SystemClock clock;
        ApiClient api(base, createHttpClient(), &clock);
        const Outcome out = QCoro::waitFor(capture(api.send(HttpMethod::Get, "/app/version")));
        const auto e = exceptionAs<ApiException>(out.error);
        QVERIFY(e);
        QCOMPARE(e->code(), QStringLiteral("network_error"));
        QCOMPARE(e->message(), "无法连接服务器（" + base + "）");
    }

    // The server accepts the request and holds back its reply, so only the time limit can end it.
    void timeLimitClosesTheConnection()
    {
        FakeServer server;
        server.route("GET", "/conversations", [](const RecordedRequest &) { return FakeReply::held(); });
        ManualClock clock;
        ApiClient api(server.apiBase(), createHttpClient(), &clock);
        const auto out = tavro::test::observe(api.send(HttpMethod::Get, "/conversations"));
        // Wait until the server really holds the connection; otherwise the limit could strike
        // before the request was sent, and the closing would go untested.
        QTRY_COMPARE(server.openHeldConnections(), 1);
        clock.advance(ApiClient::kRequestTimeoutMs);
        // Checked without turning the event loop: the request ends within advance() itself. The
        // server notices the closed socket only through its own events, hence the QTRY below.
        QVERIFY(out->done);
        QVERIFY(exceptionAs<TimeoutError>(out->error));
        QTRY_COMPARE(server.openHeldConnections(), 0);
    }

    // A connection that ends before the announced length has arrived gave no reply, even
    // though its status line came: a download is not handed over cut short.
    void replyCutShortIsNoReply()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // Announces 100 bytes but sends 7. Those 7 are complete, valid JSON, so a client
                // that ignored the length would succeed and the test would notice.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"a\":1}");
                socket->disconnectFromHost();
            });
        });
        // Never advanced, so the failures below come from the closed connection and not from the
        // time limit.
        ManualClock clock;
        ApiClient api(QStringLiteral("http://127.0.0.1:%1/api").arg(server.serverPort()), createHttpClient(), &clock);

        const auto json = tavro::test::observe(api.send(HttpMethod::Get, "/conversations"));
        QTRY_VERIFY(json->done);
        const auto e = exceptionAs<ApiException>(json->error);
        QVERIFY(e);
        QCOMPARE(e->code(), QStringLiteral("network_error"));

        QString noToken;
        const auto raw = tavro::test::observe(api.getBytes("/attachments/a", noToken));
        QTRY_VERIFY(raw->done);
        // The same cut-off reply, seen through a raw transfer: the transport error arrives
        // unmapped, where send() reported an ApiException.
        QVERIFY(exceptionAs<TransportError>(raw->error));
    }

    // A reply under the limit arrives whole, in whatever pieces; a larger one is refused once
    // its announced length or its received bytes pass the limit, and the rest is never read.
    void largeRepliesOverTheWire_data()
    {
        // The rows cover a reply that fits, one refused by its announced length, and one without a
        // length that can be refused only by counting the bytes received.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("announceLength");
        QTest::newRow("10 MB, taken") << qint64(10'000'000) << false;
        QTest::newRow("100 MB with Content-Length") << qint64(100'000'000) << true;
        QTest::newRow("400 MB ended by the connection") << qint64(400'000'000) << false;
    }
    void largeRepliesOverTheWire()
    {
        QFETCH(qint64, size);
        QFETCH(bool, announceLength);
        StreamingReplyServer server(size, announceLength);
        ManualClock clock;
        ApiClient api(server.apiBase(), createHttpClient(), &clock);
        const auto out = tavro::test::observe(api.send(HttpMethod::Get, "/conversations"));
        // Allows far more than the default wait, since up to hundreds of megabytes may be on
        // offer.
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 30'000);
        if (size <= ApiClient::kMaxReplyBytes) {
            QVERIFY2(out->value, qPrintable(errorText(out->error)));
            // The wrapping {"pad":" and "} takes 8 + 2 = 10 bytes, so the 10,000,000 byte reply
            // must yield 9,999,990 characters.
            QCOMPARE(out->value->value("pad").toString().size(), size - 10); // {"pad":"…"}
            return;
        }
        const auto e = exceptionAs<ApiException>(out->error);
        QVERIFY(e);
        QCOMPARE(e->code(), QStringLiteral("network_error"));
        // The request fails on the client's side first; the server learns of it only when its
        // socket closes, so this has to wait.
        QTRY_VERIFY(server.cutShortByClient());
        // Beyond what the client took, only the buffers on the way took more of the reply: the
        // client's read-ahead and both kernels' socket buffers, which grow to tens of MB on a
        // busy machine (tcp_rmem allows 32 MB here).
        const qint64 bound = announceLength ? ApiClient::kMaxReplyBytes : size / 3;
        // With an announced length the server must get rid of less than the limit itself, as the
        // client can refuse on the headers alone. Without one the bound is a third of the reply,
        // about 133 MB of 400 MB.
        QVERIFY2(server.bytesSent() < bound, qPrintable(QString::number(server.bytesSent())));
    }
};

QTEST_GUILESS_MAIN(TestApiClientWire)
#include "tst_api_client_wire.moc"
