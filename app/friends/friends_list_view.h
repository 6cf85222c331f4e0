#pragma once

#include "social/social_controller.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavro {

// Puts `text` on the system clipboard as plain text.
void copyPlainText(const QString &text);

// One friend as the friends tab shows it.
struct FriendRow {
    QString publicId;
    QString title;      // the display name trimmed, or the public id
    QString avatarPng;  // Base64 PNG; "" for none
    bool official = false;
    friend bool operator==(const FriendRow &, const FriendRow &) = default;

    static FriendRow fromEntry(const QJsonObject &entry);
};

// The filtered friends for QML, keyed by public id: a reload reaches the view as removals,
// moves, insertions and data changes, never as a reset, so the scroll position holds.
class FriendListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The friends tab owns its rows.")

public:
    enum Role { PublicIdRole = Qt::UserRole + 1, TitleRole, AvatarPngRole, OfficialRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<FriendRow> &rows() const { return _rows; }
    // Brings the rows to `next`; public ids are unique (a repeated one keeps its first row).
    void apply(QList<FriendRow> next);

private:
    QList<FriendRow> _rows;
};

// The contacts side of the main window as one view state: the 好友 list with its filter and
// body, the requests badge, the blocklist, the group tools, and the actions on a friend. The
// pages bind to it and call its actions; failures of blocking, removing, unblocking and the
// group tools stay with the controller (the lists then stay as they were).
class FriendsListView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavro::SocialController *social READ social WRITE setSocial NOTIFY socialChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(tavro::FriendListModel *rows READ rows CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString requestBadge READ requestBadge NOTIFY badgeChanged)
    // Each: {"publicId", "letter"}.
    Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)

public:
    enum class Body { Rows, Loading, NoMatch, Empty };
    Q_ENUM(Body)

    explicit FriendsListView(QObject *parent = nullptr);

    // The friends badge: "" at 0, the count below 100, else "99+".
    static QString badgeText(qint64 unread);
    // The display name, a space and the public id, lower-cased, contain `filter` (stored
    // trimmed and lower-cased).
    static bool matches(const QJsonObject &entry, const QString &filter);
    // The blocklist's letter: the first code point of the trimmed id, upper-cased; "T" for none.
    static QString blockLetter(const QString &publicId);
    // The members of a new group: the public ids of the first five friends.
    static QStringList groupMembers(const QList<QJsonObject> &friends);

    SocialController *social() const { return _social; }
    void setSocial(SocialController *social);
    const QString &filter() const { return _filter; }
    void setFilter(const QString &text);
    FriendListModel *rows() { return &_rows; }
    Body body() const { return _body; }
    const QString &requestBadge() const { return _badge; }
    const QVariantList &blocks() const { return _blocks; }

    Q_INVOKABLE void open(const QString &publicId);
    Q_INVOKABLE void copyId(const QString &publicId);
    Q_INVOKABLE void block(const QString &publicId);
    Q_INVOKABLE void remove(const QString &publicId);
    Q_INVOKABLE void unblock(const QString &publicId);
    // Nothing for a name of only blanks.
    Q_INVOKABLE void createGroup(const QString &name);
    Q_INVOKABLE void joinGroup(const QString &code);

Q_SIGNALS:
    void socialChanged();
    void filterChanged();
    void bodyChanged();
    void badgeChanged();
    void blocksChanged();

private:
    void update();

    QPointer<SocialController> _social;
    QString _filter;
    FriendListModel _rows;
    Body _body = Body::Loading;
    QString _badge;
    QVariantList _blocks;
    QList<QMetaObject::Connection> _connections;
};

} // namespace tavro
