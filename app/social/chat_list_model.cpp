#include "chat_list_model.h"

#include <QSet>

namespace tavro {

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ConversationSummary &c = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return c.title();
    case IdRole:
        return c.id();
    case KindRole:
        return c.kind();
    case PublicIdRole:
        return c.publicId();
    case UnreadRole:
        return c.unread();
    case LastAtRole:
        return c.lastAt() ? QVariant(c.lastAt()->toDateTime()) : QVariant();
    case PreviewRole:
        return c.preview();
    case PinnedRole:
        return c.isPinned();
    case MutedRole:
        return c.notificationsMuted();
    case OfficialRole:
        return c.official();
    case AvatarPngRole:
        return c.avatarPng();
    case IsGroupRole:
        return c.isGroup();
    case SummaryRole:
        return QVariant::fromValue(c);
    }
    return {};
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {
        {IdRole, "conversationId"}, {KindRole, "kind"},         {TitleRole, "title"},
        {PublicIdRole, "publicId"}, {UnreadRole, "unread"},     {LastAtRole, "lastAt"},
        {PreviewRole, "preview"},   {PinnedRole, "isPinned"},   {MutedRole, "notificationsMuted"},
        {OfficialRole, "official"}, {AvatarPngRole, "avatarPng"}, {IsGroupRole, "isGroup"},
        {SummaryRole, "summary"},
    };
}

// The update runs in four linear passes over the rows, keyed by conversation id:
//  1. rows whose id is gone are removed, in contiguous runs;
//  2. the rows that can stay where they are form the longest run of ids that keeps its
//     order in `next` (a longest increasing subsequence of their new positions; nearly
//     sorted input takes the O(1) append path for all but the rows that moved);
//  3. walking `next` from its end, every other id is moved (or, when new, inserted) right
//     in front of its successor, which is already in place; stable rows never move;
//  4. rows whose value changed get dataChanged, in contiguous runs.
// A reload that changes a few entries, or moves one conversation to the top, costs O(n)
// plus one row scan per moved or inserted entry.
void ChatListModel::apply(const QList<ConversationSummary> &next)
{
    if (_rows.isEmpty() || next.isEmpty()) {
        if (!_rows.isEmpty()) {
            beginRemoveRows({}, 0, int(_rows.size()) - 1);
            _rows.clear();
            endRemoveRows();
        } else if (!next.isEmpty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            _rows = next;
            endInsertRows();
        }
        return;
    }

    QHash<QString, qsizetype> nextIndex;
    nextIndex.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        nextIndex.insert(next[i].id(), i);

    removeMissing(nextIndex);
    const QSet<QString> stable = stableIds(nextIndex);

    auto rowOf = [this](const QString &id) -> qsizetype {
        for (qsizetype r = 0; r < _rows.size(); ++r) {
            if (_rows[r].id() == id)
                return r;
        }
        return -1;
    };
    for (qsizetype i = next.size() - 1; i >= 0; --i) {
        if (stable.contains(next[i].id()))
            continue;
        const qsizetype before = i + 1 < next.size() ? rowOf(next[i + 1].id()) : _rows.size();
        const qsizetype from = rowOf(next[i].id());
        if (from >= 0) {
            placeBefore(from, before);
        } else {
            beginInsertRows({}, int(before), int(before));
            _rows.insert(before, next[i]);
            endInsertRows();
        }
    }

    Q_ASSERT(_rows.size() == next.size());
    qsizetype runStart = -1;
    for (qsizetype r = 0; r <= _rows.size(); ++r) {
        const bool changed = r < _rows.size() && !(_rows[r] == next[r]);
        if (changed) {
            _rows[r] = next[r];
            if (runStart < 0)
                runStart = r;
        } else if (runStart >= 0) {
            Q_EMIT dataChanged(index(int(runStart)), index(int(r - 1)));
            runStart = -1;
        }
    }
}

void ChatListModel::removeMissing(const QHash<QString, qsizetype> &nextIndex)
{
    qsizetype r = _rows.size();
    while (r > 0) {
        --r;
        if (nextIndex.contains(_rows[r].id()))
            continue;
        const qsizetype last = r;
        while (r > 0 && !nextIndex.contains(_rows[r - 1].id()))
            --r;
        beginRemoveRows({}, int(r), int(last));
        _rows.remove(r, last - r + 1);
        endRemoveRows();
    }
}

QSet<QString> ChatListModel::stableIds(const QHash<QString, qsizetype> &nextIndex) const
{
    const qsizetype n = _rows.size();
    QList<qsizetype> position(n);
    for (qsizetype r = 0; r < n; ++r)
        position[r] = nextIndex.value(_rows[r].id());

    // tails[k]: the row ending the best increasing run of length k + 1 found so far.
    QList<qsizetype> tails;
    QList<qsizetype> previous(n, -1);
    for (qsizetype r = 0; r < n; ++r) {
        qsizetype slot;
        if (tails.isEmpty() || position[tails.constLast()] < position[r]) {
            slot = tails.size();
            tails.append(r);
        } else {
            slot = std::lower_bound(tails.begin(), tails.end(), position[r],
                                    [&](qsizetype row, qsizetype p) { return position[row] < p; })
                - tails.begin();
            tails[slot] = r;
        }
        previous[r] = slot > 0 ? tails[slot - 1] : -1;
    }

    QSet<QString> stable;
    stable.reserve(tails.size());
    for (qsizetype r = tails.isEmpty() ? -1 : tails.constLast(); r >= 0; r = previous[r])
        stable.insert(_rows[r].id());
    return stable;
}

void ChatListModel::placeBefore(qsizetype from, qsizetype before)
{
    if (before == from || before == from + 1)
        return;
    beginMoveRows({}, int(from), int(from), {}, int(before));
    _rows.move(from, before > from ? before - 1 : before);
    endMoveRows();
}

} // namespace tavro
