/*
 * Runs the realtime session functions over real local sockets: url building, connecting,
 * listening, sending, closing and the two ways a connection attempt fails. The session test talks
 * to FakeServer on the system clock, while the timeout test replaces the clock so that ten seconds
 * pass at once. Socket events still need the event loop, so the tests wait with QTRY_ macros
 * wherever the network is involved.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "fake_server.h"
#include "manual_clock.h"
#include "social/realtime_socket_io.h"
#include "test_helpers.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavro;
using namespace tavro::test;

// The realtime session functions over a real WebSocket on 127.0.0.1.
class TestRealtimeSocket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void urlFromApiBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        // The scheme changes from https to wss, or http to ws; host, port and path stay, and "/ws"
        // is added to the path.
        QTest::newRow("https") << "https://chat.example.test/api" << "wss://chat.example.test/api/ws";
        QTest::newRow("http") << "http://127.0.0.1:8080/api" << "ws://127.0.0.1:8080/api/ws";
    }
    void urlFromApiBase()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QCOMPARE(realtimeUrl(base).toString(), url);
    }

    void sessionOverTheWire()
    {
        FakeServer server;
        server.enableRealtime();
        SystemClock clock;
        auto connector = createRealtimeConnector(&clock);
        // waitFor() runs the event loop until the handshake ends, so the server in this same
        // thread can answer it.
        auto opened = QCoro::waitFor(connectRealtime(connector.get(), realtimeUrl(server.apiBase())));
        QVERIFY(opened && opened->isOpen());
        QTRY_COMPARE(int(server.sessions().size()), 1);
        const auto &headers = server.sessions().front()->handshakeHeaders;
        QCOMPARE(findHeader(headers, "X-Tavro-Platform"), QByteArray("windows"));
        QCOMPARE(findHeader(headers, "X-Tavro-Version"), QByteArray("1.0.7"));

        QStringList frames;
        bool ended = false;
        listenRealtime(opened.get(), this,
                       {[&](const std::optional<QString> &text) { frames << text.value_or("<binary>"); },
                        [&] { ended = true; }, [&](const QString &) { ended = true; }});
        // The server answers a ticket it does not know with a frame whose "auth" is "none"; the
        // session stays open and the ping after it is answered too.
        QVERIFY(sendRealtime(opened.get(), R"({"type":"auth","ticket":"nope"})"));
        QTRY_COMPARE(frames.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(frames[0].toUtf8()).object().value("auth").toString(), QStringLiteral("none"));
        QVERIFY(sendRealtime(opened.get(), R"({"type":"ping"})"));
        QTRY_COMPARE(frames.size(), 2);

        server.dropSessions();
        QTRY_VERIFY(ended);
        // After the drop, sending on the ended session reports false. The three calls that follow
        // pass a null session, which must be accepted without a crash.
        QVERIFY(!sendRealtime(opened.get(), R"({"type":"ping"})"));
        closeRealtime(nullptr);
        sendRealtime(nullptr, "x");
        listenRealtime(nullptr, this, {});
    }

    void refusedConnectionFails()
    {
        quint16 port;
        {
            // Port 0 lets the system pick a free port. The probe closes at the end of this block,
            // so nothing listens there when the connection is tried.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        SystemClock clock;
        auto connector = createRealtimeConnector(&clock);
        auto out = observe(connectRealtime(connector.get(), QUrl(QStringLiteral("ws://127.0.0.1:%1/api/ws").arg(port))));
        QTRY_VERIFY(out->done);
        QVERIFY(exceptionAs<TransportError>(out->error));
    }

    void silentServerTimesOutAfterTenSeconds()
    {
        // A listener that accepts the connection and never answers the handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ManualClock clock;
        auto connector = createRealtimeConnector(&clock);
        auto out = observe(connectRealtime(connector.get(), QUrl(QStringLiteral("ws://127.0.0.1:%1/api/ws").arg(silent.serverPort()))));
        // Waits in real time until the TCP connection has arrived, so the attempt is under way
        // before the manual clock moves. Then 9,999 ms leave it pending and 1 ms more completes
        // the ten seconds.
        QTRY_VERIFY(silent.hasPendingConnections());
        clock.advance(9'999);
        QVERIFY(!out->done);
        clock.advance(1);
        QVERIFY(out->done);
        QVERIFY(exceptionAs<TimeoutError>(out->error));
        // The attempt is over: its connection is closed, not left open for good.
        std::unique_ptr<QTcpSocket> accepted(silent.nextPendingConnection());
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeSocket)
#include "tst_realtime_socket.moc"
