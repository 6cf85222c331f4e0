// A local chat service to try the client on: the REST interface and the realtime socket of the
// in-memory chat store, on 127.0.0.1 only. State lives in memory and ends with the process.
//
//   tavro_dev_server [--port N] [--seed [N]] [--verify-devices] [--token-lifetime S]
//
// Prints "api_base=<url>" once it listens, then the demo accounts when seeded, then the codes
// of registration, new-device verification and password reset as they are asked for.

#include "demo_seed.h"
#include "fake_chat_store.h"
#include "fake_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>

using namespace tavro::test;

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavro_dev_server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local chat service for trying Tavro (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Create the demo accounts, friends with one conversation."));
    const QCommandLineOption verify(QStringLiteral("verify-devices"),
                                    QStringLiteral("A sign-in from an unknown device asks for a code."));
    const QCommandLineOption lifetime(QStringLiteral("token-lifetime"),
                                      QStringLiteral("Seconds an access token lives (0: no expiry)."),
                                      QStringLiteral("seconds"), QStringLiteral("900"));
    parser.addOptions({port, seed, verify, lifetime});
    parser.addPositionalArgument(QStringLiteral("extra"),
                                 QStringLiteral("With --seed: this many extra group conversations."), QStringLiteral("[N]"));
    parser.process(app);

    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    const qint64 lifetimeSeconds = parser.value(lifetime).toLongLong();
    const QStringList extra = parser.positionalArguments();
    const int extraConversations = extra.isEmpty() ? 0 : extra.first().toInt();
    if (!ok || portNumber > 65535 || lifetimeSeconds < 0 || extra.size() > 1 || extraConversations < 0
        || (!extra.isEmpty() && !parser.isSet(seed))) {
        parser.showHelp(2);
    }

    FakeServer server{quint16(portNumber)};
    if (server.port() == 0) {
        std::fprintf(stderr, "tavro_dev_server: cannot listen on 127.0.0.1:%u\n", portNumber);
        return 1;
    }
    server.recordRequests = false;
    server.route("GET", "/app/version", [](const RecordedRequest &) {
        return FakeReply::json(200, QJsonObject{{"update_required", false}});
    });

    ChatStoreOptions options;
    options.fixedTokens = false;
    options.accessLifetimeMs = lifetimeSeconds * 1000;
    options.verifyNewDevices = parser.isSet(verify);
    options.log = say;
    FakeChatStore store(server, options);

    say(QStringLiteral("api_base=%1").arg(server.apiBase()));
    if (parser.isSet(seed)) {
        seedDemo(store, extraConversations);
        for (const DemoAccount &a : demoAccounts())
            say(QStringLiteral("demo account: %1 / %2").arg(a.publicId, a.password));
        for (const DemoAdmin &a : demoAdmins())
            say(QStringLiteral("administrator (%1): %2 / %3").arg(a.role, a.account.publicId, a.account.password));
    }
    return app.exec();
}
