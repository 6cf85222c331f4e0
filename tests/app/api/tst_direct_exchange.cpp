/*
 * Sends large PUT bodies through the client from createHttpClient to servers on the loopback
 * address and checks both directions. FakeServer answers by route and records parsed requests,
 * while ScriptedServer writes raw bytes, which lets a test cut a reply short or break its framing.
 * Each send is wrapped by observe, and its value or error is read after `done` is seen. Where
 * `done` is checked with a plain QVERIFY, the request must have ended without a turn of the event
 * loop.
 */
#include "api/direct_exchange.h"
#include "api/http_factory.h"
#include "core/errors.h"
#include "fake_server.h"
#include "test_helpers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavro;
using tavro::test::FakeReply;
using tavro::test::FakeServer;
using tavro::test::RecordedRequest;
using tavro::test::exceptionAs;
using tavro::test::observe;

namespace {

// Multiplying by 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern, so a
// lost or swapped block can be noticed. Byte 0 is 0, but byte 256 is (1792 + 1) & 0xff = 1.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// `limit` caps the reply, not the body being sent; when it is left out the request carries no cap.
HttpRequest bigPut(const QString &url, QByteArray body, std::optional<qint64> limit = std::nullopt)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = QUrl(url);
    request.headers = {{"Content-Type", "application/octet-stream"}, {"Authorization", "Bearer tok-9"}};
    request.body = std::move(body);
    request.maxReplyBytes = limit;
    return request;
}

// A server that reads a whole request (head and Content-Length body), then writes `reply`
// as it stands and closes.
class ScriptedServer : public QObject {
public:
    explicit ScriptedServer(QByteArray reply)
        : _reply(std::move(reply))
    {
        // Port 0 lets the system pick a free port, which url() then reads back.
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // readyRead can fire many times for one large request, so the bytes gather here
                // and the checks below run again on each arrival.
                _received += socket->readAll();
                const qsizetype end = _received.indexOf("\r\n\r\n");
                if (end < 0 || _answered)
                    return;
                const qsizetype at = _received.indexOf("Content-Length: ");
                // The 16 skipped characters are "Content-Length: " itself; the digits run from
                // there to the end of that line.
                const qint64 length = _received.mid(at + 16, _received.indexOf("\r\n", at) - at - 16).toLongLong();
                // The body starts 4 bytes after `end`, past the blank line. With `end` at 100 and
                // 604 bytes received, 500 body bytes are in, so a length of 501 keeps waiting.
                if (_received.size() - end - 4 < length)
                    return;
                // Set once per server, so bytes that arrive later cannot trigger a second reply.
                _answered = true;
                socket->write(_reply);
                // Qt closes the socket only after the pending reply is written. The close is also
                // what ends a reply that states no length.
                socket->disconnectFromHost();
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/up").arg(_server.serverPort()); }
    const QByteArray &received() const { return _received; }

private:
    QTcpServer _server;
    QByteArray _reply;
    QByteArray _received;
    bool _answered = false;
};

} // namespace

// Requests with a large body go over a connection of their own: what reaches the server, and
// how every framing of the reply is read.
class TestDirectExchange : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyLargeBodiesOverPlainOrTlsGoDirect_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<bool>("direct");
        // The threshold is inclusive: exactly kDirectBodyBytes goes direct, one byte less does
        // not.
        QTest::newRow("large body over http") << "http://127.0.0.1:1/api/x" << kDirectBodyBytes << true;
        QTest::newRow("small body") << "http://127.0.0.1:1/api/x" << kDirectBodyBytes - 1 << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/x" << kDirectBodyBytes << false;
        QTest::newRow("no host") << "http:///x" << kDirectBodyBytes << false;
    }
    void onlyLargeBodiesOverPlainOrTlsGoDirect()
    {
        QFETCH(QString, url);
        QFETCH(qint64, bodyBytes);
        QFETCH(bool, direct);
        QCOMPARE(canSendDirect(bigPut(url, QByteArray(bodyBytes, 'x'))), direct);
        // An absent body is not the same as an empty one: reset() clears the optional itself, and
        // the answer must be no for every URL in the table.
        HttpRequest noBody = bigPut(url, {});
        noBody.body.reset();
        QVERIFY(!canSendDirect(noBody));
    }

    // The chat service sees the request exactly as the platform client would send it, and
    // the reply comes back whole; the connection serves requests before and after it.
    void largeBodyArrivesWhole()
    {
        FakeServer server;
        server.route("PUT", "/storage/uploads/u1/chunks/0", [](const RecordedRequest &r) {
            return FakeReply::json(200, QJsonObject{{"received", r.body.size()}});
        });
        // This comes to 3145733 bytes, the count that the route echoes in the reply checked below.
        const QByteArray body = patterned(3 * 1024 * 1024 + 5);
        auto transport = createHttpClient();
        const auto out = observe(transport->send(bigPut(server.apiBase() + "/storage/uploads/u1/chunks/0?part=a%20b", body), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 20'000);
        QVERIFY2(out->value, qPrintable(errorText(out->error)));
        QCOMPARE(out->value->status, 200);
        QCOMPARE(out->value->body, QByteArray(R"({"received":3145733})"));
        QCOMPARE(out->value->header("content-type"), QByteArray("application/json"));

        // Exactly one request: the body was not sent a second time.
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest &r = server.requests().first();
        QCOMPARE(r.method, QByteArray("PUT"));
        QCOMPARE(r.query.queryItemValue("part"), QStringLiteral("a b"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
        QCOMPARE(r.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
        QVERIFY(r.body == body);
    }

    // Status 0 marks a row that must fail; `tooLarge` then separates a reply over the 64-byte
    // limit from other transport failures.
    void replyFramings_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // none: the request fails
        QTest::addColumn<bool>("tooLarge");
        // The JSON is 7 bytes long, so reading stops there and the rest is dropped.
        QTest::newRow("content length")
            << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 7\r\n\r\n{\"a\":1}trailing junk") << 201
            << QByteArray("{\"a\":1}") << false;
        QTest::newRow("interim 100 first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << 200
            << QByteArray("{}") << false;
        // Chunk sizes are hexadecimal: 4, A (10) and 1 bytes join into a 15-byte body. The
        // extension after the semicolon and the trailer line leave no trace in it.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\n{\"a\"\r\nA\r\n:\"0123456\"\r\n"
                          "1\r\n}\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << 200 << QByteArray("{\"a\":\"0123456\"}") << false;
        // With no length given, the close ends the body. An HTTP error status is still a delivered
        // reply, not a failed request.
        QTest::newRow("until the connection closes")
            << QByteArray("HTTP/1.0 413 Payload Too Large\r\n\r\n{\"error\":{}}") << 413 << QByteArray("{\"error\":{}}") << false;
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray("") << false;
        // 20 bytes are promised and 7 arrive before the close, so the partial body must not pass
        // as a reply.
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"a\":1}") << 0
                                   << QByteArray() << false;
        QTest::newRow("cut short in a chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc") << 0 << QByteArray() << false;
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << 0 << QByteArray() << false;
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << 0 << QByteArray() << false;
        // No body follows, so the stated length alone, 65 against a limit of 64, has to cause
        // ReplyTooLarge rather than a plain cut-short error.
        QTest::newRow("announced above the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n") << 0 << QByteArray() << true;
        // Hexadecimal 41 is 65. No total is announced here, so the limit has to be applied while
        // chunks are read.
        QTest::newRow("chunks above the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n" + QByteArray(65, 'x') + "\r\n0\r\n\r\n")
            << 0 << QByteArray() << true;
    }
    void replyFramings()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, tooLarge);
        ScriptedServer server(reply);
        auto transport = createHttpClient();
        // The smallest body that still takes the direct path.
        const QByteArray sent = patterned(kDirectBodyBytes);
        const auto out = observe(transport->send(bigPut(server.url(), sent, 64), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(out->done, 20'000);
        // Nothing may follow the body on the wire, and it must arrive unaltered.
        QVERIFY(server.received().endsWith(sent));
        QVERIFY(server.received().contains("\r\nConnection: close\r\n"));
        if (status == 0) {
            QVERIFY(out->error);
            // Rows over the limit pass both checks, so ReplyTooLarge must also be catchable as a
            // TransportError.
            QVERIFY(exceptionAs<TransportError>(out->error));
            QCOMPARE(bool(exceptionAs<ReplyTooLarge>(out->error)), tooLarge);
            return;
        }
        QVERIFY2(out->value, qPrintable(errorText(out->error)));
        QCOMPARE(out->value->status, status);
        QCOMPARE(out->value->body, body);
    }

    // Ending the request (as a time limit does) closes its connection at once.
    void abortClosesTheConnection()
    {
        FakeServer server;
        server.route("PUT", "/up", [](const RecordedRequest &) { return FakeReply::held(); });
        auto transport = createHttpClient();
        auto abort = AbortHandle::create();
        const auto out = observe(transport->send(bigPut(server.apiBase() + "/up", patterned(kDirectBodyBytes)), abort));
        // Waiting until the server holds the request makes the abort hit an exchange already under
        // way.
        QTRY_COMPARE(server.openHeldConnections(), 1);
        abort->abort();
        // No waiting here: abort() has to finish the request before it returns. The server learns
        // of the close later, through the event loop, hence the polling below.
        QVERIFY(out->done);
        QVERIFY(exceptionAs<TransportError>(out->error));
        QTRY_COMPARE(server.openHeldConnections(), 0);

        // Aborted before it began: it never connects.
        auto early = AbortHandle::create();
        early->abort();
        const auto never = observe(transport->send(bigPut(server.apiBase() + "/up", patterned(kDirectBodyBytes)), early));
        QVERIFY(never->done);
        QVERIFY(exceptionAs<TransportError>(never->error));
        // The count still stands at the one request from the first half.
        QCOMPARE(server.requests().size(), 1);
    }

    void refusedConnectionAndUnsafeHeadersFail()
    {
        quint16 port;
        {
            // The probe closes at the end of its block, leaving a port number with no listener
            // behind it.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        auto transport = createHttpClient();
        const auto refused = observe(transport->send(bigPut(QStringLiteral("http://127.0.0.1:%1/x").arg(port), patterned(kDirectBodyBytes)), nullptr));
        QTRY_VERIFY(refused->done);
        QVERIFY(exceptionAs<TransportError>(refused->error));

        // A header value that would end the line and start another is never sent.
        FakeServer server;
        // Were the value written as it stands, the server would read X-Admin as a header of its
        // own.
        HttpRequest injected = bigPut(server.apiBase() + "/x", patterned(kDirectBodyBytes));
        injected.headers.emplaceBack("X-Note", "a\r\nX-Admin: 1");
        const auto out = observe(transport->send(std::move(injected), nullptr));
        QVERIFY(out->done); // refused before it connects
        QVERIFY(exceptionAs<TransportError>(out->error));
        QVERIFY(server.requests().isEmpty());
    }
};

// Sockets and timed waits need an event loop, which this main supplies without any GUI.
QTEST_GUILESS_MAIN(TestDirectExchange)
#include "tst_direct_exchange.moc"
