/*
 * Keeps the friends tab's view state in step with the controller and forwards the tab's actions to
 * it. A change of controller, contacts, chat lists or filter leads to update(), which builds fresh
 * rows, blocklist and badge, lets the model work out the row differences, and then signals just
 * the properties that changed. The actions change nothing locally; their effect arrives through
 * the next update(). The model's rows are written only by apply(), which relies on public ids
 * being unique.
 */
#include "friends_list_view.h"

#include "core/async.h"
#include "core/json.h"
#include "friends_common.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tavro {

namespace {

QString textOf(const QJsonObject &entry, QStringView key)
{
    return json::text(entry, key).value_or(QString());
}

// A failure of these actions is not shown on the friend pages: the lists simply stay.
void quietly(QCoro::Task<void> task)
{
    spawn(std::move(task), [](std::exception_ptr) {});
}

} // namespace

FriendRow FriendRow::fromEntry(const QJsonObject &entry)
{
    FriendRow row;
    row.publicId = textOf(entry, u"public_id");
    const QString name = textOf(entry, u"display_name").trimmed();
    // A name of only blanks counts as missing: display name "  " with id "u1" gives the title
    // "u1".
    row.title = name.isEmpty() ? row.publicId : name;
    row.avatarPng = textOf(entry, u"avatar_png");
    row.official = entry.value(QLatin1StringView("official")).toBool();
    return row;
}

int FriendListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FriendListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const FriendRow &row = _rows[index.row()];
    switch (role) {
    case PublicIdRole:
        return row.publicId;
    case TitleRole:
        return row.title;
    case AvatarPngRole:
        return row.avatarPng;
    case OfficialRole:
        return row.official;
    }
    return {};
}

QHash<int, QByteArray> FriendListModel::roleNames() const
{
    return {{PublicIdRole, "publicId"}, {TitleRole, "title"}, {AvatarPngRole, "avatarPng"}, {OfficialRole, "official"}};
}

// Turns the held rows into `next` by small steps, each bracketed by its begin/end call so that
// attached views stay in step. Held A B C D with wanted D A E: C and B are removed, leaving A D; D
// moves up to position 0, giving D A; A already matches at 1; E is inserted at 2. No tail needs
// trimming afterwards, since each row that survived the removals has a place in `next`.
void FriendListModel::apply(QList<FriendRow> next)
{
    // Unique keys: a repeated id keeps its first row.
    QSet<QString> seen;
    // Besides dropping repeats, this pass fills `seen` with every wanted id, which the removal
    // loop below depends on.
    next.removeIf([&](const FriendRow &row) {
        const bool repeated = seen.contains(row.publicId);
        seen.insert(row.publicId);
        return repeated;
    });

    // Rows that left go first, from the bottom up.
    for (qsizetype i = _rows.size() - 1; i >= 0; --i) {
        // Going downwards, a removal shifts only rows that were already checked, so the remaining
        // indexes stay valid.
        if (!seen.contains(_rows[i].publicId)) {
            beginRemoveRows({}, int(i), int(i));
            _rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Then position by position: the wanted row is moved up from below or inserted.
    for (qsizetype i = 0; i < next.size(); ++i) {
        const FriendRow &want = next[i];
        if (i < _rows.size() && _rows[i].publicId == want.publicId) {
            // Same person at the same place: dataChanged is sent only when a shown field differs,
            // so an unchanged reload is silent.
            if (!(_rows[i] == want)) {
                _rows[i] = want;
                Q_EMIT dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        qsizetype from = -1;
        // Positions before i already equal `next` and ids are unique, so the wanted row can only
        // be further down.
        for (qsizetype j = i + 1; j < _rows.size(); ++j) {
            if (_rows[j].publicId == want.publicId) {
                from = j;
                break;
            }
        }
        if (from < 0) {
            beginInsertRows({}, int(i), int(i));
            _rows.insert(i, want);
            endInsertRows();
            continue;
        }
        // Qt reads the destination as "before row i", while QList::move() takes the final index.
        // The two agree because rows here only move up (from > i); for a downward move they would
        // differ by one.
        beginMoveRows({}, int(from), int(from), {}, int(i));
        _rows.move(from, i);
        endMoveRows();
        // The moved row was matched by id alone, so its title, picture or official flag may still
        // be out of date.
        if (!(_rows[i] == want)) {
            _rows[i] = want;
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
}

FriendsListView::FriendsListView(QObject *parent)
    : QObject(parent)
{
}

QString FriendsListView::badgeText(qint64 unread)
{
    if (unread <= 0)
        return QString();
    return unread < 100 ? QString::number(unread) : QStringLiteral("99+");
}

bool FriendsListView::matches(const QJsonObject &entry, const QString &filter)
{
    if (filter.isEmpty())
        return true;
    // Name and id are searched as one text, so a match may span the space: "Ann" with id "U7"
    // becomes "ann u7" and is found by "n u". Only this side is lower-cased here, so a filter with
    // capitals would not match them.
    const QString text = textOf(entry, u"display_name") + u' ' + textOf(entry, u"public_id");
    return text.toLower().contains(filter);
}

QString FriendsListView::blockLetter(const QString &publicId)
{
    const QString id = publicId.trimmed();
    if (id.isEmpty())
        return QStringLiteral("T");
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units and must not
    // be cut in half. The size check covers an id that is a lone high surrogate.
    const qsizetype length = id.at(0).isHighSurrogate() && id.size() > 1 ? 2 : 1;
    return id.left(length).toUpper();
}

QStringList FriendsListView::groupMembers(const QList<QJsonObject> &friends)
{
    QStringList ids;
    for (qsizetype i = 0; i < friends.size() && i < 5; ++i)
        ids.append(textOf(friends[i], u"public_id"));
    return ids;
}

void FriendsListView::setSocial(SocialController *social)
{
    if (social == _social)
        return;
    _social = social;
    followSocial(_connections, social, this, [this] { update(); }, true);
    Q_EMIT socialChanged();
    update();
}

void FriendsListView::setFilter(const QString &text)
{
    // Normalised before the comparison: going from "ann" to "Ann " is no change and costs neither
    // a signal nor a rebuild.
    const QString filter = text.trimmed().toLower();
    if (filter == _filter)
        return;
    _filter = filter;
    Q_EMIT filterChanged();
    update();
}

// Without a controller all the locals stay empty, so the rows, blocks and badge are cleared and
// the body becomes Loading, whatever the filter.
void FriendsListView::update()
{
    QList<FriendRow> next;
    QVariantList blocked;
    QString badge;
    bool loaded = false;
    if (_social) {
        loaded = _social->lists()->listsLoaded();
        for (const QJsonObject &entry : _social->contacts()->friends()) {
            if (matches(entry, _filter))
                next.append(FriendRow::fromEntry(entry));
        }
        // The filter applies to friends only; the blocklist is complete at all times.
        for (const QJsonObject &entry : _social->contacts()->blocks()) {
            const QString id = textOf(entry, u"public_id");
            blocked.append(QVariantMap{{QStringLiteral("publicId"), id}, {QStringLiteral("letter"), blockLetter(id)}});
        }
        badge = badgeText(_social->contacts()->unreadRequestCount());
    }
    // The rows must be applied before the body is chosen, because the choice reads the model's new
    // row count.
    _rows.apply(std::move(next));
    // Order matters: rows at hand show even before the load has finished, and an unfinished load
    // wins over NoMatch, so a filter does not report "no match" for lists that are not there yet.
    const Body body = _rows.rowCount() > 0 ? Body::Rows
        : !loaded                          ? Body::Loading
        : !_filter.isEmpty()               ? Body::NoMatch
                                           : Body::Empty;
    if (body != _body) {
        _body = body;
        Q_EMIT bodyChanged();
    }
    // Only what really changed is announced: the chat list changes far more often.
    if (badge != _badge) {
        _badge = badge;
        Q_EMIT badgeChanged();
    }
    if (blocked != _blocks) {
        _blocks = blocked;
        Q_EMIT blocksChanged();
    }
}

void FriendsListView::open(const QString &publicId)
{
    // Started without quietly(), so unlike the actions below a failure is not discarded here.
    if (_social)
        spawn(_social->openDirect(publicId));
}

void copyPlainText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void FriendsListView::copyId(const QString &publicId)
{
    copyPlainText(publicId);
}

void FriendsListView::block(const QString &publicId)
{
    if (_social)
        quietly(_social->blockUser(publicId));
}

void FriendsListView::remove(const QString &publicId)
{
    if (_social)
        quietly(_social->removeFriend(publicId));
}

void FriendsListView::unblock(const QString &publicId)
{
    if (_social)
        quietly(_social->unblockUser(publicId));
}

void FriendsListView::createGroup(const QString &name)
{
    const QString title = name.trimmed();
    if (!_social || title.isEmpty())
        return;
    // Members come from the controller's full friend list, not from the filtered rows, so an
    // active filter does not change who is added.
    quietly(_social->createGroup(title, groupMembers(_social->contacts()->friends())));
}

void FriendsListView::joinGroup(const QString &code)
{
    if (_social)
        quietly(_social->joinGroup(code.trimmed()));
}

} // namespace tavro
