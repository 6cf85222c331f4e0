#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tavro {

// The public STUN host of the fall-back entry: a build setting (TAVRO_STUN_HOST).
QString defaultStunHost();

// The ICE servers of a call from the server's "turn" object: only STUN and TURN URLs pass,
// entries without one are dropped, and an empty result becomes the one public STUN entry.
// Each server is {"urls": text or list of texts, "username", "credential"}; the credentials
// go in only as a pair of non-empty texts. Pure; every call returns fresh maps.
QVariantList iceServersFromTurn(const QJsonValue &turn);

// True for a URL whose trimmed, lower-cased form starts with stun:, stuns:, turn: or turns:.
bool isAllowedIceUrl(const QString &url);

// {"iceServers": iceServersFromTurn(turn)}.
QVariantMap rtcIceConfig(const QJsonValue &turn);

} // namespace tavro
