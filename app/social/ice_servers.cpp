/*
 * Turns the "turn" value of a server reply into the server list of a call's ICE configuration.
 * rtcIceConfig() wraps what iceServersFromTurn() returns, which collects the candidates of each
 * entry, filters them by scheme and rebuilds the entry from known keys only. Unusable input at any
 * level is skipped, and the default entry steps in when nothing is left.
 */
#include "ice_servers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace tavro {

namespace {

// The URL candidates of an entry's "urls": a single text as it stands (even blank), or the
// trimmed, non-empty texts of a list.
QStringList urlsOf(const QJsonValue &value)
{
    if (value.isString())
        return {value.toString()};
    QStringList out;
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray()) {
            if (!v.isString())
                continue;
            const QString url = v.toString().trimmed();
            if (!url.isEmpty())
                out.append(url);
        }
    }
    return out;
}

QVariantList defaultServers()
{
    QVariantMap entry;
    entry.insert(QStringLiteral("urls"),
                 QStringLiteral("stun:%1:19302").arg(defaultStunHost()));
    return {entry};
}

} // namespace

QString defaultStunHost()
{
    return QStringLiteral(TAVRO_STUN_HOST);
}

bool isAllowedIceUrl(const QString &url)
{
    // The trimmed, lower-case form serves the test only; a passing URL goes on with the case and
    // spacing it came with.
    const QString u = url.trimmed().toLower();
    for (const char *scheme : {"stun:", "stuns:", "turn:", "turns:"}) {
        if (u.startsWith(QLatin1String(scheme)))
            return true;
    }
    return false;
}

QVariantList iceServersFromTurn(const QJsonValue &turn)
{
    // toObject() gives an empty object for any other JSON type, so this lookup can run before the
    // type checks below.
    const QJsonValue list = turn.toObject().value(QStringLiteral("ice_servers"));
    if (!turn.isObject() || !list.isArray() || list.toArray().isEmpty())
        return defaultServers();

    QVariantList out;
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject entry = element.toObject();
        QStringList passing;
        for (const QString &url : urlsOf(entry.value(QStringLiteral("urls")))) {
            if (isAllowedIceUrl(url))
                passing.append(url);
        }
        if (passing.isEmpty())
            continue;
        QVariantMap server;
        // One passing URL goes in as text, several as a list: of "http:x" and "turn:y" only the
        // second passes, so "urls" is the text "turn:y".
        server.insert(QStringLiteral("urls"),
                      passing.size() == 1 ? QVariant(passing.first()) : QVariant(passing));
        const QJsonValue user = entry.value(QStringLiteral("username"));
        const QJsonValue credential = entry.value(QStringLiteral("credential"));
        // With only one half of the pair usable, the server is still added, but without
        // credentials.
        if (user.isString() && credential.isString() && !user.toString().isEmpty()
            && !credential.toString().isEmpty()) {
            server.insert(QStringLiteral("username"), user.toString());
            server.insert(QStringLiteral("credential"), credential.toString());
        }
        out.append(server);
    }
    // Reached with an empty list when entries were present but none had an allowed URL.
    return out.isEmpty() ? defaultServers() : out;
}

QVariantMap rtcIceConfig(const QJsonValue &turn)
{
    return {{QStringLiteral("iceServers"), iceServersFromTurn(turn)}};
}

} // namespace tavro
