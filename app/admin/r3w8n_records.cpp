/*
 * Turns the console's message records, kept as raw JSON objects, into rows for two pages: a
 * searched list with one card per group and the transcript of one conversation. A load on either
 * page takes a generation from beginLoad, awaits request, updates the rows and the cursor for
 * older records, then calls endLoad; the body and rows shown are computed from those fields when
 * read. The list appends older pages, the transcript puts them in front. Attachment bytes take a
 * separate path through fetchRecordAttachment, which the transcript's open action and its video
 * source share.
 */
#include "r3w8n_records.h"

#include "api/api_exception.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/instant.h"
#include "media/voice_io.h"
#include "social/record_file_io.h"

#include <QHash>
#include <QSet>

namespace tavro {

namespace {

QString field(const QJsonObject &object, QLatin1String key)
{
    return object.value(key).toString();
}

// A missing or empty list gives an empty object, so lookups on the result read as "" and callers
// need no check of their own.
QJsonObject firstReceiver(const QJsonObject &message)
{
    const QJsonArray receivers = message.value(QLatin1String("receivers")).toArray();
    return receivers.isEmpty() ? QJsonObject() : receivers.first().toObject();
}

// A numeric id becomes its text through replyText. The name stands in when the id is absent or
// null; an id of "" is still taken as the key.
QString partyKey(const QJsonObject &party)
{
    const QJsonValue id = party.value(QLatin1String("id"));
    if (!id.isUndefined() && !id.isNull())
        return replyText(id);
    return field(party, QLatin1String("display_name"));
}

QString typeMark(const QJsonObject &message)
{
    return QLatin1Char('[') + field(message, QLatin1String("msg_type")) + QLatin1Char(']');
}

// The comparison is strict: a missing flag, the number 1 or the text "true" does not count as
// retracted.
bool retracted(const QJsonObject &message)
{
    return message.value(QLatin1String("retracted")) == QJsonValue(true);
}

} // namespace

// --- reading the records ---

bool recordOnLeft(const QJsonObject &message)
{
    // With sender "12" and first receiver "9" the card is on the left, since '1' sorts before '9'
    // as text; the answer from "9" to "12" then goes right. Equal keys go left, and with no
    // receivers a sender that has a key goes right.
    const QString sender = partyKey(message.value(QLatin1String("sender")).toObject());
    const QJsonArray receivers = message.value(QLatin1String("receivers")).toArray();
    const QString receiver = receivers.isEmpty() ? QString() : partyKey(firstReceiver(message));
    // QString compares UTF-16 code units.
    return QString::compare(sender, receiver, Qt::CaseSensitive) <= 0;
}

// The order decides what may be seen: retraction, then expiry, both replace the body, so a
// retracted or expired record does not show its text here. A record with an empty body falls back
// to its type, such as "[image]".
QString recordText(const QJsonObject &message)
{
    if (retracted(message))
        return QStringLiteral("消息已撤回");
    const QJsonObject attachment = message.value(QLatin1String("attachment")).toObject();
    if (attachment.value(QLatin1String("expired")) == QJsonValue(true))
        return QStringLiteral("文件已过期");
    const QString body = field(message, QLatin1String("body"));
    if (!body.isEmpty())
        return body;
    return typeMark(message);
}

// Returns indexes into `messages`, not keys. Keys a, b, a, c give 0, 1, 3, so the first record of
// a group in list order supplies its card. Records with neither key share the key "" and form one
// group.
QList<qsizetype> recordGroupHeads(const QList<QJsonObject> &messages)
{
    QList<qsizetype> heads;
    QSet<QString> seen;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QJsonObject &m = messages[i];
        const QJsonValue pair = m.value(QLatin1String("pair_key"));
        const QString key = pair.isUndefined() || pair.isNull() ? replyText(m.value(QLatin1String("conversation_id")))
                                                                 : replyText(pair);
        if (!seen.contains(key)) {
            seen.insert(key);
            heads.append(i);
        }
    }
    return heads;
}

QString recordTime(const QJsonValue &createdAt)
{
    const std::optional<Instant> at = Instant::parse(createdAt.toString());
    if (!at)
        return {};
    // Month and day are not padded but the time is, as in "3月7日 09:05".
    const QDateTime local = at->toLocal().toDateTime();
    return QStringLiteral("%1月%2日 %3")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

std::optional<ChatAttachment> recordAttachment(const QJsonObject &message)
{
    const QJsonValue value = message.value(QLatin1String("attachment"));
    if (!value.isObject() || retracted(message))
        return std::nullopt;
    // fromMap throws StateError on a map it cannot read. Caught here, one bad attachment costs its
    // own card the link instead of failing the whole list of rows.
    try {
        ChatAttachment attachment = ChatAttachment::fromMap(value.toObject());
        if (attachment.expired())
            return std::nullopt;
        return attachment;
    } catch (const StateError &) {
        return std::nullopt; // a card the server wrote wrongly offers nothing to open
    }
}

// --- attachment bytes ---

QCoro::Task<QByteArray> fetchRecordAttachment(QPointer<AuthController> auth, ChatAttachment attachment)
{
    // The declared size is tested before a request is made; exactly 67,108,864 bytes still passes.
    // The same limit goes to getBytes below, because the declared size may differ from what
    // arrives.
    if (attachment.sizeBytes() > kRecordBytesLimit)
        throw StateError(QStringLiteral("超过内联读取上限"));
    if (!auth)
        throw StateError(QStringLiteral("未登录。"));
    const std::optional<QString> token = auth->_access();
    if (!token || token->isEmpty())
        throw StateError(QStringLiteral("未登录。"));
    // These shared pointers live in the coroutine frame, so the client and the clock stay alive
    // across the await even if the account object goes. `auth` is not touched after this point.
    const std::shared_ptr<ApiClient> api = auth->sharedApi();
    const std::shared_ptr<Clock> clock = auth->sharedClock();
    const QString path = consolePath(QStringLiteral("attachments/") + consoleSegment(attachment.id()));
    // One handle goes to both the transfer and the time limit, so that running out of time also
    // ends the transfer.
    AbortPtr abort = AbortHandle::create();
    HttpResponse response;
    try {
        const std::optional<QString> noRange;
        const std::optional<qint64> limit = kRecordBytesLimit;
        QCoro::Task<HttpResponse> fetch = api->getBytes(path, *token, noRange, abort, limit);
        response = co_await withTimeout(clock.get(), kRecordFetchTimeoutMs, std::move(fetch), abort);
    } catch (const ReplyTooLarge &) {
        throw StateError(QStringLiteral("超过内联读取上限"));
    }
    // getBytes hands back a reply of whatever status, so without this test the body of an error
    // reply would be passed on as the attachment.
    if (response.status != 200)
        throw StateError(QStringLiteral("附件访问失败 (%1)").arg(response.status));
    co_return std::move(response.body);
}

// --- records page ---

R3W8NRecordsState::R3W8NRecordsState(QObject *parent)
    : R3W8NPageBase(parent)
{
    _loading = true; // until the first answer
}

void R3W8NRecordsState::setQuery(const QString &query)
{
    // Setting the text starts no search; load() does that.
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
}

// Rows already listed stay up during a reload, but a stored error takes their place afterwards.
// The test is for null, not empty, so a failure with an empty text still shows as failed.
R3W8NRecordsState::Body R3W8NRecordsState::body() const
{
    if (_loading && _messages.isEmpty())
        return Body::Spinner;
    if (!_error.isNull())
        return Body::Failed;
    return _messages.isEmpty() ? Body::NoRecords : Body::Groups;
}

R3W8NRecordsState::More R3W8NRecordsState::more() const
{
    if (_nextBefore.isEmpty())
        return More::NoMore;
    return _loading ? More::LoadingMore : More::LoadMore;
}

QVariantList R3W8NRecordsState::groupRows() const
{
    QVariantList rows;
    for (const qsizetype i : recordGroupHeads(_messages)) {
        const QJsonObject &m = _messages[i];
        const QString title = field(m.value(QLatin1String("sender")).toObject(), QLatin1String("display_name"))
                              + QStringLiteral(" 与 ")
                              + field(firstReceiver(m), QLatin1String("display_name"));
        // A body of nothing but spaces counts as empty here and gives way to the type mark.
        QString subtitle = field(m, QLatin1String("body")).trimmed();
        if (subtitle.isEmpty())
            subtitle = typeMark(m);
        rows.append(QVariantMap{
            {QStringLiteral("conversationId"), replyText(m.value(QLatin1String("conversation_id")))},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("initial"), title.isEmpty() ? QStringLiteral("?") : QString(title.front())},
            {QStringLiteral("time"), recordTime(m.value(QLatin1String("created_at")))},
        });
    }
    return rows;
}

void R3W8NRecordsState::opened()
{
    load();
}

void R3W8NRecordsState::load()
{
    spawn(_load());
}

void R3W8NRecordsState::loadMore()
{
    spawn(_loadMore());
}

QCoro::Task<void> R3W8NRecordsState::_load()
{
    // The encoded text is held locally because the field can be edited during the wait;
    // _listedQuery must name the search that was sent.
    const QString query = consoleQuery(_query);
    const quint64 generation = beginLoad();
    const std::optional<Answer> answer = co_await request(
        HttpMethod::Get, QStringLiteral("messages?grouped=true&q=") + query, std::nullopt, generation);
    // No answer means the page is gone or a newer load owns the state, so no member may be touched
    // from here on.
    if (!answer)
        co_return;
    if (answer->ok()) {
        // Rows, cursor and search are replaced together. On failure the three keep their old
        // values and still belong to one another.
        _messages = replyList(*answer->reply, QLatin1String("messages"));
        _nextBefore = replyText(answer->reply->value(QLatin1String("next_before")));
        _listedQuery = query;
        endLoad(QString());
    } else {
        endLoad(answer->error);
    }
}

QCoro::Task<void> R3W8NRecordsState::_loadMore()
{
    // A running load blocks this one. The reverse is allowed: a new search raises the generation,
    // and the older page still on its way is dropped.
    if (_nextBefore.isEmpty() || _loading)
        co_return;
    // The older page of the search listed, not of what the field holds now: a cursor belongs
    // to its search.
    const QString path = QStringLiteral("messages?grouped=true&q=") + _listedQuery + QStringLiteral("&before=")
                         + consoleQuery(_nextBefore);
    // Kept so that a failed older page can put it back. Storing the new failure instead would turn
    // body() to Failed and hide the rows already listed.
    const QString error = _error;
    const quint64 generation = beginLoad();
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, path, std::nullopt, generation);
    if (!answer)
        co_return;
    if (answer->ok()) {
        // Groups are worked out over the whole list, so a conversation that turns up again in the
        // older page gets no second card.
        _messages.append(replyList(*answer->reply, QLatin1String("messages")));
        _nextBefore = replyText(answer->reply->value(QLatin1String("next_before")));
        endLoad(QString());
    } else {
        // The cursor is unchanged, so loading more again asks for the same page.
        endLoad(error);
        Q_EMIT snack(QStringLiteral("加载失败：") + answer->error);
    }
}

// --- transcript ---

R3W8NVideoSource::R3W8NVideoSource(R3W8NPageBase *page)
    : VideoBytesSource(page)
    , _page(page)
{
}

// The account is read from the page at the time of the call. Progress is not reported; the bytes
// come back in one piece.
QCoro::Task<QByteArray> R3W8NVideoSource::load(ChatAttachment attachment, VideoProgress)
{
    co_return co_await fetchRecordAttachment(_page->auth(), std::move(attachment));
}

R3W8NTranscriptState::R3W8NTranscriptState(QObject *parent)
    : R3W8NPageBase(parent)
    , _video(new R3W8NVideoSource(this))
{
    _loading = true; // until the first answer
}

// stopActive names no player, so the flag keeps a page that plays nothing from silencing a voice
// started elsewhere.
R3W8NTranscriptState::~R3W8NTranscriptState()
{
    // A voice record goes quiet with its transcript.
    if (_playing)
        VoicePlayer::stopActive();
}

void R3W8NTranscriptState::setConversationId(const QString &id)
{
    if (_conversationId == id)
        return;
    _conversationId = id;
    Q_EMIT conversationChanged();
    // The id and the account can be set in either order; opened() waits until both are there.
    opened();
}

QObject *R3W8NTranscriptState::videoSource() const
{
    return _video;
}

// Rows come first, unlike on the records page, so a failed older page leaves the transcript
// readable and shows up through older() instead.
R3W8NTranscriptState::Body R3W8NTranscriptState::body() const
{
    if (!_messages.isEmpty())
        return Body::Messages;
    if (_loading)
        return Body::Loading;
    return _error.isNull() ? Body::Empty : Body::LoadFailed;
}

R3W8NTranscriptState::Older R3W8NTranscriptState::older() const
{
    if (_nextBefore.isEmpty())
        return Older::NoOlder;
    if (_loading)
        return Older::LoadingOlder;
    return _error.isNull() ? Older::LoadOlder : Older::RetryOlder;
}

// Row numbers equal indexes into _messages, which openAttachment relies on; leaving a record out
// here would open the wrong attachment.
QVariantList R3W8NTranscriptState::itemRows() const
{
    QVariantList rows;
    rows.reserve(_messages.size());
    for (const QJsonObject &m : _messages) {
        const std::optional<ChatAttachment> attachment = recordAttachment(m);
        rows.append(QVariantMap{
            {QStringLiteral("text"), recordText(m)},
            {QStringLiteral("sender"), field(m.value(QLatin1String("sender")).toObject(), QLatin1String("display_name"))},
            {QStringLiteral("left"), recordOnLeft(m)},
            {QStringLiteral("attachment"), attachment ? attachment->filename() : QString()},
        });
    }
    return rows;
}

void R3W8NTranscriptState::opened()
{
    if (_started || !_auth || _conversationId.isEmpty())
        return;
    _started = true;
    load();
}

void R3W8NTranscriptState::load()
{
    spawn(_load());
}

void R3W8NTranscriptState::openAttachment(int index)
{
    spawn(_openAttachment(index));
}

QCoro::Task<void> R3W8NTranscriptState::_load()
{
    // An empty list asks for the first page, which also serves as the retry after a failed first
    // load. With rows present, the cursor decides between the next older page and stopping.
    if (!_messages.isEmpty() && _nextBefore.isEmpty())
        co_return; // everything is here
    QString path = QStringLiteral("conversations/") + consoleSegment(_conversationId)
                   + QStringLiteral("/messages?grouped=true");
    if (!_messages.isEmpty())
        path += QStringLiteral("&before=") + consoleQuery(_nextBefore);
    // A second call during a load repeats the same cursor, but its newer generation drops the
    // first answer, so a page is not put in front twice.
    const quint64 generation = beginLoad();
    const std::optional<Answer> answer = co_await request(HttpMethod::Get, path, std::nullopt, generation);
    if (!answer)
        co_return;
    if (answer->ok()) {
        // Older pages go on top; the order within a page stays.
        QList<QJsonObject> page = replyList(*answer->reply, QLatin1String("messages"));
        // A page [1, 2] arriving before rows [3, 4] gives [1, 2, 3, 4].
        page.append(_messages);
        _messages = std::move(page);
        _nextBefore = replyText(answer->reply->value(QLatin1String("next_before")));
        endLoad(QString());
    } else {
        endLoad(answer->error);
    }
}

QCoro::Task<void> R3W8NTranscriptState::_openAttachment(int index)
{
    if (index < 0 || index >= _messages.size())
        co_return;
    const std::optional<ChatAttachment> found = recordAttachment(_messages[index]);
    if (!found)
        co_return;
    // A copy in the coroutine frame: the list can grow at the front during the awaits below, after
    // which `index` would mean another record.
    const ChatAttachment attachment = *found;
    // The bytes are not fetched here; the video page reads them through R3W8NVideoSource.
    if (attachment.isVideo()) {
        Q_EMIT videoRequested(QVariant::fromValue(attachment));
        co_return;
    }
    // The page can be destroyed during an await while this coroutine goes on, so `self` is tested
    // after each one before a member is used.
    QPointer<R3W8NTranscriptState> self(this);
    QPointer<AuthController> auth = _auth;
    try {
        QByteArray bytes = co_await fetchRecordAttachment(auth, attachment);
        if (!self)
            co_return; // the transcript has gone
        if (attachment.kind() == u"image") {
            // The image travels inside the URL itself, with 4 characters of base64 for every 3
            // bytes. A missing type is given as PNG.
            QUrl source(QStringLiteral("data:") + (attachment.mime().isEmpty() ? QStringLiteral("image/png") : attachment.mime())
                        + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64()));
            Q_EMIT imageReady(source);
        } else if (attachment.kind() == u"voice") {
            const std::shared_ptr<Clock> clock = auth ? auth->sharedClock() : nullptr;
            if (!clock)
                co_return;
            // Set before playback starts, so that the destructor knows there is a voice to stop
            // while this coroutine waits.
            _playing = true;
            QCoro::Task<void> playback = VoicePlayer::play(*clock, std::move(bytes), attachment.mime());
            co_await std::move(playback);
            if (self)
                self->_playing = false;
        } else {
            const QString path = saveRecordFile(bytes, attachment.filename());
            Q_EMIT snack(path);
        }
    } catch (...) {
        // A failure after the page has gone is dropped, as there is no snack bar left to show it.
        if (self) {
            self->_playing = false;
            Q_EMIT self->snack(consoleFailureText(std::current_exception()));
        }
    }
}

} // namespace tavro
