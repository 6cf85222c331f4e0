/*
 * Searches the open conversation for the typed text, turns the hits into rows for the page and
 * opens the one the user picks. searchNow() notes the generation before it waits and compares it
 * afterwards; setSocial() and onThread() raise it, which is how a late reply is recognised.
 * setResults() replaces the raw hits and their rows together, so an index from the page picks the
 * same hit in openNow(). It emits nothing itself: its callers emit stateChanged() once their other
 * fields are set.
 */
#include "message_search_view.h"

#include "core/async.h"
#include "core/errors.h"

namespace tavro {

QString MessageSearchView::hitTitle(const QJsonObject &hit)
{
    const QString body = hit.value(QLatin1StringView("body")).toString().trimmed();
    if (!body.isEmpty())
        return body;
    // A type that is missing or not a string counts as text, and text and unknown types share the
    // last mark: a body of two spaces with type "voice" gives [语音], with no type [消息].
    const QJsonValue type = hit.value(QLatin1StringView("type"));
    const QString kind = type.isString() ? type.toString() : QStringLiteral("text");
    if (kind == u"image")
        return QStringLiteral("[图片]");
    if (kind == u"voice")
        return QStringLiteral("[语音]");
    return QStringLiteral("[消息]");
}

QString MessageSearchView::hitKey(const QJsonObject &hit, int index)
{
    // An id that is not a string counts as none: id "m7" gives search-hit-m7, a numeric id in row
    // 2 gives search-hit-2.
    const QJsonValue id = hit.value(QLatin1StringView("id"));
    return QStringLiteral("search-hit-") + (id.isString() ? id.toString() : QString::number(index));
}

MessageSearchView::MessageSearchView(QObject *parent)
    : QObject(parent)
{
}

void MessageSearchView::setSocial(SocialController *social)
{
    if (_social == social)
        return;
    if (_social)
        disconnect(_social->thread(), nullptr, this, nullptr);
    _social = social;
    if (social) {
        connect(social->thread(), &SocialPart::changed, this, &MessageSearchView::onThread);
        _epoch = social->thread()->epoch();
    }
    ++_generation; // a search of another session writes nothing here
    // The dropped search returns before it clears this flag, and while the flag is set searchNow()
    // refuses to start.
    _searching = false;
    Q_EMIT socialChanged();
    Q_EMIT stateChanged();
}

void MessageSearchView::setQuery(const QString &query)
{
    if (_query == query)
        return;
    _query = query;
    Q_EMIT queryChanged();
}

// Hits of a conversation that is no longer open lead nowhere: they go, and a search still
// running for it writes nothing.
void MessageSearchView::onThread()
{
    // A change that leaves the epoch as it was keeps the hits.
    if (!_social || _social->thread()->epoch() == _epoch)
        return;
    _epoch = _social->thread()->epoch();
    ++_generation;
    _searching = false;
    _searched = false;
    // Null means no error line, and emptyShown() tests for null.
    _error = QString();
    setResults({});
    Q_EMIT stateChanged();
}

void MessageSearchView::setResults(QList<QJsonObject> results)
{
    _results = std::move(results);
    _hits.clear();
    _hits.reserve(_results.size());
    for (int i = 0; i < _results.size(); ++i) {
        const QJsonObject &hit = _results.at(i);
        const QJsonValue id = hit.value(QLatin1StringView("id"));
        _hits.append(QVariantMap{{QStringLiteral("key"), hitKey(hit, i)},
                                 {QStringLiteral("id"), id.isString() ? id.toString() : QString()},
                                 {QStringLiteral("title"), hitTitle(hit)},
                                 {QStringLiteral("subtitle"), hit.value(QLatin1StringView("created_at")).toString()}});
    }
}

void MessageSearchView::runSearch()
{
    spawn(searchNow());
}

QCoro::Task<void> MessageSearchView::searchNow()
{
    if (_searching)
        co_return;
    const QString q = _query.trimmed();
    if (q.isEmpty()) {
        _error = kBlankQuery;
        _searched = false;
        setResults({});
        Q_EMIT stateChanged();
        co_return;
    }
    if (!_social)
        co_return;
    const quint64 generation = ++_generation;
    _searching = true;
    _searched = true;
    _error = QString();
    Q_EMIT stateChanged();

    const QPointer<MessageSearchView> self(this);
    QList<QJsonObject> hits;
    QString failure;
    try {
        hits = co_await _social->searchMessages(q);
    } catch (...) {
        failure = lineText(std::current_exception(), kSearchFailed);
    }
    // Whoever raised the generation has already set _searching for the new state, so the flag is
    // left as it is.
    if (!self || generation != _generation)
        co_return;
    _searching = false;
    // A failed search also removes the rows of the search before it, which stayed visible until
    // now.
    if (!failure.isNull()) {
        _error = failure;
        hits.clear();
    }
    setResults(std::move(hits));
    Q_EMIT stateChanged();
}

void MessageSearchView::openHit(int index)
{
    spawn(openNow(index));
}

QCoro::Task<void> MessageSearchView::openNow(int index)
{
    if (_opening || index < 0 || index >= _results.size() || !_social)
        co_return;
    const QJsonValue idValue = _results.at(index).value(QLatin1StringView("id"));
    // The id is copied before the wait, because a new search may replace _results meanwhile.
    const QString id = idValue.isString() ? idValue.toString() : QString();
    if (id.isEmpty())
        co_return;
    _opening = true;
    Q_EMIT stateChanged();

    const QPointer<MessageSearchView> self(this);
    const QPointer<SocialController> social = _social;
    const quint64 epoch = social->thread()->epoch();
    const bool found = co_await social->ensureMessageLoaded(id);
    // The highlight is set even when the page has gone, but never in a conversation opened
    // meanwhile, where the id means nothing.
    if (social && social->thread()->epoch() == epoch) {
        // Cleared first, so that a hit opened again scrolls the thread to it again.
        social->setHighlightedMessageId(QString());
        social->setHighlightedMessageId(id);
    }
    if (!self)
        co_return;
    _opening = false;
    Q_EMIT stateChanged();
    Q_EMIT closed(found ? id : QString());
}

} // namespace tavro
