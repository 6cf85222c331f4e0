#include "message_list_model.h"

#include <QSet>

namespace tavro {

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = _rows.at(index.row());
    const ChatMessage &m = row.message;
    switch (role) {
    case IdRole:
        return m.id();
    case ClientRequestIdRole:
        return m.clientRequestId();
    case Qt::DisplayRole:
    case BodyRole:
        return thread::bodyText(m, own(m));
    case OwnRole:
        return own(m);
    case DeliveryRole:
        return int(m.delivery());
    case MarkRole:
        return int(thread::deliveryMark(m, own(m)));
    case FailureRole:
        return thread::failureLine(m);
    case TimeRole:
        return m.createdAt().toDateTime().toLocalTime().toString(QStringLiteral("HH:mm"));
    case DateHeaderRole:
        return row.dateHeader ? thread::dateHeader(row.day) : QString();
    case GroupedRole:
        return row.grouped;
    case RetractedRole:
        return m.retracted();
    case ReplyPreviewRole:
        return m.replyToId().isEmpty() ? QString() : thread::repliedPreview(messageById(m.replyToId()));
    case AttachmentSlotRole:
        return int(thread::attachmentSlot(m));
    case AttachmentIdRole:
        return m.attachment() ? m.attachment()->id() : QString();
    case AttachmentNameRole:
        return m.attachment() ? m.attachment()->filename() : QString();
    case AttachmentSizeRole:
        return m.attachment() ? thread::fileSize(m.attachment()->sizeBytes()) : QString();
    case StandsAloneRole:
        return thread::standsAlone(m);
    case HighlightedRole:
        return !_highlightedId.isEmpty() && m.id() == _highlightedId;
    case MessageRole:
        return QVariant::fromValue(m);
    }
    return {};
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {ClientRequestIdRole, "clientRequestId"},
        {BodyRole, "body"},
        {OwnRole, "own"},
        {DeliveryRole, "delivery"},
        {MarkRole, "mark"},
        {FailureRole, "failure"},
        {TimeRole, "time"},
        {DateHeaderRole, "dateHeader"},
        {GroupedRole, "grouped"},
        {RetractedRole, "retracted"},
        {ReplyPreviewRole, "replyPreview"},
        {AttachmentSlotRole, "attachmentSlot"},
        {AttachmentIdRole, "attachmentId"},
        {AttachmentNameRole, "attachmentName"},
        {AttachmentSizeRole, "attachmentSize"},
        {StandsAloneRole, "standsAlone"},
        {HighlightedRole, "highlighted"},
        {MessageRole, "message"},
    };
}

MessageListModel::Row MessageListModel::rowFor(const ChatMessage &m, const Row *known) const
{
    Row row{m, keyOf(m), {}, false, false};
    // The local day is the costly part; a row that keeps its time keeps its day.
    if (known && known->message.createdAt() == m.createdAt())
        row.day = known->day;
    else
        row.day = localDay(m.createdAt());
    return row;
}

// Converting every time through the zone rules costs microseconds a row. Zones change their
// offset on full hours (a few historic ones aside), so the offset is looked up once per hour
// that a thread spans.
QDate MessageListModel::localDay(const Instant &at) const
{
    constexpr qint64 kHourMicros = qint64(3600) * 1000 * 1000;
    const qint64 micros = at.microsSinceEpoch();
    const qint64 hour = micros >= 0 ? micros / kHourMicros : (micros - kHourMicros + 1) / kHourMicros;
    auto it = _offsetByHour.constFind(hour);
    if (it == _offsetByHour.cend()) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(hour * (kHourMicros / 1000), Qt::UTC);
        it = _offsetByHour.insert(hour, utc.toLocalTime().offsetFromUtc());
    }
    const qint64 localSeconds = (micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000) + *it;
    const qint64 days = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
    return QDate::fromJulianDay(days + 2440588); // 1970-01-01
}

void MessageListModel::insertRun(qsizetype at, QList<Row>::const_iterator from, qsizetype count)
{
    beginInsertRows({}, int(at), int(at + count - 1));
    _rows.insert(at, count, Row{});
    std::copy(from, from + count, _rows.begin() + at);
    _rowByIdStale = true;
    endInsertRows();
}

void MessageListModel::removeRun(qsizetype from, qsizetype count)
{
    beginRemoveRows({}, int(from), int(from + count - 1));
    _rows.remove(from, count);
    _rowByIdStale = true;
    endRemoveRows();
}

// The lists are compared in three stretches: the common head and the common tail, matched
// by key in one pass each, and the middle between them. A page of older messages leaves an
// empty old middle (one insert), a new message the same at the end; only a reordering or a
// reload that drops rows needs the keyed pass over the middle. Rows are updated in place:
// a row whose message changed takes the new one, then the date header and grouping flags are
// recomputed from the neighbours; what changed is announced with dataChanged, in runs. Rows
// that reply to a changed, new or gone message have their preview announced as well.
void MessageListModel::apply(const QList<ChatMessage> &next)
{
    const qsizetype oldCount = _rows.size(), newCount = next.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && _rows[head].key == keyOf(next[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && _rows[oldCount - 1 - tail].key == keyOf(next[newCount - 1 - tail]))
        ++tail;

    QSet<QString> touched; // ids of rows that came, went or changed
    if (head + tail < oldCount || head + tail < newCount)
        applyMiddle(next, head, tail, touched);
    Q_ASSERT(_rows.size() == newCount);

    QList<bool> changed(newCount, false);
    for (qsizetype i = 0; i < newCount; ++i) {
        Row &row = _rows[i];
        if (row.message == next[i])
            continue;
        touched.insert(row.message.id());
        touched.insert(next[i].id());
        const bool sameTime = row.message.createdAt() == next[i].createdAt();
        row.message = next[i];
        if (!sameTime)
            row.day = localDay(row.message.createdAt());
        changed[i] = true;
        _rowByIdStale = true;
    }
    for (qsizetype i = 0; i < newCount; ++i) {
        if (placeAfter(i > 0 ? &_rows[i - 1] : nullptr, _rows[i]))
            changed[i] = true;
    }
    qsizetype runStart = -1;
    for (qsizetype i = 0; i <= newCount; ++i) {
        if (i < newCount && changed[i]) {
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            Q_EMIT dataChanged(index(int(runStart)), index(int(i - 1)));
            runStart = -1;
        }
    }
    refreshReplies(touched);
}

bool MessageListModel::placeAfter(const Row *previous, Row &row)
{
    constexpr qint64 kMinute = qint64(60) * 1000 * 1000;
    const bool dateHeader = !previous || previous->day != row.day;
    const bool grouped = !dateHeader && previous->message.senderId() == row.message.senderId()
        && (row.message.createdAt().microsSinceEpoch() - previous->message.createdAt().microsSinceEpoch()) / kMinute
            <= thread::kGroupMinutes;
    if (dateHeader == row.dateHeader && grouped == row.grouped)
        return false;
    row.dateHeader = dateHeader;
    row.grouped = grouped;
    return true;
}

// Brings the rows between the common head and tail to the keys of `next`: rows that leave, or
// would have to move, are removed; the others are the longest run of the old middle that keeps
// its order in the new one; the new rows are inserted around them in runs, already placed
// under their neighbours.
void MessageListModel::applyMiddle(const QList<ChatMessage> &next, qsizetype head, qsizetype tail,
                                   QSet<QString> &touched)
{
    const qsizetype oldCount = _rows.size(), newCount = next.size();
    const qsizetype middle = oldCount - tail - head;
    QHash<QString, qsizetype> oldMiddle;
    for (qsizetype r = head; r < oldCount - tail; ++r)
        oldMiddle.insert(_rows[r].key, r);
    QList<Row> target;
    target.reserve(newCount - tail - head);
    QHash<QString, qsizetype> newMiddle;
    for (qsizetype i = head; i < newCount - tail; ++i) {
        const QString key = keyOf(next[i]);
        const auto it = oldMiddle.constFind(key);
        target.append(rowFor(next[i], it != oldMiddle.cend() ? &_rows[*it] : nullptr));
        newMiddle.insert(key, i);
    }

    QList<qsizetype> position(middle, -1);
    for (qsizetype k = 0; k < middle; ++k)
        position[k] = newMiddle.value(_rows[head + k].key, -1);
    QList<qsizetype> tails; // tails[n]: the row ending the best run of length n + 1
    QList<qsizetype> previous(middle, -1);
    for (qsizetype k = 0; k < middle; ++k) {
        if (position[k] < 0)
            continue;
        const auto slot = std::lower_bound(tails.begin(), tails.end(), position[k],
                                           [&](qsizetype row, qsizetype p) { return position[row] < p; })
            - tails.begin();
        if (slot == tails.size())
            tails.append(k);
        else
            tails[slot] = k;
        previous[k] = slot > 0 ? tails[slot - 1] : -1;
    }
    QList<bool> keep(middle, false);
    for (qsizetype k = tails.isEmpty() ? -1 : tails.constLast(); k >= 0; k = previous[k])
        keep[k] = true;
    for (qsizetype r = oldCount - tail; r > head;) {
        --r;
        if (keep[r - head])
            continue;
        const qsizetype last = r;
        while (r > head && !keep[r - 1 - head])
            --r;
        for (qsizetype k = r; k <= last; ++k)
            touched.insert(_rows[k].message.id());
        removeRun(r, last - r + 1);
    }

    // What stays of the middle is in the new order: walk the new middle and insert around it.
    qsizetype r = head;
    const qsizetype middleEnd = newCount - tail;
    auto matches = [&](qsizetype i) { return r < _rows.size() - tail && _rows[r].key == target[i - head].key; };
    for (qsizetype i = head; i < middleEnd;) {
        if (matches(i)) {
            ++r;
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < middleEnd && !matches(run))
            ++run;
        for (qsizetype k = i; k < run; ++k) {
            Row &row = target[k - head];
            placeAfter(k == i ? (r > 0 ? &_rows[r - 1] : nullptr) : &target[k - 1 - head], row);
            touched.insert(row.message.id());
        }
        insertRun(r, target.cbegin() + (i - head), run - i);
        r += run - i;
        i = run;
    }
    if (_rows.size() - tail > r) // repeated keys left rows the walk did not meet
        removeRun(r, _rows.size() - tail - r);
}

void MessageListModel::refreshReplies(const QSet<QString> &changedIds)
{
    if (changedIds.isEmpty())
        return;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const QString &replyTo = _rows[i].message.replyToId();
        if (!replyTo.isEmpty() && changedIds.contains(replyTo))
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {ReplyPreviewRole});
    }
}

void MessageListModel::setOwnUserId(const QString &userId)
{
    if (userId == _ownUserId)
        return;
    _ownUserId = userId;
    if (!_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), {OwnRole, BodyRole, MarkRole});
}

void MessageListModel::setHighlightedId(const QString &messageId)
{
    if (messageId == _highlightedId)
        return;
    const int before = indexOf(_highlightedId);
    _highlightedId = messageId;
    const int now = indexOf(messageId);
    for (int row : {before, now}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {HighlightedRole});
    }
}

const QHash<QString, qsizetype> &MessageListModel::rowById() const
{
    if (_rowByIdStale) {
        _rowById.clear();
        _rowById.reserve(_rows.size());
        for (qsizetype i = 0; i < _rows.size(); ++i)
            _rowById.insert(_rows[i].message.id(), i);
        _rowByIdStale = false;
    }
    return _rowById;
}

int MessageListModel::indexOf(const QString &messageId) const
{
    if (messageId.isEmpty())
        return -1;
    return int(rowById().value(messageId, -1));
}

const ChatMessage *MessageListModel::messageById(const QString &messageId) const
{
    const int row = indexOf(messageId);
    return row < 0 ? nullptr : &_rows[row].message;
}

} // namespace tavro
