/*
 * Answers questions about the held call by reading its JSON object on demand, so answers follow
 * the object without a second copy to keep in step. A missing call or key yields false, a null
 * string or a fallback name rather than an error. The two resets cover different fields: one the
 * toggles, clock and connection, the other the quality watch; neither touches the call object or
 * the generation.
 */
#include "call_state.h"

#include <QSizeF>

#include <algorithm>

namespace tavro {

QString CallState::callId() const
{
    if (!_call)
        return {};
    const QJsonValue id = _call->value(QLatin1StringView("call_id"));
    return id.isString() ? id.toString() : QString();
}

bool CallState::videoCall() const
{
    return _call && _call->value(QLatin1StringView("media")).toString() == u"video";
}

bool CallState::isCaller() const
{
    return _call && _call->value(QLatin1StringView("is_caller")).toBool();
}

bool CallState::ringing() const
{
    return _call && _call->value(QLatin1StringView("status")).toString() == u"ringing";
}

// ringing() must stay first: it is false without a call, which is what makes the later dereference
// of _call valid.
bool CallState::hasIncomingRing() const
{
    return ringing() && !isCaller() && _call->value(QLatin1StringView("peer_state")).toString() == u"invited";
}

QString CallState::activeCallPeerName() const
{
    const QString fallback = QStringLiteral("好友");
    const std::optional<QString> openTitle = _sources.openTitle ? _sources.openTitle() : std::nullopt;
    if (!_call) {
        if (!_callerPublicId.isEmpty())
            return _callerPublicId;
        return openTitle && !openTitle->isEmpty() ? *openTitle : fallback;
    }
    const QString caller = _call->value(QLatin1StringView("caller_public_id")).toString();
    if (!isCaller() && !caller.isEmpty())
        return caller;
    // An id stored beside the call outranks the conversation's name, and for a call we placed it
    // is the first candidate.
    if (!_callerPublicId.isEmpty())
        return _callerPublicId;
    const QString conversationId = _call->value(QLatin1StringView("conversation_id")).toString();
    if (!conversationId.isEmpty() && _sources.conversationName) {
        const QString name = _sources.conversationName(conversationId);
        if (!name.isEmpty())
            return name;
    }
    // An open conversation's title counts even when it is empty; nothing of it is shown then,
    // as the call screen does for a conversation without a title.
    if (openTitle)
        return *openTitle;
    return caller.isEmpty() ? fallback : caller;
}

// An absent key reads as undefined, so storing an explicit JSON null there still counts as a
// change.
void CallState::setCallField(const QString &key, const QJsonValue &value)
{
    if (!_call || _call->value(key) == value)
        return;
    _call->insert(key, value);
    markChanged();
}

QString CallState::formattedCallDuration() const
{
    // A negative clock shows as 00:00; 3725 seconds give "62:05", as hours are not split off.
    const int s = std::max(_seconds, 0);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void CallState::resetForCall()
{
    setRemoteMediaConnected(false);
    setMicMuted(false);
    setCameraOff(false);
    setCallMinimized(false);
    setSpeakerOn(true);
    setCallSeconds(0);
    _mediaConnectedAt.reset();
    _connectionState.reset();
    lastSignalId = 0;
    lastOfferSignalId = 0;
}

void CallState::resetQuality()
{
    statsPolling = false;
    setRemoteCameraOff(false);
    setRemoteVideoFlowing(false);
    setCallQualityText(QString());
    // Counters in MediaStats start at 0, so -1 stays distinct from a first reading of 0.
    framesDecoded = -1;
    videoBytesReceived = -1;
    stallTicks = 0;
    iceRestartCount = 0;
}

QString stageInitial(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A character outside the BMP takes two UTF-16 units; cutting after one would leave half a
    // surrogate pair.
    const qsizetype length = trimmed.size() > 1 && trimmed.at(0).isHighSurrogate() && trimmed.at(1).isLowSurrogate() ? 2 : 1;
    return trimmed.first(length).toUpper();
}

QPointF clampPipOffset(QPointF offset, QSizeF area)
{
    // The inner clamp keeps the upper bound at 8 or more, as std::clamp needs low <= high. A stage
    // 360 wide allows x up to 236, leaving 16 beside the 108 wide box; one 100 wide pins x to 8.
    const qreal maxX = std::clamp(area.width() - 124, 8.0, 600.0);
    const qreal maxY = std::clamp(area.height() - 168, 8.0, 900.0);
    return {std::clamp(offset.x(), 8.0, maxX), std::clamp(offset.y(), 8.0, maxY)};
}

} // namespace tavro
