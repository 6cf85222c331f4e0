/*
 * Turns the server's JSON into chat values: attachments, messages, conversation summaries and the
 * kinds of sync events. Each conversion is one fromObject template that runs over either
 * QJsonObject or the simdjson wrappers near the end, so both parsers must answer the small readers
 * at the top in the same way. A conversation list comes in through ConversationListReply::read and
 * entries, or through entriesOf for a reply already held as QJsonObject. Both yield entries in the
 * order received, repeats included; normalized is the separate step that makes ids unique and
 * sorts them for display.
 */
#include "chat_models.h"

#include "core/clock.h"
#include "core/errors.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>

#include <simdjson.h>

#include <algorithm>
#include <cmath>

namespace tavro {

// Matches the whole name, case included, by scanning a short fixed table. A name the table lacks
// gives Unknown instead of an error, so callers have to handle that value.
SyncEventKind syncEventKind(QStringView type)
{
    struct Entry {
        QStringView type;
        SyncEventKind kind;
    };
    static constexpr Entry kKinds[] = {
        {u"hello", SyncEventKind::Hello},
        {u"profile_updated", SyncEventKind::ProfileUpdated},
        {u"chat_purged", SyncEventKind::ChatPurged},
        {u"message_created", SyncEventKind::MessageCreated},
        {u"message_retracted", SyncEventKind::MessageRetracted},
        {u"read", SyncEventKind::Read},
        {u"conversation_preferences_changed", SyncEventKind::ConversationPreferencesChanged},
        {u"call_invite", SyncEventKind::CallInvite},
        {u"call_accepted", SyncEventKind::CallAccepted},
        {u"call_signal", SyncEventKind::CallSignal},
        {u"call_rejected", SyncEventKind::CallRejected},
        {u"call_ended", SyncEventKind::CallEnded},
    };
    for (const Entry &entry : kKinds) {
        if (entry.type == type)
            return entry.kind;
    }
    return SyncEventKind::Unknown;
}

namespace {

// Readers for the server's JSON: a missing or null key is absent; a key of another JSON type
// than the one it is read as fails the whole conversion.
[[noreturn]] void typeFailure(QLatin1StringView key)
{
    // Throwing here abandons the object being built and everything around it: one badly typed
    // field inside a conversation's last message also ends the conversion of the whole list.
    throw StateError(QStringLiteral("服务器返回的数据格式不正确（%1）。").arg(key));
}

template <class Value>
bool absent(const Value &value)
{
    return value.isUndefined() || value.isNull();
}

// Keeps "not given" apart from "given as empty": null or a missing key is nullopt, while "" is a
// present, empty text. The fallback chains for title and kind depend on this difference.
template <class Map>
std::optional<QString> optText(const Map &map, QLatin1StringView key)
{
    const auto value = map.value(key);
    if (absent(value))
        return std::nullopt;
    if (!value.isString())
        typeFailure(key);
    return value.toString();
}

// The fallback replaces only an absent value. An empty string from the server is kept, and a
// number or object under the key still throws through optText.
template <class Map>
QString text(const Map &map, QLatin1StringView key, const QString &fallback = {})
{
    auto value = optText(map, key);
    return value ? std::move(*value) : fallback;
}

// Any JSON number, truncated toward zero.
template <class Map>
std::optional<qint64> optInteger(const Map &map, QLatin1StringView key)
{
    const auto value = map.value(key);
    if (absent(value))
        return std::nullopt;
    // A value that is not a number becomes NAN, which stays NAN through trunc and fails the
    // isfinite test below, so wrong type and out of range share one exit.
    const double raw = value.isDouble() ? value.toDouble() : NAN;
    const double whole = std::trunc(raw);
    // The bounds are 2^63 and -2^63 as doubles. The upper one is excluded because qint64 ends just
    // below it, and casting a double outside the range would be undefined behaviour. Within it,
    // 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(whole) || whole >= 9.2233720368547758e18 || whole < -9.2233720368547758e18)
        typeFailure(key);
    // Whole numbers keep all 64 bits; the double would round values above 2^53.
    return raw == whole ? value.toInteger(qint64(whole)) : qint64(whole);
}

// An absent number and an explicit 0 look the same to callers; use optInteger where the difference
// matters, as for duration_ms.
template <class Map>
qint64 integer(const Map &map, QLatin1StringView key)
{
    return optInteger(map, key).value_or(0);
}

// Unlike the text and number readers this one never throws: a missing key, null, 1 or "true" all
// read as false.
template <class Map>
bool flag(const Map &map, QLatin1StringView key)
{
    const auto value = map.value(key);
    return value.isBool() && value.toBool();
}

// A value that is not an object is treated as an empty one, so each later lookup in it finds
// nothing and the callers need no separate branch for a missing peer.
template <class Map>
Map objectOrEmpty(const Map &map, QLatin1StringView key)
{
    const auto value = map.value(key);
    return value.isObject() ? value.toObject() : Map();
}

// Days from 1970-01-01 in the Gregorian calendar, negative before it. Years are counted from
// March, which puts the leap day last and lets one formula give the day of the year. For
// 1970-01-01 the year becomes 1969, so era is 4, yearOfEra 369 and dayOfYear 306; 584388 + 134685
// + 92 - 3 + 306 is 719468, and subtracting the constant leaves 0.
qint64 daysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted by 399 first to round
    // down; yearOfEra then stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// The form the server writes, "2024-05-06T07:08:09.123456Z" or with a "+08:00" offset, read
// without the general parser: a chat-list reload reads thousands of them. Anything else goes
// to Instant::parse.
std::optional<Instant> parseTime(QStringView s)
{
    const qsizetype size = s.size();
    // Reads exactly count ASCII digits and does no bounds check of its own; each call must first
    // have established that at + count lies within the text.
    auto number = [&](qsizetype at, int count, int &out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = s[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    // The length test has to come first: it covers the fixed positions up to 18 and the s[19] read
    // below. The number calls also fill the six variables, which are used only when all of them
    // succeeded.
    if (size < 20 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':'
        || !number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour)
        || !number(14, 2, minute) || !number(17, 2, second))
        return Instant::parse(s);

    qsizetype i = 19;
    qint64 micros = 0;
    if (s[i] == u'.') {
        int digits = 0;
        // Digits past the sixth are consumed but dropped, so finer fractions are cut to
        // microseconds, not rounded. The extra test against '9' is needed because isDigit also
        // accepts digits of other scripts.
        for (++i; i < size && s[i].isDigit() && s[i].unicode() <= u'9'; ++i, ++digits) {
            if (digits < 6)
                micros = micros * 10 + (s[i].unicode() - u'0');
        }
        if (digits == 0)
            return Instant::parse(s);
        // Scales a short fraction up to microseconds: ".5" leaves micros at 5 with one digit read,
        // and five more steps make it 500000.
        for (; digits < 6; ++digits)
            micros *= 10;
    }
    int offsetMinutes = 0;
    // The zone must end the text exactly. Comparing i with size - 1 or size - 6 rejects trailing
    // characters and also keeps the reads in bounds when the fraction ran to the end and no zone
    // follows. "Z" needs no work, as the offset is already 0.
    if (i == size - 1 && s[i] == u'Z') {
    } else if (int oh, om; i == size - 6 && (s[i] == u'+' || s[i] == u'-') && s[i + 3] == u':'
               && number(i + 1, 2, oh) && number(i + 4, 2, om) && oh <= 23 && om <= 59) {
        offsetMinutes = (oh * 60 + om) * (s[i] == u'-' ? -1 : 1);
    } else {
        return Instant::parse(s);
    }
    // Correct digits can still name no real time, such as February 30 or second 60. Those go to
    // the general parser, because daysFromCivil would quietly turn them into a neighbouring day.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return Instant::parse(s);

    // The offset is subtracted to reach UTC: 07:08:09+08:00 has 480 minutes and becomes 23:08:09
    // on the day before. The 64-bit day count makes the sum 64-bit, so the seconds cannot overflow
    // an int.
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second
        - qint64(offsetMinutes) * 60;
    return Instant::fromMicros(seconds * 1'000'000 + micros, true);
}

// An ISO-8601 time text read as a local time; none when absent or unparsable.
template <class Map>
std::optional<Instant> localTime(const Map &map, QLatin1StringView key)
{
    // Text that is no time gives none, but a number or object under the key throws from optText;
    // preferenceTime below is the lenient counterpart.
    const auto raw = optText(map, key);
    if (!raw)
        return std::nullopt;
    const auto parsed = parseTime(*raw);
    return parsed ? std::optional(parsed->toLocal()) : std::nullopt;
}

// The preferences' update time, kept as given. Never fails: a value of another type is none.
template <class Map>
std::optional<Instant> preferenceTime(const Map &preferences)
{
    const auto value = preferences.value(QLatin1StringView("updated_at"));
    return value.isString() ? parseTime(value.toString()) : std::nullopt;
}

// A null clock means the system clock, held in one shared static. Converting to local time matches
// what localTime returns for times the server sent.
Instant nowFrom(const Clock *clock)
{
    static SystemClock system;
    return (clock ? clock : &system)->now().toLocal();
}

// 1970-01-01 00:00 local time, where entries without activity sort.
qint64 localEpochMicros()
{
    // Computed on first use and then kept for the life of the process, so a later change of time
    // zone does not move it.
    static const qint64 micros =
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    return micros;
}

} // namespace

// --- ChatAttachment ---

ChatAttachment::ChatAttachment(QString id, QString filename, QString mime, QString kind,
                               qint64 sizeBytes, std::optional<qint64> durationMs, bool expired)
    : _id(std::move(id))
    , _filename(std::move(filename))
    , _mime(std::move(mime))
    , _kind(std::move(kind))
    , _sizeBytes(sizeBytes)
    , _durationMs(durationMs)
    , _expired(expired)
{
}

ChatAttachment ChatAttachment::fromMap(const QJsonObject &map)
{
    return fromObject(map);
}

// Passing the freshly built object's own filename, mime and kind as fallbacks keeps their initial
// values when the server leaves the key out. duration_ms stays optional, so an unknown length is
// distinct from 0.
template <class Map>
ChatAttachment ChatAttachment::fromObject(const Map &map)
{
    ChatAttachment a;
    a._id = text(map, QLatin1StringView("id"));
    a._filename = text(map, QLatin1StringView("filename"), a._filename);
    a._mime = text(map, QLatin1StringView("mime"), a._mime);
    a._kind = text(map, QLatin1StringView("kind"), a._kind);
    a._sizeBytes = integer(map, QLatin1StringView("size_bytes"));
    a._durationMs = optInteger(map, QLatin1StringView("duration_ms"));
    a._expired = flag(map, QLatin1StringView("expired"));
    return a;
}

// The file name is consulted when the mime type does not start with video/, so "clip.MOV" sent as
// application/octet-stream still counts as a video.
bool ChatAttachment::isVideo() const
{
    if (_mime.startsWith(u"video/", Qt::CaseInsensitive))
        return true;
    for (auto ending : {u".mp4", u".m4v", u".mov", u".webm", u".avi"}) {
        if (_filename.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString ChatAttachment::videoMime() const
{
    if (_mime.startsWith(u"video/", Qt::CaseInsensitive))
        return _mime;
    if (_filename.endsWith(u".webm", Qt::CaseInsensitive))
        return QStringLiteral("video/webm");
    if (_filename.endsWith(u".mov", Qt::CaseInsensitive))
        return QStringLiteral("video/quicktime");
    if (_filename.endsWith(u".avi", Qt::CaseInsensitive))
        return QStringLiteral("video/x-msvideo");
    return QStringLiteral("video/mp4");
}

// --- ChatMessage ---

ChatMessage ChatMessage::fromMap(const QJsonObject &map, const Clock *clock)
{
    return fromObject(map, clock);
}

template <class Map>
ChatMessage ChatMessage::fromObject(const Map &map, const Clock *clock)
{
    ChatMessage m;
    m._id = text(map, QLatin1StringView("id"));
    m._conversationId = text(map, QLatin1StringView("conversation_id"));
    m._senderId = text(map, QLatin1StringView("sender_id"));
    m._clientRequestId = text(map, QLatin1StringView("client_request_id"));
    m._type = text(map, QLatin1StringView("type"), m._type);
    m._body = text(map, QLatin1StringView("body"));
    const auto created = localTime(map, QLatin1StringView("created_at"));
    // A message with no usable created_at is stamped with the time of conversion, so converting
    // the same JSON twice can give two different times. Pass a clock where the result has to be
    // repeatable.
    m._createdAt = created ? *created : nowFrom(clock);
    m._seq = integer(map, QLatin1StringView("seq"));
    m._retracted = flag(map, QLatin1StringView("retracted"));
    const auto attachment = map.value(QLatin1StringView("attachment"));
    // An attachment that is null or not an object is ignored, yet once it is an object its own
    // fields are read strictly and can throw.
    if (attachment.isObject())
        m._attachment = ChatAttachment::fromObject(attachment.toObject());
    m._replyToId = optText(map, QLatin1StringView("reply_to_id")).value_or(QString());
    m._forwardFromId = optText(map, QLatin1StringView("forward_from_id")).value_or(QString());
    m._readCount = integer(map, QLatin1StringView("read_count"));
    m._memberCount = integer(map, QLatin1StringView("member_count"));
    return m;
}

ChatMessage ChatMessage::pending(QString body, QString clientRequestId, QString conversationId,
                                 QString senderId, Instant now, PendingOptions options)
{
    ChatMessage m;
    // Has to run before clientRequestId is moved into its field below; afterwards the string's
    // content can no longer be relied on.
    m._id = QStringLiteral("pending-") + clientRequestId;
    m._conversationId = std::move(conversationId);
    m._senderId = std::move(senderId);
    m._clientRequestId = std::move(clientRequestId);
    m._type = std::move(options.type);
    m._body = std::move(body);
    m._createdAt = now.toLocal();
    m._seq = kPendingSeq;
    m._attachment = std::move(options.attachment);
    m._replyToId = std::move(options.replyToId);
    m._delivery = MessageDelivery::Sending;
    return m;
}

// The error text is replaced along with the delivery state, so passing an empty one clears an
// earlier failure. The original message is left unchanged.
ChatMessage ChatMessage::copyWith(MessageDelivery delivery, const QString &errorText) const
{
    ChatMessage m = *this;
    m._delivery = delivery;
    m._errorText = errorText;
    return m;
}

// Both references are overwritten, so a caller that changes one must pass the other's current
// value to keep it.
ChatMessage ChatMessage::withReferences(const QString &replyToId, const QString &forwardFromId) const
{
    ChatMessage m = *this;
    m._replyToId = replyToId;
    m._forwardFromId = forwardFromId;
    return m;
}

// A message without sender_id has an empty sender, which would equal an empty user id; the first
// test stops such messages from counting as one's own.
bool ChatMessage::isMine(const QString &userId) const
{
    return !userId.isEmpty() && _senderId == userId;
}

// --- ConversationSummary ---

ConversationSummary ConversationSummary::fromMap(const QJsonObject &map, const Clock *clock)
{
    return fromObject(map, clock);
}

template <class Map>
ConversationSummary ConversationSummary::fromObject(const Map &map, const Clock *clock)
{
    const Map peer = objectOrEmpty(map, QLatin1StringView("peer"));
    // Read as a raw value and not through objectOrEmpty, because _hasPreferences must record
    // whether an object was given. Without it, flags sent as false and flags not sent would look
    // alike.
    const auto preferences = map.value(QLatin1StringView("preferences"));
    const Map prefs = preferences.isObject() ? preferences.toObject() : Map();

    ConversationSummary c;
    c._isPinned = flag(prefs, QLatin1StringView("is_pinned"));
    c._notificationsMuted = flag(prefs, QLatin1StringView("notifications_muted"));
    c._hasPreferences = preferences.isObject();
    c._avatarPng = optText(peer, QLatin1StringView("avatar_png")).value_or(QString());
    c._official = flag(peer, QLatin1StringView("official"));
    c._updatedAt = preferenceTime(prefs);
    c._id = text(map, QLatin1StringView("id"));
    // The conversation's own kind wins, then the peer's; if both are absent the initial value
    // stays.
    if (auto kind = optText(map, QLatin1StringView("kind")))
        c._kind = std::move(*kind);
    else if (auto peerKind = optText(peer, QLatin1StringView("kind")))
        c._kind = std::move(*peerKind);
    c._publicId = text(peer, QLatin1StringView("public_id"));
    // Falls from the conversation's title to the peer's display name and then to its public id.
    // Only absence moves on to the next source, so an empty title is kept as it is.
    if (auto title = optText(map, QLatin1StringView("title")))
        c._title = std::move(*title);
    else if (auto name = optText(peer, QLatin1StringView("display_name")))
        c._title = std::move(*name);
    else if (auto publicId = optText(peer, QLatin1StringView("public_id")))
        c._title = std::move(*publicId);
    c._unread = integer(map, QLatin1StringView("unread"));
    c._lastAt = localTime(map, QLatin1StringView("last_at"));
    const auto last = map.value(QLatin1StringView("last_message"));
    if (last.isObject())
        c._lastMessage = ChatMessage::fromObject(last.toObject(), clock);
    return c;
}

// Gives the unique ids that ChatListModel::apply needs. A repeated id keeps the latest entry: A,
// B, A leaves the second A and B. The list is taken by value so its entries can be moved out.
QList<ConversationSummary> ConversationSummary::normalized(QList<ConversationSummary> entries)
{
    QList<ConversationSummary> kept;
    kept.reserve(entries.size());
    QHash<QString, qsizetype> slot;
    slot.reserve(entries.size());
    for (auto &entry : entries) {
        const auto it = slot.constFind(entry.id());
        if (it == slot.cend()) {
            // The size before the append is the index the entry is about to get, and the id is
            // read before the entry is moved away.
            slot.insert(entry.id(), kept.size());
            kept.append(std::move(entry));
        } else {
            kept[*it] = std::move(entry);
        }
    }

    const qint64 noActivity = localEpochMicros();
    auto activity = [noActivity](const ConversationSummary &c) {
        return c._lastAt ? c._lastAt->microsSinceEpoch() : noActivity;
    };
    // Pinned entries come first, then the most recent activity, then the greater id. As ids are
    // unique by now, no two entries tie, so the order is the same on every reload even though
    // std::sort is not stable.
    std::sort(kept.begin(), kept.end(), [&](const ConversationSummary &a, const ConversationSummary &b) {
        if (a._isPinned != b._isPinned)
            return a._isPinned;
        const qint64 ta = activity(a), tb = activity(b);
        if (ta != tb)
            return ta > tb;
        return QStringView(a._id).compare(QStringView(b._id)) > 0;
    });
    return kept;
}

// Replaces the preferences as a set and does not merge them: {"is_pinned": true} alone also
// unmutes the conversation and drops its update time.
ConversationSummary ConversationSummary::withPreferences(const QJsonObject &preferences) const
{
    ConversationSummary c = *this;
    c._isPinned = flag(preferences, QLatin1StringView("is_pinned"));
    c._notificationsMuted = flag(preferences, QLatin1StringView("notifications_muted"));
    c._updatedAt = preferenceTime(preferences);
    c._hasPreferences = true;
    return c;
}

// Uses the keys withPreferences reads, and a missing update time is written as null, which reads
// back as none.
QJsonObject ConversationSummary::preferences() const
{
    return QJsonObject{
        {QStringLiteral("is_pinned"), _isPinned},
        {QStringLiteral("notifications_muted"), _notificationsMuted},
        {QStringLiteral("updated_at"), _updatedAt ? QJsonValue(_updatedAt->toIso8601()) : QJsonValue()},
    };
}

// With no last activity the entry sorts as if from 1970, at the end of its pinned or unpinned
// group, and preview returns the text for an empty chat. Preferences, title and ids stay.
ConversationSummary ConversationSummary::withoutLastMessage() const
{
    ConversationSummary c = *this;
    c._unread = 0;
    c._lastAt.reset();
    c._lastMessage.reset();
    return c;
}

// The order of the tests decides the text: a retracted message hides its body and attachment, and
// an expired attachment is reported as such whatever its type.
QString ConversationSummary::preview() const
{
    if (!_lastMessage)
        return QStringLiteral("开始聊天");
    const ChatMessage &m = *_lastMessage;
    if (m.retracted())
        return QStringLiteral("消息已撤回");
    if (!m.attachment()) {
        QString body = m.body();
        return body.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    }
    const ChatAttachment &a = *m.attachment();
    if (a.expired())
        return QStringLiteral("文件已过期");
    if (a.isImage())
        return QStringLiteral("[图片]");
    if (a.isVideo())
        return QStringLiteral("[视频] ") + a.filename();
    if (a.isVoice()) {
        const qint64 ms = a.durationMs().value_or(0);
        // Rounds up to whole seconds, so 1 ms shows as 1 and 1500 ms as 2. A missing, zero or
        // negative length gives 0 and the label without a duration.
        const qint64 seconds = ms > 0 ? (ms + 999) / 1000 : 0;
        return seconds < 1 ? QStringLiteral("[语音]") : QStringLiteral("[语音] %1 秒").arg(seconds);
    }
    return QStringLiteral("[文件] ") + a.filename();
}

// --- ConversationListReply ---

namespace {

namespace dom = simdjson::dom;

class SimdObject;

// A value of the fast parser's document read through the part of QJsonValue's interface that
// the conversions use, with the same answers: numbers are doubles that keep whole 64-bit
// values, a missing key is undefined.
class SimdValue {
public:
    SimdValue() = default;
    // The element only points into the parsed document, so a SimdValue must not outlive the
    // Document it came from. A default-built one has no document behind it, which is why each
    // accessor checks _present first.
    explicit SimdValue(dom::element element) : _element(element), _present(true) {}

    bool isUndefined() const { return !_present; }
    bool isNull() const { return _present && _element.is_null(); }
    bool isString() const { return _present && _element.is_string(); }
    bool isBool() const { return _present && _element.is_bool(); }
    // True for signed, unsigned and floating numbers alike, as JSON has one number type and
    // optInteger asks only this question.
    bool isDouble() const { return _present && _element.is_number(); }
    bool isObject() const { return _present && _element.is_object(); }

    QString toString() const
    {
        std::string_view text;
        // simdjson's get calls return an error code where nonzero means failure, so a true result
        // here leads to the empty string. The bytes are copied, so the QString does not depend on
        // the document.
        if (!isString() || _element.get_string().get(text))
            return {};
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    bool toBool() const { return isBool() && _element.get_bool().value_unsafe(); }
    double toDouble() const
    {
        switch (_present ? _element.type() : dom::element_type::NULL_VALUE) {
        case dom::element_type::INT64: return double(_element.get_int64().value_unsafe());
        case dom::element_type::UINT64: return double(_element.get_uint64().value_unsafe());
        case dom::element_type::DOUBLE: return _element.get_double().value_unsafe();
        default: return 0;
        }
    }
    // A floating number such as 1e3 yields 1000, while a fraction or a value beyond the range
    // gives the fallback.
    qint64 toInteger(qint64 fallback) const
    {
        switch (_present ? _element.type() : dom::element_type::NULL_VALUE) {
        case dom::element_type::INT64: return _element.get_int64().value_unsafe();
        case dom::element_type::DOUBLE: {
            const double d = _element.get_double().value_unsafe();
            const double whole = std::trunc(d);
            return d == whole && whole >= -9.2233720368547758e18 && whole < 9.2233720368547758e18
                ? qint64(whole) : fallback;
        }
        default: return fallback; // unsigned values only exceed the signed range
        }
    }
    SimdObject toObject() const;
    bool toArray(dom::array &out) const { return _present && !_element.get_array().get(out); }

private:
    dom::element _element;
    bool _present = false;
};

// A default-built object holds no document and reads as empty, taking the part a default
// QJsonObject plays in objectOrEmpty.
class SimdObject {
public:
    SimdObject() = default;
    explicit SimdObject(dom::object object) : _object(object), _valid(true) {}

    // Like QJsonObject, a key given twice reads as its last value.
    SimdValue value(QLatin1StringView key) const
    {
        SimdValue found;
        if (!_valid)
            return found;
        const std::string_view wanted(key.data(), size_t(key.size()));
        // Scans all the fields with no early exit, so that the last match wins; a lookup therefore
        // costs time in proportion to the object's size. Names are compared byte by byte, which
        // suits the ASCII keys used here.
        for (const dom::key_value_pair field : _object) {
            if (field.key == wanted)
                found = SimdValue(field.value);
        }
        return found;
    }

private:
    dom::object _object;
    bool _valid = false;
};

SimdObject SimdValue::toObject() const
{
    dom::object object;
    return isObject() && !_element.get_object().get(object) ? SimdObject(object) : SimdObject();
}

} // namespace

// root points into document, so the two live and die together. The struct is allocated once and
// shared by pointer, which keeps the document's address fixed for the elements that refer to it.
struct ConversationListReply::Document {
    dom::document document;
    dom::object root;
};

std::optional<ConversationListReply> ConversationListReply::read(const QByteArray &utf8)
{
    // The parser's scratch buffers are reused from one reload to the next.
    static thread_local dom::parser parser;
    auto document = std::make_shared<Document>();
    dom::element root;
    // Parsing into the reply's own document, not the one inside the parser, keeps earlier replies
    // valid when the parser is used again. Malformed JSON and a root that is not an object both
    // give nullopt.
    if (parser.parse_into_document(document->document, utf8.constData(), size_t(utf8.size())).get(root)
        || root.get_object().get(document->root))
        return std::nullopt;
    ConversationListReply reply;
    reply._document = std::move(document);
    return reply;
}

// A missing or non-array "conversations" gives an empty list and items that are not objects are
// skipped, but a badly typed field inside an item throws. The results own their text and can
// outlive the reply.
QList<ConversationSummary> ConversationListReply::entries(const Clock *clock) const
{
    QList<ConversationSummary> out;
    dom::array items;
    if (!SimdObject(_document->root).value(QLatin1StringView("conversations")).toArray(items))
        return out;
    out.reserve(qsizetype(items.size()));
    for (const dom::element item : items) {
        dom::object object;
        if (!item.get_object().get(object))
            out.append(ConversationSummary::fromObject(SimdObject(object), clock));
    }
    return out;
}

// Follows the same rules as entries for the other JSON form, since toArray gives an empty array
// for anything else; a change to one should be made in both.
QList<ConversationSummary> ConversationListReply::entriesOf(const QJsonObject &reply, const Clock *clock)
{
    QList<ConversationSummary> out;
    const QJsonArray items = reply.value(QLatin1StringView("conversations")).toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (item.isObject())
            out.append(ConversationSummary::fromObject(item.toObject(), clock));
    }
    return out;
}

} // namespace tavro
